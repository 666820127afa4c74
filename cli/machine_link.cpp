#include "cli/machine_link.h"

#include <QThread>
#include <thread>

#include "cli/settings_json.h"
#include "link/port_assignments.h"
#include "link/port_enumerator.h"
#include "link/port_naming.h"
#include "link/profile.h"
#include "link/qt_serial_port.h"
#include "link/traced_serial_port.h"
#include "protocol/commands.h"
#include "texts/text_table.h"

namespace kelo::cli {

namespace {

// One byte on the 2400-baud 8N2 line: 11 bits.
constexpr auto kByteTime = std::chrono::microseconds(11 * 1000000 / 2400);
// How often the fast mode looks for the reply.
constexpr auto kFastPoll = std::chrono::milliseconds(1);

// The option combo boxes and the list texts that may translate their items.
constexpr std::pair<int, int> kComboTexts[] = {
    {ctl::TrigRelayMode, txt::TrigRelayModes.id},
    {ctl::MainFaultMode, txt::MainFaultModes.id},
    {ctl::AuxInMode, txt::AuxInModes.id},
    {ctl::AuxOutMode, txt::AuxOutModes.id},
};

}  // namespace

QString deviceForPort(const QString& port) {
    bool isNumber = false;
    const int number = port.toInt(&isNumber);
    if (isNumber && number >= kFirstPort && number <= kLastPort)
        return deviceNameForPort(number, Profile());
    return port;
}

MachineLink::MachineLink(LinkOptions options, TextTable& texts)
    : m_options(std::move(options)), m_texts(texts), m_fast(m_options.fast) {
    std::unique_ptr<ISerialPort> device = std::make_unique<QtSerialPortDevice>();
    if (!m_options.tracePath.isEmpty()) {
        auto traced = std::make_unique<TracedSerialPort>(std::move(device));
        QString reason;
        if (!traced->openTrace(m_options.tracePath, reason))
            m_error = m_texts.text(txt::TraceNotWritten).arg(m_options.tracePath, reason);
        device = std::move(traced);
    }
    auto buffered = std::make_unique<BufferedPort>(std::move(device));
    m_port = buffered.get();
    m_portOwner = std::move(buffered);

    // The controls as the window starts them: the option items, in the user's language
    // where texts.txt has them (the table chose it when it was made), and the defaults.
    for (const auto& [comboId, listId] : kComboTexts) {
        m_model.setComboItems(comboId, templateItems(comboId), -1);
        fillComboFromText(m_model, m_texts, comboId, listId);
    }
    m_session = std::make_unique<MachineSession>(*m_port, m_clock, m_model, m_texts);
    m_session->settings().showDefaultControls();
    m_session->settings().showInControls();
    m_session->engine().openFailureHint = [this](const QString& opened) {
        Profile profile;
        PortAssignments assignments(profile, m_texts);
        assignments.setDevices(QtPortEnumerator().availablePorts());
        return assignments.openFailureHint(opened);
    };
}

MachineLink::~MachineLink() {
    if (m_session)
        m_session->engine().disconnect();
}

bool MachineLink::fail(const QString& message) {
    m_error = message;
    return false;
}

bool MachineLink::linkLost() {
    // The window's status line says what happened.
    return fail(QStringLiteral("%1: the link was lost (%2)")
                    .arg(m_options.device, m_model.text(ctl::StatusLine)));
}

bool MachineLink::open() {
    if (!m_error.isEmpty())
        return false;  // the trace file
    m_model.clearWarnings();
    m_session->engine().OnConnect(m_options.device);
    if (!m_session->engine().isConnected())
        return fail(m_model.warnings().isEmpty() ? m_texts.text(txt::OpenFailed)
                                                 : m_model.warnings().join(QLatin1Char('\n')));
    // Connect queues the window's batch; this program asks only for what it needs.
    m_session->stack().Clear();
    return true;
}

bool MachineLink::run(std::initializer_list<int> codes) {
    m_pending.insert(m_pending.end(), codes.begin(), codes.end());
    return drive();
}

bool MachineLink::readEventPointer() {
    // From the end of the log the monitor only reads the pointer.
    m_session->engine().startMonitorAt(kEventLogBytes);
    return run({CMD_GET_EVENT_POINTER});
}

bool MachineLink::readLatestEvents() {
    if (!readEventPointer())
        return false;
    ExchangeEngine& engine = m_session->engine();
    // 50 records back from the pointer, as the first poll after Connect starts.
    constexpr int kLookback = 50 * kEventRecordBytes;
    engine.startMonitorAt(std::max(0, engine.eventPointer() - kLookback));
    m_session->events().OnClearEvents();
    // Each poll fetches the next record while there is one; a poll that fetches nothing ends.
    for (;;) {
        const qsizetype before = m_session->events().records().size();
        if (!run({CMD_GET_EVENT_POINTER}))
            return false;
        if (m_session->events().records().size() == before)
            return true;
    }
}

bool MachineLink::readAllEvents() {
    if (!readEventPointer())  // tells the progress display how many records to expect
        return false;
    m_session->events().OnGetAll();
    return drive();
}

void MachineLink::queueNext() {
    // One code of ours in the queue at a time. While a reply is awaited, the next code is
    // queued only once that reply is all in, just before the tick that reads it, so that it
    // goes out at that tick; after a missing reply nothing else has gone out, and the code is
    // asked again before the next, keeping the order codes need (name half 1 before half 2).
    // A follow-up that a reply's handler queues (the next Get All record) goes first.
    ExchangeEngine& engine = m_session->engine();
    if (engine.stack().GetCount() == 0 && !m_pending.empty() &&
        (engine.awaitingReplyTo() == 0 || m_port->takeArrived() >= kFrameSize)) {
        engine.stack().Push(m_pending.front());
        m_pending.pop_front();
    }
}

bool MachineLink::drive() {
    ExchangeEngine& engine = m_session->engine();
    int misses = 0;
    Clock::time_point nextTick = Clock::now();
    for (;;) {
        if (!engine.isConnected())
            return linkLost();
        queueNext();
        if (engine.stack().GetCount() == 0 && engine.awaitingReplyTo() == 0)
            return true;  // idle: no poll batch, the engine is not ticked
        if (m_fast && engine.awaitingReplyTo() != 0) {
            if (waitForFastReply(nextTick)) {
                // The reply is in: the engine reads it at its second tick, now.
                queueNext();
                m_session->OnExchangeTick();
                if (!tick(misses))
                    return false;
                nextTick = Clock::now();
                continue;
            }
            // Late: this exchange and the rest of the run go at the normal ticks.
        }
        std::this_thread::sleep_until(nextTick);
        nextTick += kTick;
        if (Clock::now() > nextTick)
            nextTick = Clock::now();  // held up (a busy host): no burst of ticks to catch up
        queueNext();
        if (!tick(misses))
            return false;
    }
}

bool MachineLink::waitForFastReply(Clock::time_point& nextTick) {
    // The bytes of both frames on the line, the break, and the guard: a reply not in by then
    // is late for the fast mode.
    const auto sentAt = m_port->lastFrameAt();
    const auto lateAt = sentAt + std::chrono::milliseconds(ExchangeEngine::kBreakMs + 1) +
                        2 * kFrameSize * kByteTime + std::chrono::milliseconds(m_options.guardMs);
    // No reply can be complete before its bytes had time to cross the line: no polling until
    // then.
    std::this_thread::sleep_until(sentAt + kFrameSize * kByteTime);
    while (m_port->takeArrived() < kFrameSize) {
        if (Clock::now() >= lateAt) {
            m_fast = false;
            m_fellBack = true;
            if (notice)
                notice(QStringLiteral("%1: a reply came late; going on with the normal timing")
                           .arg(m_options.device));
            nextTick = sentAt + kTick;  // the engine's first tick after the send
            return false;
        }
        std::this_thread::sleep_for(kFastPoll);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.guardMs));
    return true;
}

bool MachineLink::tick(int& misses) {
    ExchangeEngine& engine = m_session->engine();
    const int awaited = engine.awaitingReplyTo();
    const int missedBefore = engine.incompleteReplies();
    const int gotBefore = engine.completeReplies();
    m_session->OnExchangeTick();
    if (onTick)
        onTick();
    if (!engine.isConnected())
        return linkLost();
    if (engine.incompleteReplies() > missedBefore) {
        if (++misses >= kMaxMisses) {
            const QString status = m_model.text(ctl::StatusLine);
            return fail(QStringLiteral("%1: the machine does not answer").arg(m_options.device) +
                        (status.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(status)));
        }
        m_pending.push_front(awaited);  // asked again; a lost Get All record too
    } else if (engine.completeReplies() > gotBefore) {
        misses = 0;
    }
    return true;
}

}  // namespace kelo::cli
