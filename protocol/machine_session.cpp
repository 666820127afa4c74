/*
 * Wires the command queue, settings record, clock, engine, event list, write verifier and live
 * display together, so that each tick or button press reaches them in a fixed order. The
 * constructor gives the engine its command table and an idle-batch hook. Each tick notes what the
 * engine is about to read, runs the engine and the event list, then hands the reply, any sent
 * frame and any lost link to the verifier and the live display.
 */
#include "protocol/machine_session.h"

#include "protocol/command_table.h"
#include "protocol/settings_commands.h"

namespace kelo {

MachineSession::MachineSession(ISerialPort& port, IMillisClock& millis, IControlAccess& controls,
                               TextTable& texts, WallClock now)
    : m_settings(controls, texts),
      m_clock(controls, texts, now),
      m_engine(port, m_stack, millis, controls, texts),
      m_events(m_engine, controls, texts),
      m_verifier(controls, texts, std::move(now)),
      m_live(controls, texts) {
    m_engine.setCommands(machineCommands(m_engine, m_settings, m_tableClock, m_events));
    // The clock text is rewritten first, because the live display marks the clock line live only
    // after a rewrite that follows a clock reply.
    m_engine.afterIdleBatch = [this] {
        m_clock.RefreshClockText();
        m_live.onClockTextRefreshed();
    };
}

void MachineSession::OnExchangeTick() {
    // What the tick will read, noted before it runs: the engine keeps only the frame last sent.
    const bool readsReply = m_engine.replyCountdown() == 1;
    const Frame awaited = m_engine.commandFrame();
    const int completeBefore = m_engine.completeReplies();

    m_engine.OnExchangeTick();
    m_events.afterExchangeTick();

    // The reply counts as whole only if the complete count rose during this tick: with 4 before, 5
    // after means whole, and 4 after means an incomplete reply.
    const bool whole = readsReply && m_engine.completeReplies() > completeBefore;
    if (readsReply)
        m_verifier.onReplyRead(awaited, whole, m_engine.replyFrame());
    if (m_engine.replyCountdown() == 2)  // a frame went out in this tick
        m_verifier.onFrameSent(m_engine.commandFrame(), m_stack.GetCount());
    const bool connected = m_engine.isConnected();
    if (!connected && m_wasConnected)
        m_verifier.onLinkEnded();
    m_wasConnected = connected;
    // Byte 2 of a whole reply is passed as its code; 0 leaves the live flags as they are.
    m_live.afterTick(connected, whole ? m_engine.replyFrame()[2] : 0, m_engine.completeReplies(),
                     m_engine.incompleteReplies());
    // Last: a message box runs further ticks inside it.
    m_verifier.showOutcomes();
}

void MachineSession::OnConnect(const QString& deviceName) {
    const bool wasConnected = m_engine.isConnected();
    m_engine.OnConnect(deviceName);
    if (wasConnected && m_engine.isConnected())
        return;  // Close was not confirmed
    // A new link, or none, ends the old one for the verifier and drops any confirmation.
    m_verifier.onLinkEnded();
    m_verifier.clearConfirmation();
    m_wasConnected = m_engine.isConnected();
    m_live.onConnect();
    m_verifier.showOutcomes();
}

bool MachineSession::OnWrite(IControlAccess& controls, const TextTable& texts) {
    // The queue depth before and after Write gives the verifier the span of Write's codes: 0
    // before and 10 after gives onWriteQueued(0, 10).
    const int base = m_stack.GetCount();
    if (!kelo::OnWrite(m_engine, m_settings, controls, texts))
        return false;
    m_verifier.onWriteQueued(base, m_stack.GetCount() - base);
    return true;
}

void MachineSession::OnRead(IControlAccess& controls, const TextTable& texts) {
    m_verifier.clearConfirmation();
    kelo::OnRead(m_engine, controls, texts);
}

}  // namespace kelo
