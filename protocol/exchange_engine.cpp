#include "protocol/exchange_engine.h"

#include <QByteArray>

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "link/millis_clock.h"
#include "link/serial_port.h"
#include "protocol/frame_bytes.h"
#include "texts/cp1252.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

// Ticks between a send and the reading of its reply (about 240 ms).
constexpr int kReplyTicks = 2;

// The first event pointer poll after Connect starts the monitor this many bytes (50 records)
// back from the pointer.
constexpr int kFirstPollLookback = 300;

// Calibration replies of 100 and above are not progress values.
constexpr int kCalibrationLimit = 100;

constexpr int kProgressStep = 5;
constexpr int kProgressFull = 100;

// Status byte (reply byte 7) bit i lights kStatusIndicators[i].
constexpr int kStatusIndicators[8] = {ctl::BattOk,  ctl::MainsOk, ctl::Ready,   ctl::Heat,
                                      ctl::HtError, ctl::LowOk,   ctl::FluidOk, ctl::SysOk};

}  // namespace

ExchangeEngine::ExchangeEngine(ISerialPort& port, MsgStack& stack, IMillisClock& clock,
                               IControlAccess& controls, const TextTable& texts)
    : m_port(port), m_stack(stack), m_clock(clock), m_controls(controls), m_texts(texts) {}

// ---------------------------------------------------------------------------------------------
// Sending

bool ExchangeEngine::SendNextCommand() {
    if (!m_state.connected || !m_port.isOpen())
        return false;
    m_port.PurgeTx();
    m_port.PurgeRx();
    if (m_stack.GetCount() == 0)
        return false;

    sendBreak();

    BuildCommandFrame(m_stack.Pop());
    m_state.replyCountdown = kReplyTicks;
    // Whatever arrived during the break is not the reply to this frame.
    m_port.PurgeRx();

    for (uint8_t byte : m_state.commandFrame) {
        // A byte the driver does not take ends the frame; the reply will then be incomplete
        // and is handled at the reading tick.
        if (!m_port.WriteByte(byte))
            return false;
    }
    return true;
}

void ExchangeEngine::sendBreak() {
    // The machine finds the start of a frame by the break. The clock counts whole
    // milliseconds, so two readings 6 apart may lie just over 5 ms apart: only readings 7 apart
    // are sure to be more than 6 ms apart. Counted from when the break is on; the wait sleeps
    // for what is left rather than spin, and the unsigned difference keeps a wrap of the
    // 32-bit clock harmless.
    constexpr uint32_t kBreakReadings = kBreakMs + 1;
    m_port.SetBreak();
    const uint32_t start = m_clock.nowMs();
    for (;;) {
        const uint32_t elapsed = m_clock.nowMs() - start;
        if (elapsed >= kBreakReadings)
            break;
        m_clock.sleepMs(int(kBreakReadings - elapsed));
    }
    m_port.ClearBreak();
}

void ExchangeEngine::BuildCommandFrame(int code) {
    // Only bytes 0 to 2 and the payload bytes the command defines are written; every other
    // byte keeps the value of the previous frame.
    m_commands.buildFrame(code, m_state.commandFrame);
}

void ExchangeEngine::buildEventFetch(Frame& frame) const {
    putLe16(frame, 3, uint16_t(m_state.eventFetchAddress));
}

void ExchangeEngine::buildGetAllFetch(Frame& frame) const {
    putLe16(frame, 3, uint16_t(m_state.getAllAddress));
}

// ---------------------------------------------------------------------------------------------
// The tick

void ExchangeEngine::OnExchangeTick() {
    if (m_state.replyCountdown != 0) {
        --m_state.replyCountdown;
        if (m_state.replyCountdown == 0) {
            if (readReply()) {
                ++m_state.completeReplies;
                // Written before the dispatch: a version reply shows from the next reply on.
                m_controls.setText(ctl::StatusLine,
                                   m_texts.text(txt::ReplyPrefix) + m_state.versionText + ")");
                // Write replies and unknown codes have no handler: the status line is all.
                m_commands.routeReply(m_state.replyFrame);
            } else {
                ++m_state.incompleteReplies;
                onIncompleteReply();
            }
            // A follow-up pushed by the handler goes out now, ahead of everything waiting.
            if (m_stack.GetCount() > 0)
                SendNextCommand();
        }
    } else if (m_state.connected) {
        if (m_stack.GetCount() > 0) {
            SendNextCommand();
        } else {
            pushIdleBatch();
            if (afterIdleBatch)
                afterIdleBatch();
        }
    }
    runProgressAnimation();
}

