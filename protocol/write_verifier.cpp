/*
 * Matches the frames a Write sends, and the read-back replies that follow them, against each
 * other, so that each Write ends in one report: verified, differing fields, or not verified.
 * onWriteQueued records where the Write's codes sit in the queue. onFrameSent claims each popped
 * code by its depth, keeps the four set frames and marks which read-back is on the line.
 * onReplyRead files that reply, and the fifth resolved read-back calls finish, which compares and
 * queues a report. Reports wait in m_reports until showOutcomes displays them, and onLinkEnded
 * turns every Write still pending into a not-verified report.
 */
#include "protocol/write_verifier.h"

#include <QByteArray>
#include <QDateTime>
#include <algorithm>
#include <array>

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "texts/cp1252.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

// Write's codes from the bottom of the queue up: the status poll, the read-back, the writes.
constexpr std::array<int, 10> kWriteCodes = {
    CMD_GET_STATUS,  CMD_GET_TIMERS, CMD_GET_NAME_2, CMD_GET_NAME_1, CMD_GET_SETTINGS,
    CMD_GET_SERVICE, CMD_SET_NAME_2, CMD_SET_NAME_1, CMD_SET_TIMERS, CMD_SET_SETTINGS};
// Five of the ten codes are read-backs; a Write is finished once this many have been resolved,
// whether they arrived whole or not.
constexpr int kReadBacks = 5;

// These are the codes whose replies onReplyRead must account for; the status poll is not among
// them, so its reply is never tracked.
bool isReadBack(int code) {
    return code == CMD_GET_SERVICE || code == CMD_GET_SETTINGS || code == CMD_GET_NAME_1 ||
           code == CMD_GET_NAME_2 || code == CMD_GET_TIMERS;
}

// A caption as a field name: without its mnemonic marks.
QString plainCaption(QString text) {
    // Besides dropping the marks, the loop works so that, for example, "&Run  time" becomes "Run
    // time" before simplified() folds the double space.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&')
            text.remove(i, 1);  // "&&" leaves one '&', which the loop then steps over
    }
    // simplified() trims both ends and folds inner runs of whitespace to one space, so a caption
    // split over lines reads as one field name.
    return text.simplified();
}

// Bytes 3 to 10 of each half, eight and eight, are joined into the sixteen-byte name and decoded
// as Windows-1252; the quotes make spaces at either end visible in the warning.
QString nameOf(const Frame& half1, const Frame& half2) {
    QByteArray bytes;
    for (const Frame* f : {&half1, &half2})
        for (int i = 3; i <= 10; ++i)
            bytes.append(char((*f)[size_t(i)]));
    return QLatin1Char('"') + fromCp1252(bytes) + QLatin1Char('"');
}

}  // namespace

WriteVerifier::WriteVerifier(IControlAccess& controls, const TextTable& texts, WallClock now)
    : m_controls(controls), m_texts(texts), m_now(std::move(now)) {}

// Linear search by id; it returns null once the Write has been finished and erased, which
// onReplyRead treats as a reply nobody waits for.
WriteVerifier::PendingWrite* WriteVerifier::findWrite(int id) {
    for (PendingWrite& w : m_writes)
        if (w.id == id)
            return &w;
    return nullptr;
}

// Each new Write empties the confirmation label at once; ids start at 1 so that 0 can mean "no
// Write" in m_onLineWrite.
void WriteVerifier::onWriteQueued(int base, int count) {
    clearConfirmation();
    PendingWrite w;
    w.id = m_nextId++;
    w.base = base;
    w.count = count;
    // remaining counts down as codes leave; with base 2 and count 10, the first code expected sits
    // at depth 11.
    w.remaining = count;
    m_writes.push_back(w);
}

void WriteVerifier::onFrameSent(const Frame& frame, int depth) {
    for (PendingWrite& w : m_writes) {
        // A Write claims a frame only when the depth after the pop equals the slot of its next
        // code: base 2 with remaining 10 takes depth 11, then depth 10. Writes whose codes are all
        // sent are skipped.
        if (w.remaining <= 0 || depth != w.base + w.remaining - 1)
            continue;
        const int code = frame[2];
        // depth - base indexes kWriteCodes from the bottom, so index 9, CMD_SET_SETTINGS, is the
        // first code to leave.
        if (code != kWriteCodes[size_t(depth - w.base)]) {
            // Not the code this Write left there: the queue was rebuilt under it.
            w.readBackMissing = true;
            // finish erases w from m_writes, so the loop must return right after it.
            finish(w);
            return;
        }
        --w.remaining;
        // The four set frames are kept as sent for the comparison; a read-back only records itself
        // as the frame on the line, for onReplyRead to pick up.
        switch (code) {
            case CMD_SET_SETTINGS:
                w.sentSettings = frame;
                break;
            case CMD_SET_TIMERS:
                w.sentTimers = frame;
                break;
            case CMD_SET_NAME_1:
                w.sentName1 = frame;
                break;
            case CMD_SET_NAME_2:
                w.sentName2 = frame;
                break;
            default:
                if (isReadBack(code)) {
                    m_onLineWrite = w.id;
                    m_onLineCode = code;
                }
                break;
        }
        // A Write cut short by a full queue has fewer read-backs; it ends with its last code.
        if (w.remaining == 0 && !isReadBack(code) && w.readBacksResolved < kReadBacks) {
            // With kWriteCodes as laid out, the last code to leave is CMD_GET_STATUS at depth
            // base. If fewer than five read-backs were resolved by then, the Write ends unverified
            // instead of waiting.
            w.readBackMissing = true;
            finish(w);
        }
        // At most one Write is credited per frame: the search stops at the first match.
        return;
    }
}

