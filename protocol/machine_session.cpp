#include "protocol/machine_session.h"

namespace kelo {

MachineSession::MachineSession(ISerialPort& port, IMillisClock& millis, IControlAccess& controls,
                               TextTable& texts, WallClock now)
    : m_settings(controls, texts),
      m_clock(controls, texts, std::move(now)),
      m_engine(port, m_stack, millis, controls, texts, *this),
      m_events(m_engine, controls, texts) {}

}  // namespace kelo