bool ExchangeEngine::readReply() {
    // One pass, never waiting. Bytes beyond the 12th stay in the driver until the purges of
    // the next send.
    for (int i = 0; i < kFrameSize; ++i) {
        const int byte = m_port.ReadByte();
        if (byte < 0 || byte > 0xFF)
            return false;  // no byte: later positions keep old values
        m_state.replyFrame[size_t(i)] = uint8_t(byte);
    }
    return true;
}

void ExchangeEngine::onIncompleteReply() {
    // The only test of the link: a transmit purge fails once the device has gone.
    if (!m_port.PurgeTx()) {
        onLinkLost();
    } else if (m_state.connected) {
        m_controls.setText(ctl::StatusLine, m_texts.text(txt::NoReply));
    }
}

void ExchangeEngine::onLinkLost() {
    m_state.connected = false;
    // Release the device, so that it can be opened again by the next Connect.
    if (m_port.isOpen())
        m_port.ClosePort();
    UpdateConnectCaption();
    m_stack.Clear();
    m_controls.setText(ctl::StatusLine, m_texts.text(txt::NotConnected));
}

// ---------------------------------------------------------------------------------------------
// Replies

void ExchangeEngine::onStatusFlags(const Frame& reply) {
    const uint8_t status = reply[7];
    for (int bit = 0; bit < 8; ++bit)
        m_controls.setChecked(kStatusIndicators[bit], ((status >> bit) & 1) != 0);
}

void ExchangeEngine::onVersion(const Frame& reply) {
    // Bytes 3 to 10, up to the first zero byte.
    QByteArray bytes;
    for (int i = 3; i <= 10 && reply[size_t(i)] != 0; ++i)
        bytes.append(char(reply[size_t(i)]));
    m_state.versionText = machineTextFromCp1252(bytes.constData(), bytes.size());
}

void ExchangeEngine::onEventPointer(const Frame& reply) {
    const int pointer = getLe16(reply, 3);
    m_state.eventPointer = pointer;
    if (m_state.firstPoll) {
        if (pointer > kFirstPollLookback) {
            m_state.nextEventAddress = pointer - kFirstPollLookback;
            m_state.eventFetchAddress = m_state.nextEventAddress;
            m_stack.Push(CMD_GET_EVENT);
            m_state.nextEventAddress += kEventRecordBytes;
        }
        m_state.firstPoll = false;
        return;
    }
    if (m_state.nextEventAddress < pointer) {
        // One record per poll; the address moves on when the fetch is queued, so a lost reply
        // skips that record.
        m_state.eventFetchAddress = m_state.nextEventAddress;
        m_stack.Push(CMD_GET_EVENT);
        m_state.nextEventAddress += kEventRecordBytes;
    } else if (m_state.nextEventAddress > pointer) {
        m_state.nextEventAddress =
            0;  // the log has restarted: resume from its start at the next poll
    }
}

void ExchangeEngine::onCalibration(const Frame& reply) {
    const int value = reply[3];
    if (value < kCalibrationLimit)
        m_controls.setProgress(ctl::CalibrationProgress, value);
}

// ---------------------------------------------------------------------------------------------
// Batches and the progress bar

void ExchangeEngine::pushIdleBatch() {
    // Goes out as: event pointer, status, clock, status, calibration progress.
    m_stack.Push(CMD_GET_CALIBRATION);
    m_stack.Push(CMD_GET_STATUS);
    m_stack.Push(CMD_GET_CLOCK);
    m_stack.Push(CMD_GET_STATUS);
    m_stack.Push(CMD_GET_EVENT_POINTER);
}