// The on-line marker is consumed before anything else, so each read-back is counted at most once.
// A reply with no marker, or for a different code, is ignored without touching any Write.
void WriteVerifier::onReplyRead(const Frame& sent, bool complete, const Frame& reply) {
    const int id = m_onLineWrite;
    const int code = m_onLineCode;
    m_onLineWrite = 0;
    m_onLineCode = 0;
    PendingWrite* w = findWrite(id);
    if (w == nullptr || sent[2] != code)
        return;
    // A reply counts only if it arrived whole and echoes the code sent. Otherwise the Write is
    // marked missing, but the read-back still counts toward five, so the Write still finishes.
    if (complete && reply[2] == code) {
        switch (code) {
            case CMD_GET_SETTINGS:
                w->heldSettings = reply;
                break;
            case CMD_GET_TIMERS:
                w->heldTimers = reply;
                break;
            case CMD_GET_NAME_1:
                w->heldName1 = reply;
                break;
            case CMD_GET_NAME_2:
                w->heldName2 = reply;
                break;
            default:  // the service date: only its arrival counts
                break;
        }
    } else {
        w->readBackMissing = true;
    }
    if (++w->readBacksResolved == kReadBacks)
        finish(*w);
}

// Dropping the marker keeps a late reply from being credited. Each pending Write becomes one
// not-verified report for showOutcomes, and emptying the list turns writeRunning() false.
void WriteVerifier::onLinkEnded() {
    m_onLineWrite = 0;
    m_onLineCode = 0;
    if (m_writes.empty())
        return;
    for (size_t i = 0; i < m_writes.size(); ++i)
        m_reports.push_back({Outcome::NotVerified, m_texts.text(txt::WriteNotVerified)});
    m_writes.clear();
}

void WriteVerifier::clearConfirmation() {
    m_controls.setText(ctl::WriteResult, QString());
}

void WriteVerifier::finish(PendingWrite& write) {
    // Verified needs all eight frames: a Write ended early by a mismatched code or a short queue
    // may lack some, and differences() dereferences every one.
    const bool whole = !write.readBackMissing && write.sentSettings && write.sentTimers &&
                       write.sentName1 && write.sentName2 && write.heldSettings &&
                       write.heldTimers && write.heldName1 && write.heldName2;
    if (!whole) {
        m_reports.push_back({Outcome::NotVerified, m_texts.text(txt::WriteNotVerified)});
    } else if (const QStringList lines = differences(write); !lines.isEmpty()) {
        m_reports.push_back(
            {Outcome::Differs, m_texts.text(txt::WriteDiffers) + u'\n' + lines.join(u'\n')});
    } else {
        m_reports.push_back({Outcome::Verified, {}});
    }
    // The id is copied first because erasing destroys the element `write` refers to.
    const int id = write.id;
    std::erase_if(m_writes, [id](const PendingWrite& w) { return w.id == id; });
}

void WriteVerifier::showOutcomes() {
    while (!m_reports.empty()) {
        // The report is copied and popped before anything is shown, so a nested call from a
        // warning's event loop does not show it again.
        const Report report = m_reports.front();
        m_reports.pop_front();
        if (report.outcome == Outcome::Verified) {
            // Only once no other Write is still on its way: the label speaks for the machine.
            if (m_writes.empty()) {
                // m_now() gives seconds since the epoch, shown in local time as HH:mm:ss in place
                // of the WrittenAndVerified text's %1.
                const QString time = QDateTime::fromSecsSinceEpoch(m_now()).toLocalTime().toString(
                    QStringLiteral("HH:mm:ss"));
                m_controls.setText(ctl::WriteResult,
                                   m_texts.text(txt::WrittenAndVerified).arg(time));
            }
        } else {
            // A differing or unverified Write also empties the label, so no earlier confirmation
            // stays beside the warning.
            m_controls.setText(ctl::WriteResult, QString());
            m_controls.showWarning(report.text);
        }
    }
}

QString WriteVerifier::field(int captionId) const {
    return plainCaption(m_controls.text(captionId));
}

QString WriteVerifier::comboValue(int comboId, uint8_t byte) const {
    // 0xFF is shown as the NoItem text; any other byte is taken as the combo's item index, and a
    // byte with no item text is shown in hexadecimal.
    if (byte == 0xFF)
        return m_texts.text(txt::NoItem);
    const QString item = m_controls.comboItemText(comboId, byte);
    return item.isEmpty() ? QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper()
                          : item;
}

