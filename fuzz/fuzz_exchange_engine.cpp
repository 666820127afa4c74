// Fuzz target: the exchange with a machine that answers anything at any time.
//
// The input is a script for a MachineSession on a fake port, clock and controls: each step is
// a button press, a fault of the port, an edit of a control, or a run of exchange ticks.
// Between ticks the port receives bytes from the input, in chunks of 0 to 20 bytes, or whole
// replies to the command last sent (any code, short or over-long), or the replies of a
// responder that answers every frame. After every step the engine's invariants are checked.
//
// Script: one step after the other, each an op byte (taken modulo 20) and its arguments:
//    0 Connect; arg: bit 0 the port maps to a device, bit 1 OK to the close question
//    1 Get All         2 Write          3 Read        4 Set Date      5 Set Service
//    6 Clear           7 Set Defaults   8 the port goes away / comes back
//    9 port faults; arg: bit 0 open fails, 1 configure fails, 2 purge keeps rx,
//      3 writes fail after (arg >> 4) more bytes
//   10 ticks; arg: count - 1 (mod 16), then per tick a length (mod 21) and that many rx bytes
//   11 rx bytes; arg: length (mod 21), then the bytes
//   12 a reply; args: length (below 128: 12, else mod 25), flags (bit 0: byte 2 is the code
//      last sent), then the bytes
//   13 responder; args: mode (mod 3: off, replies from the script, a plausible machine) and a
//      32-bit seed for the machine's payloads
//   14 edit box text; args: box (mod 5), length (mod 13), Latin-1 bytes
//   15 toggle a check box; arg: box (mod 6)
//   16 combo selection; args: combo (mod 4), index (mod 4, minus 1)
//   17 wall clock; 8 bytes          18 millisecond clock; arg: bit 0 near the wrap (then one
//      byte below it), else 4 bytes
//   19 silent ticks; arg: 1 + 4 * arg ticks
// Multi-byte values are little-endian. Past the end of the input every read gives zeros.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "controls/control_ids.h"
#include "fuzz/fuzz_check.h"
#include "protocol/commands.h"
#include "protocol/event_list.h"
#include "protocol/machine_session.h"
#include "protocol/settings_commands.h"
#include "tests/support/fake_controls.h"
#include "tests/support/fake_serial_port.h"
#include "texts/text_table.h"