void ExchangeEngine::QueueConnectBatch() {
    m_stack.Clear();
    resetMonitor();
    m_state.getAllAddress = 0;
    m_state.completeReplies = 0;
    m_state.incompleteReplies = 0;
    m_state.eventPointer = -1;

    // Pushed in reverse: the machine receives the status polls first and the event pointer
    // polls last.
    for (int i = 0; i < kEventPointerPollsAtConnect; ++i)
        m_stack.Push(CMD_GET_EVENT_POINTER);
    m_stack.Push(CMD_GET_VERSION);
    m_stack.Push(CMD_GET_TIMERS);
    m_stack.Push(CMD_GET_NAME_2);
    m_stack.Push(CMD_GET_NAME_1);
    m_stack.Push(CMD_GET_SETTINGS);
    m_stack.Push(CMD_GET_SERVICE);
    if (m_controls.isChecked(ctl::Calibrate)) {
        for (int i = 0; i < kCalibrationStartsAtConnect; ++i)
            m_stack.Push(CMD_START_CALIBRATION);
    }
    for (int i = 0; i < 4; ++i)
        m_stack.Push(CMD_GET_STATUS);
}

void ExchangeEngine::resetMonitor() {
    m_state.firstPoll = true;
    m_state.nextEventAddress = 0;
    m_state.eventFetchAddress = 0;
}

void ExchangeEngine::startMonitorAt(int address) {
    m_state.firstPoll = false;
    m_state.nextEventAddress = address;
    m_state.eventFetchAddress = address;
}

void ExchangeEngine::runProgressAnimation() {
    // Write first, then read, on the same bar: the bar measures time, not exchanges.
    advanceBusyBar(m_state.writeBusy);
    advanceBusyBar(m_state.readBusy);
}

void ExchangeEngine::advanceBusyBar(bool& busy) {
    if (!busy)
        return;
    const int position = m_controls.progress(ctl::TransferProgress);
    if (position < kProgressFull) {
        m_controls.setProgress(ctl::TransferProgress, position + kProgressStep);
    } else {
        m_controls.setProgress(ctl::TransferProgress, 0);
        busy = false;
    }
}

// ---------------------------------------------------------------------------------------------
// The Connect button

void ExchangeEngine::UpdateConnectCaption() {
    m_controls.setText(ctl::ConnectButton,
                       m_texts.text(m_state.connected ? txt::Close : txt::Connect));
}

void ExchangeEngine::disconnect() {
    m_state.connected = false;
    m_port.ClosePort();
}

void ExchangeEngine::OnConnect(const QString& deviceName) {
    if (m_state.connected) {
        if (!m_controls.confirm(m_texts.text(txt::ConfirmClose)))
            return;
        // The queue keeps its codes; a reply still awaited is read at its tick and finds the
        // port gone.
        m_state.connected = false;
        if (m_port.isOpen())
            m_port.ClosePort();
        m_controls.setText(ctl::StatusLine, m_texts.text(txt::LinkStopped));
        UpdateConnectCaption();
        return;
    }

    // Queued before the port opens; a failed attempt leaves it for the next Connect to clear.
    QueueConnectBatch();
    m_controls.setProgress(ctl::CalibrationProgress, 0);

    QString reason;
    bool opened = false;
    if (deviceName.isEmpty()) {
        // The port number maps to no device: nothing to open.
        reason = m_texts.text(txt::PortNumberUnassigned);
    } else {
        opened = m_port.OpenPort(deviceName);
        if (!opened)
            reason = m_port.lastError();
    }
    if (!opened) {
        QString message = m_texts.text(txt::OpenFailed);
        if (!reason.isEmpty())
            message += "\n" + reason;
        if (const QString hint = openFailureHint ? openFailureHint(deviceName) : QString();
            !hint.isEmpty())
            message += "\n" + hint;
        m_controls.showWarning(message);
        return;
    }

    if (!m_port.ConfigurePort()) {
        m_state.connected = false;
        // Free the device again, so that the next Connect can open it.
        m_port.ClosePort();
        UpdateConnectCaption();
        m_controls.showWarning(m_texts.text(txt::ConfigFailed));
        return;
    }

    m_state.connected = true;
    UpdateConnectCaption();
}

}  // namespace kelo
