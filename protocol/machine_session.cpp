#include "protocol/machine_session.h"

#include "protocol/command_table.h"

namespace kelo {

MachineSession::MachineSession(ISerialPort& port, IMillisClock& millis, IControlAccess& controls,
                               TextTable& texts, WallClock now)
    : m_settings(controls, texts),
      m_clock(controls, texts, std::move(now)),
      m_engine(port, m_stack, millis, controls, texts),
      m_events(m_engine, controls, texts) {
    m_engine.setCommands(machineCommands(m_engine, m_settings, m_clock, m_events));
    m_engine.afterIdleBatch = [this] { m_clock.RefreshClockText(); };
}

}  // namespace kelo