QString WriteVerifier::bitsValue(uint8_t byte, uint8_t mask, const txt::TextId& clear,
                                 const txt::TextId& set) const {
    // Example: mask 0x30 with byte 0x10 gives bits 0x10, neither 0 nor 0x30, so the result is
    // "0x10".
    const uint8_t bits = byte & mask;
    if (bits == 0)
        return m_texts.text(clear);
    if (bits == mask)
        return m_texts.text(set);
    // Only some of a two-bit field set: neither word is true, so the bits themselves.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(bits, 2, 16, QLatin1Char('0')).toUpper();
}

QStringList WriteVerifier::differences(const PendingWrite& w) const {
    QStringList lines;
    // Each differing field adds one line of the WriteFieldDiffers text, filled with the caption,
    // the sent value and the value the machine holds.
    auto add = [&](const QString& name, const QString& sent, const QString& held) {
        lines.append(m_texts.text(txt::WriteFieldDiffers).arg(name, sent, held));
    };
    // These frames are present by then: finish calls this only when all eight frames were
    // recorded.
    const Frame& ss = *w.sentSettings;
    const Frame& hs = *w.heldSettings;

    // The option combos, bytes 3 to 6, by their group's title and their items.
    const std::array<std::pair<int, int>, 4> combos = {{{ctl::AuxOutMode, ctl::AuxOutGroup},
                                                        {ctl::AuxInMode, ctl::AuxInGroup},
                                                        {ctl::MainFaultMode, ctl::MainFaultGroup},
                                                        {ctl::TrigRelayMode, ctl::TrigRelayGroup}}};
    for (size_t i = 0; i < combos.size(); ++i) {
        const auto [combo, group] = combos[i];
        // i runs from 0 to 3, so settings bytes 3 to 6 are compared one to one, each against its
        // own combo.
        if (ss[3 + i] != hs[3 + i])
            add(field(group), comboValue(combo, ss[3 + i]), comboValue(combo, hs[3 + i]));
    }

    // The contact byte: a set bit is N/O or non-latching; MAIN FAULT has two bits a flag.
    struct Bits {
        int group;
        uint8_t mask;
        txt::TextId clear, set;
    };
    // Each group appears twice, so one output can add two lines: one for its contact sense, one
    // for latching.
    const Bits contact[] = {
        {ctl::TrigRelayGroup, 0x40, txt::NormallyClosed, txt::NormallyOpen},
        {ctl::TrigRelayGroup, 0x04, txt::Latching, txt::NonLatching},
        {ctl::MainFaultGroup, 0x30, txt::NormallyClosed, txt::NormallyOpen},
        {ctl::MainFaultGroup, 0x03, txt::Latching, txt::NonLatching},
        {ctl::AuxOutGroup, 0x80, txt::NormallyClosed, txt::NormallyOpen},
        {ctl::AuxOutGroup, 0x08, txt::Latching, txt::NonLatching},
    };
    for (const Bits& b : contact) {
        if ((ss[7] & b.mask) != (hs[7] & b.mask))
            add(field(b.group), bitsValue(ss[7], b.mask, b.clear, b.set),
                bitsValue(hs[7], b.mask, b.clear, b.set));
    }
    // The option byte: a set bit is a checked box; bits 3 to 7 mean nothing.
    const Bits options[] = {
        {ctl::InputPolarityGroup, 0x02, txt::VoltageRemoved, txt::VoltageApplied},
        {ctl::PowerSaveGroup, 0x01, txt::Off, txt::On},
        {ctl::FaultSuppressGroup, 0x04, txt::Off, txt::On},
    };
    for (const Bits& b : options) {
        // Only the three masks are compared, so a difference in bits 3 to 7 alone leaves the Write
        // verified.
        if ((ss[8] & b.mask) != (hs[8] & b.mask))
            add(field(b.group), bitsValue(ss[8], b.mask, b.clear, b.set),
                bitsValue(hs[8], b.mask, b.clear, b.set));
    }

    // The timer block, bytes 3 to 6, by the labels of their boxes.
    const Frame& st = *w.sentTimers;
    const Frame& ht = *w.heldTimers;
    const std::array<int, 4> timerLabels = {ctl::AddressLabel, ctl::RetrigLabel, ctl::BackStopLabel,
                                            ctl::RunLabel};
    for (size_t i = 0; i < timerLabels.size(); ++i) {
        // Timer values are shown as plain decimal bytes, for example 30 sent against 0 held.
        if (st[3 + i] != ht[3 + i])
            add(field(timerLabels[i]), QString::number(st[3 + i]), QString::number(ht[3 + i]));
    }

    // The name, both halves, bytes 3 to 10.
    const bool nameDiffers =
        !std::equal(w.sentName1->begin() + 3, w.sentName1->begin() + 11,
                    w.heldName1->begin() + 3) ||
        !std::equal(w.sentName2->begin() + 3, w.sentName2->begin() + 11, w.heldName2->begin() + 3);
    // Any differing byte in either half gives one line for the whole name, with both names quoted
    // in full.
    if (nameDiffers)
        add(m_texts.text(txt::NameField), nameOf(*w.sentName1, *w.sentName2),
            nameOf(*w.heldName1, *w.heldName2));
    return lines;
}

}  // namespace kelo