namespace {

using namespace kelo;
using kelo::test::FakeClock;
using kelo::test::FakeControls;
using kelo::test::FakeSerialPort;

constexpr int kMaxTicks = 4000;
constexpr size_t kMaxChunk = 20;

const std::set<int> kCommandCodes = {
    CMD_GET_STATUS, CMD_GET_SETTINGS,    CMD_SET_SETTINGS,      CMD_GET_EVENT,
    CMD_GET_TIMERS, CMD_SET_TIMERS,      CMD_GET_NAME_1,        CMD_SET_NAME_1,
    CMD_GET_NAME_2, CMD_SET_NAME_2,      CMD_GET_SERVICE,       CMD_SET_SERVICE,
    CMD_GET_CLOCK,  CMD_SET_DATE,        CMD_GET_EVENT_POINTER, CMD_GET_VERSION,
    CMD_GET_ALL,    CMD_GET_CALIBRATION, CMD_START_CALIBRATION};

// Event codes that have a label, for the responder's records.
constexpr uint8_t kListedEvents[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17};

const int kNumericBoxes[] = {ctl::MachineAddress, ctl::RetrigTime, ctl::BackStopTime, ctl::RunTime,
                             ctl::PortNumber};
const int kCheckBoxes[] = {ctl::Calibrate,   ctl::FaultSuppressOn,      ctl::VoltageApplied,
                           ctl::PowerSaveOn, ctl::AuxOutNormallyClosed, ctl::MainFaultLatching};
const int kCombos[] = {ctl::AuxOutMode, ctl::AuxInMode, ctl::MainFaultMode, ctl::TrigRelayMode};

enum class Responder { Off, FromInput, Machine };

// The script, read from the front; past its end every read gives zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(byte()) << (8 * i);
        return v;
    }
    std::vector<uint8_t> bytes(size_t n) {
        n = std::min(n, m_size - std::min(m_pos, m_size));
        std::vector<uint8_t> out(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class Script {
public:
    Script(const uint8_t* data, size_t size)
        : m_in(data, size),
          m_port(&m_clock),
          m_texts(QStringLiteral("/nonexistent/kelo-fuzz/texts.txt"),
                  [] { return QStringLiteral("0409"); }),
          m_session(m_port, m_clock, m_controls, m_texts, [this] { return m_wall; }) {
        // The window's start: built-in combo items, the settings in their boxes, the clock.
        m_controls.setComboItems(ctl::AuxInMode, {"Panic", "SAI"}, 1);
        m_controls.setComboItems(ctl::TrigRelayMode, {"Smoke Active", "BackStop"}, 0);
        m_controls.setComboItems(ctl::MainFaultMode, {"No Mains", "Normal"}, 0);
        m_controls.setComboItems(ctl::AuxOutMode, {"MainsOk", "BackStop"}, 0);
        m_session.settings().showInControls();
        m_session.clock().initialise();
        m_port.responder = [this](const std::vector<uint8_t>& frame) { return respond(frame); };
    }

    void run() {
        while (!m_in.empty() && m_ticks < kMaxTicks) {
            step(m_in.byte());
            checkInvariants();
        }
        // For writing seeds: what a script reached.
        static const bool trace = std::getenv("KELO_FUZZ_TRACE") != nullptr;
        if (trace) {
            std::fprintf(stderr,
                         "ticks %d, frames %zu, list lines %d, highest Get All address %d, "
                         "connected %d\n",
                         m_ticks, m_port.breakSetAt.size(), m_controls.listCount(ctl::EventList),
                         m_highestGetAll, int(m_session.engine().isConnected()));
        }
    }

private:
    void step(uint8_t op) {
        ExchangeEngine& engine = m_session.engine();
        switch (op % 20) {
            case 0: {
                // Bit 0: the port number maps to a device; bit 1: OK when asked to close.
                const uint8_t how = m_in.byte();
                if (engine.isConnected())
                    m_controls.confirmAnswers.push_back((how & 2) != 0);
                engine.OnConnect((how & 1) != 0 ? QStringLiteral("/dev/ttyFUZZ") : QString());
                break;
            }
            case 1:
                m_session.events().OnGetAll();
                break;
            case 2:
                OnWrite(engine, m_session.settings(), m_controls, m_texts);
                break;
            case 3:
                OnRead(engine, m_controls, m_texts);
                break;
            case 4:
                m_session.clock().OnSetDate(m_session.stack());
                break;
            case 5:
                m_session.clock().OnSetService(m_session.stack());
                break;
            case 6:
                m_session.events().OnClearEvents();
                break;
            case 7:
                OnSetDefaults(m_session.settings(), m_controls, m_texts);
                break;
            case 8:
                m_port.gone = !m_port.gone;  // the adapter pulled out, or back
                break;
            case 9: {
                const uint8_t faults = m_in.byte();
                m_port.openSucceeds = (faults & 1) == 0;
                m_port.configureSucceeds = (faults & 2) == 0;
                m_port.purgeRxDiscards = (faults & 4) == 0;
                m_port.failWriteAfter = (faults & 8) != 0 ? m_port.writesTotal + (faults >> 4) : -1;
                break;
            }
            case 10:
                tickWithChunks(1 + m_in.byte() % 16);
                break;
            case 11:
                feed(m_in.bytes(m_in.byte() % (kMaxChunk + 1)));
                break;
            case 12:
                feedReply();
                break;
            case 13:
                m_responder = Responder(m_in.byte() % 3);
                m_seed = m_in.u32();
                m_endlessLog = (m_seed & 1) != 0;
                break;
            case 14: {
                const int box = kNumericBoxes[m_in.byte() % std::size(kNumericBoxes)];
                const std::vector<uint8_t> text = m_in.bytes(m_in.byte() % 13);
                m_controls.setText(box,
                                   QString::fromLatin1(reinterpret_cast<const char*>(text.data()),
                                                       qsizetype(text.size())));
                break;
            }
            case 15: {
                const int box = kCheckBoxes[m_in.byte() % std::size(kCheckBoxes)];
                m_controls.setChecked(box, !m_controls.isChecked(box));
                break;
            }
            case 16:
                m_controls.setComboIndex(kCombos[m_in.byte() % std::size(kCombos)],
                                         m_in.byte() % 4 - 1);
                break;
            case 17: {
                const uint64_t low = m_in.u32();
                m_wall = int64_t(uint64_t(m_in.u32()) << 32 | low);
                break;
            }
            case 18:
                // Near the wrap of the 32-bit millisecond counter, or anywhere.
                m_clock.now = (m_in.byte() & 1) != 0 ? 0xFFFFFFFFu - m_in.byte() : m_in.u32();
                break;
            case 19:
                // Long runs let the responder carry a whole Get All download.
                tickSilently(1 + m_in.byte() * 4);
                break;
        }
    }

    void feed(const std::vector<uint8_t>& bytes) {
        m_port.rx.insert(m_port.rx.end(), bytes.begin(), bytes.end());
    }

    // A reply of 0 to 24 bytes whose code is that of the command last sent, or any code.
    std::vector<uint8_t> replyFromInput() {
        // Length byte: below 128 a whole frame, else 0 to 24 bytes. Flags byte: bit 0 puts the
        // code of the command last sent in byte 2.
        const uint8_t lengthByte = m_in.byte();
        const size_t length = lengthByte < 128 ? kFrameSize : lengthByte % 25;
        const bool echo = (m_in.byte() & 1) != 0;
        std::vector<uint8_t> reply = m_in.bytes(length);
        reply.resize(length, 0);
        if (length > 2 && echo)
            reply[2] = m_session.engine().commandFrame()[2];
        return reply;
    }

    void feedReply() { feed(replyFromInput()); }

    // A machine that answers each complete frame: from the input, or a plausible machine whose
    // payloads come from a small generator (so that long downloads need no input).
    std::vector<uint8_t> respond(const std::vector<uint8_t>& frame) {
        if (frame.size() != size_t(kFrameSize))
            return {};
        switch (m_responder) {
            case Responder::Off:
                return {};
            case Responder::FromInput:
                return m_in.empty() ? std::vector<uint8_t>{} : replyFromInput();
            case Responder::Machine:
                break;
        }
        std::vector<uint8_t> reply(kFrameSize, 0);
        reply[2] = frame[2];
        for (size_t i = 3; i < reply.size(); ++i)
            reply[i] = uint8_t(next() >> 24);
        if (frame[2] == CMD_GET_ALL || frame[2] == CMD_GET_EVENT) {
            // Mostly listed events; now and then an unlisted one ends a download.
            // Seeds with bit 0 set never end a download early.
            const uint32_t r = next();
            const bool unlisted = !m_endlessLog && r % 64 == 0;
            reply[7] =
                unlisted ? uint8_t(r >> 16) : kListedEvents[(r >> 8) % std::size(kListedEvents)];
        } else if (frame[2] == CMD_GET_EVENT_POINTER) {
            m_pointer = uint16_t(m_pointer + (next() % 4 == 0 ? 6 : 0));
            reply[3] = uint8_t(m_pointer);
            reply[4] = uint8_t(m_pointer >> 8);
        }
        return reply;
    }

    uint32_t next() {
        m_seed = m_seed * 1664525u + 1013904223u;
        return m_seed;
    }

    void tickWithChunks(int count) {
        for (int i = 0; i < count && m_ticks < kMaxTicks; ++i) {
            feed(m_in.bytes(m_in.byte() % (kMaxChunk + 1)));
            tick();
        }
    }

    void tickSilently(int count) {
        for (int i = 0; i < count && m_ticks < kMaxTicks; ++i)
            tick();
    }

    void tick() {
        const int linesBefore = m_controls.listCount(ctl::EventList);
        const bool replyDue = m_session.engine().stateForTesting().replyCountdown == 1;
        if (m_session.engine().isWriteBusy() || m_session.engine().isReadBusy())
            ++m_busyTicks;
        m_clock.now += ExchangeEngine::kTickMs;
        m_session.OnExchangeTick();
        ++m_ticks;

        // One reply at most per tick, and a record adds at most its event and detail line.
        const int added = m_controls.listCount(ctl::EventList) - linesBefore;
        FUZZ_CHECK(added >= 0 && added <= (replyDue ? 2 : 0), "%d lines added in one tick", added);
        // The download display ends once its request is gone.
        FUZZ_CHECK(!m_session.events().downloadRunning() || getAllPending() > 0,
                   "a download runs without a request");
        // The transfer bar runs from 0 to 100 in steps of 5, then the busy flag clears.
        if (!m_session.engine().isWriteBusy() && !m_session.engine().isReadBusy())
            m_busyTicks = 0;
        FUZZ_CHECK(m_busyTicks <= 21, "busy for %d ticks", m_busyTicks);
        checkInvariants();
    }

    // Get All requests in the queue plus the one on the line.
    int getAllPending() {
        const ExchangeEngine& engine = m_session.engine();
        int count = engine.awaitingReplyTo() == CMD_GET_ALL ? 1 : 0;
        std::vector<int> codes;
        while (m_session.stack().GetCount() > 0)
            codes.push_back(m_session.stack().Pop());
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            count += *it == CMD_GET_ALL ? 1 : 0;
            m_session.stack().Push(*it);
        }
        return count;
    }

    void checkInvariants() {
        const ExchangeEngine& engine = m_session.engine();
        const int queued = m_session.stack().GetCount();
        FUZZ_CHECK(queued >= 0 && queued <= MsgStack::kCapacity, "%d codes queued", queued);
        FUZZ_CHECK(engine.stateForTesting().replyCountdown >= 0 &&
                       engine.stateForTesting().replyCountdown <= 2,
                   "reply countdown %d", engine.stateForTesting().replyCountdown);
        const int transfer = m_controls.progress(ctl::TransferProgress);
        FUZZ_CHECK(transfer >= 0 && transfer <= 100 && transfer % 5 == 0, "transfer bar at %d",
                   transfer);
        const int calibration = m_controls.progress(ctl::CalibrationProgress);
        FUZZ_CHECK(calibration >= 0 && calibration <= 100, "calibration bar at %d", calibration);
        FUZZ_CHECK(!engine.isConnected() || m_port.isOpen(), "connected without an open port");
        FUZZ_CHECK(engine.getAllAddress() >= 0 && engine.getAllAddress() <= kEventLogBytes &&
                       engine.getAllAddress() % kEventRecordBytes == 0,
                   "Get All address %d", engine.getAllAddress());
        FUZZ_CHECK(engine.stateForTesting().nextEventAddress >= 0 &&
                       engine.stateForTesting().eventFetchAddress >= 0 &&
                       engine.stateForTesting().eventFetchAddress <= 0xFFFF,
                   "event addresses %d, %d", engine.stateForTesting().nextEventAddress,
                   engine.stateForTesting().eventFetchAddress);
        FUZZ_CHECK(
            m_controls.isVisible(ctl::GetAllProgress) == m_session.events().downloadRunning(),
            "Get All progress shown %d while running %d",
            int(m_controls.isVisible(ctl::GetAllProgress)),
            int(m_session.events().downloadRunning()));
        FUZZ_CHECK(m_session.events().recordsReceived() >= 0 &&
                       m_session.events().recordsReceived() <= kEventLogRecords,
                   "%d records in one download", m_session.events().recordsReceived());
        FUZZ_CHECK(getAllPending() <= 1, "more than one Get All request pending");
        if (m_session.events().downloadRunning()) {
            // The records so far, of the capacity or of about as many as the event pointer
            // counts, never fewer than have arrived.
            static const QRegularExpression kLabel(
                QStringLiteral("^Get All: (\\d+) of (?:about )?(\\d+) records$"));
            const QString label = m_controls.text(ctl::GetAllProgress);
            const QRegularExpressionMatch match = kLabel.match(label);
            const int received = m_session.events().recordsReceived();
            FUZZ_CHECK(match.hasMatch() && match.captured(1).toInt() == received &&
                           match.captured(2).toInt() >= received &&
                           match.captured(2).toInt() <= kEventLogRecords,
                       "download label \"%s\"", qPrintable(label));
        }
        FUZZ_CHECK(!(engine.isWriteBusy() && engine.isReadBusy()), "Write and Read busy at once");
        FUZZ_CHECK(engine.isWriteBusy() || engine.isReadBusy() || transfer == 0,
                   "transfer bar at %d while idle", transfer);
        const QString caption = m_controls.text(ctl::ConnectButton);
        FUZZ_CHECK(
            caption.isEmpty() || caption == (engine.isConnected() ? QStringLiteral("Close")
                                                                  : QStringLiteral("Connect")),
            "Connect button says \"%s\" while connected %d", qPrintable(caption),
            int(engine.isConnected()));
        checkFrames();
        checkBreaks();
        checkLines();
    }

    // Frames written since the last look, from the port's log (a break, then the bytes):
    // 12 bytes at most, bytes 0 and 1 zero, a known code, and never a Get All address beyond
    // the last record of the log. Bytes the port refused count too: the engine must not even
    // try to write more.
    void checkFrames() {
        const std::vector<std::string>& log = m_port.log;
        for (; m_logChecked < log.size(); ++m_logChecked) {
            const std::string& entry = log[m_logChecked];
            if (entry == "break+") {
                checkFrame();
                m_frame.clear();
                m_inFrame = true;
            } else if (entry.starts_with("w:")) {
                FUZZ_CHECK(m_inFrame, "a byte written without a break before its frame");
                m_frame.push_back(uint8_t(std::stoi(entry.substr(2), nullptr, 16)));
                FUZZ_CHECK(m_frame.size() <= size_t(kFrameSize), "frame of %zu bytes",
                           m_frame.size());
                if (m_frame.size() == 5 && m_frame[2] == CMD_GET_ALL)
                    checkGetAllStep(m_frame[3] | m_frame[4] << 8);
            }
        }
        checkFrame();
    }

    void checkFrame() const {
        const std::vector<uint8_t>& f = m_frame;
        if (f.size() >= 1)
            FUZZ_CHECK(f[0] == 0, "frame byte 0 is %d", f[0]);
        if (f.size() >= 2)
            FUZZ_CHECK(f[1] == 0, "frame byte 1 is %d", f[1]);
        if (f.size() >= 3)
            FUZZ_CHECK(kCommandCodes.count(f[2]) == 1, "frame with code %d", f[2]);
    }

    // A download starts at address 0 and goes on record by record: no record skipped, none
    // asked for twice in a row, nothing at 8160 or beyond.
    void checkGetAllStep(int address) {
        FUZZ_CHECK(address <= kEventLogBytes - kEventRecordBytes, "Get All asks for address %d",
                   address);
        FUZZ_CHECK(address == 0 || address == m_lastGetAll + kEventRecordBytes,
                   "Get All asks for address %d after %d", address, m_lastGetAll);
        m_lastGetAll = address;
        m_highestGetAll = std::max(m_highestGetAll, address);
    }

    // A break of at least 6 ms before every frame, across the wrap of the counter too.
    void checkBreaks() {
        const size_t cleared = m_port.breakClearedAt.size();
        FUZZ_CHECK(m_port.breakSetAt.size() == cleared, "a break left set");
        for (; m_breaksChecked < cleared; ++m_breaksChecked) {
            const uint32_t length =
                m_port.breakClearedAt[m_breaksChecked] - m_port.breakSetAt[m_breaksChecked];
            FUZZ_CHECK(length >= uint32_t(ExchangeEngine::kBreakMs), "break of %u ms", length);
        }
    }

    // Every event line names its event; a detail line follows only an event line. Lines once
    // checked stay as they are until the list is emptied.
    void checkLines() {
        const QStringList lines = m_controls.listLines(ctl::EventList);
        if (lines.size() < m_linesChecked)
            m_linesChecked = 0;
        for (; m_linesChecked < lines.size(); ++m_linesChecked) {
            const QString& line = lines[m_linesChecked];
            FUZZ_CHECK(!line.isEmpty(), "empty event list line %lld",
                       static_cast<long long>(m_linesChecked));
            if (line.startsWith(QStringLiteral("***"))) {
                FUZZ_CHECK(m_linesChecked > 0 &&
                               lines[m_linesChecked - 1].startsWith(QStringLiteral("Event = ")),
                           "a detail line without its event line");
            } else {
                FUZZ_CHECK(line.startsWith(QStringLiteral("Event = ")), "list line \"%s\"",
                           qPrintable(line));
            }
        }
    }

    Input m_in;
    FakeClock m_clock;
    FakeSerialPort m_port;
    FakeControls m_controls;
    TextTable m_texts;
    int64_t m_wall = 1700000000;  // 2023-11-14
    MachineSession m_session;

    Responder m_responder = Responder::Off;
    uint32_t m_seed = 1;
    bool m_endlessLog = false;
    uint16_t m_pointer = 0;
    int m_ticks = 0;
    size_t m_logChecked = 0;
    std::vector<uint8_t> m_frame;
    bool m_inFrame = false;
    int m_highestGetAll = -1;
    int m_lastGetAll = -1;
    int m_busyTicks = 0;
    size_t m_breaksChecked = 0;
    qsizetype m_linesChecked = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Script script(data, size);
    script.run();
    return 0;
}
