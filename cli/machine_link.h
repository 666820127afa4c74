#pragma once

#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>

#include "cli/buffered_port.h"
#include "controls/control_model.h"
#include "link/millis_clock.h"
#include "protocol/machine_session.h"

namespace kelo {
class TextTable;
}

namespace kelo::cli {

// Exit codes of kelo-cli.
enum class Exit { Done = 0, Link = 1, Usage = 2, Mismatch = 3 };

struct LinkOptions {
    QString device;     // the device path to open
    QString tracePath;  // empty: no trace
    bool fast = false;  // read a reply as soon as it is in, next frame after a guard
    int guardMs = 20;
};

// One machine: its port, a MachineSession on an in-memory control model, and the tick that
// drives the session's exchanges. It sends only the commands it is given (and the follow-ups
// the session itself queues, such as the next record of a Get All), each after a break, with
// the reply read two ticks of 120 ms later. Used from one thread.
class MachineLink {
public:
    static constexpr auto kTick = std::chrono::milliseconds(120);
    // Missing replies in a row after which the machine counts as not answering.
    static constexpr int kMaxMisses = 3;

    MachineLink(LinkOptions options, TextTable& texts);
    ~MachineLink();
    MachineLink(const MachineLink&) = delete;
    MachineLink& operator=(const MachineLink&) = delete;

    // Opens and configures the port; false with the window's message in error().
    bool open();
    // Sends `codes` in this order and runs until nothing is queued or awaited (with no codes:
    // until what is queued is done). A lost reply is asked for again. False when the link is
    // lost or the machine stops answering (error() says which).
    bool run(std::initializer_list<int> codes);
    // The event pointer only, without fetching any record.
    bool readEventPointer();
    // The records from 50 before the event pointer up to it, as the window's monitor lists
    // them after Connect.
    bool readLatestEvents();
    // The whole log (Get All).
    bool readAllEvents();

    ControlModel& model() { return m_model; }
    MachineSession& session() { return *m_session; }
    const QString& device() const { return m_options.device; }
    const QString& error() const { return m_error; }
    bool fellBack() const { return m_fellBack; }

    // Called after every exchange tick (progress display).
    std::function<void()> onTick;
    // A line for the user on stderr (the fast mode falling back).
    std::function<void(const QString&)> notice;

private:
    using Clock = std::chrono::steady_clock;
    void queueNext();
    bool drive();
    bool tick(int& misses);
    bool waitForFastReply(Clock::time_point& nextTick);
    bool fail(const QString& message);
    bool linkLost();

    LinkOptions m_options;
    TextTable& m_texts;
    ControlModel m_model;
    SteadyMillisClock m_clock;
    BufferedPort* m_port = nullptr;  // owned by m_portOwner
    std::unique_ptr<ISerialPort> m_portOwner;
    std::unique_ptr<MachineSession> m_session;
    QString m_error;
    std::deque<int> m_pending;  // our codes not yet queued, in sending order
    bool m_fast = false;
    bool m_fellBack = false;
};

// The device a --port value names: a number 1 to 9 through the profile, as the window maps
// it, or the value itself.
QString deviceForPort(const QString& port);

}  // namespace kelo::cli
