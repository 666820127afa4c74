#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "protocol/clock_service.h"
#include "protocol/commands.h"
#include "texts/text_ids.h"

namespace kelo {

class IControlAccess;
class TextTable;

// After Write, checks that the machine holds what the write frames carried: the read-back
// replies Write queues behind its four writes are compared with those frames (settings bytes
// 3-8, timer bytes 3-6, both name halves), and the outcome is shown: a confirmation in label
// 1220, a warning naming each field that differs, or a warning that the settings could not be
// verified when a read-back reply did not arrive whole.
//
// Frames are told apart by where their codes sit in the command queue: a Write's ten codes sit
// one above the other, nothing is ever taken from below the top, and whatever is pushed later
// sits above them. So a code taken off the queue at depth d (the count left after the pop)
// belongs to the Write whose next code sits at d, and a second Write during the first is
// checked against its own frames.
class WriteVerifier {
public:
    WriteVerifier(IControlAccess& controls, const TextTable& texts, WallClock now);

    // Write queued its codes at queue depths base .. base + count - 1 (bottom first).
    void onWriteQueued(int base, int count);
    // A frame went out; `depth` is the number of codes left in the queue after its code.
    void onFrameSent(const Frame& frame, int depth);
    // The reply to `sent` was read: whole (`reply` holds it) or not.
    void onReplyRead(const Frame& sent, bool complete, const Frame& reply);
    // The link ended (lost, closed): the Writes still running cannot be verified.
    void onLinkEnded();
    // Read and Connect: the confirmation of an earlier Write no longer describes the machine.
    void clearConfirmation();
    // Shows the outcomes found so far, one message at a time. Called once the tick's work is
    // done: a message box runs an event loop in which further ticks arrive.
    void showOutcomes();

    bool writeRunning() const { return !m_writes.empty(); }

private:
    struct PendingWrite {
        int id = 0;
        int base = 0;
        int remaining = 0;  // codes not yet sent; the next one sits at base + remaining - 1
        int count = 0;
        std::optional<Frame> sentSettings, sentTimers, sentName1, sentName2;
        std::optional<Frame> heldSettings, heldTimers, heldName1, heldName2;
        int readBacksResolved = 0;
        bool readBackMissing = false;
        bool finished = false;
    };
    enum class Outcome { Verified, Differs, NotVerified };
    struct Report {
        Outcome outcome;
        QString text;
    };

    void finish(PendingWrite& write);
    QStringList differences(const PendingWrite& write) const;
    QString field(int captionId) const;
    QString comboValue(int comboId, uint8_t byte) const;
    QString bitsValue(uint8_t byte, uint8_t mask, const txt::TextId& clear,
                      const txt::TextId& set) const;

    IControlAccess& m_controls;
    const TextTable& m_texts;
    WallClock m_now;
    std::vector<PendingWrite> m_writes;
    PendingWrite* findWrite(int id);

    // The Write whose read-back frame is on the line (0: none), and that frame's code.
    int m_onLineWrite = 0;
    int m_onLineCode = 0;
    int m_nextId = 1;
    std::deque<Report> m_reports;
};

}  // namespace kelo
