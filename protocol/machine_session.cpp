#include "protocol/machine_session.h"

namespace kelo {

MachineSession::MachineSession(ISerialPort& port, IMillisClock& millis, IControlAccess& controls,
                               TextTable& texts, WallClock now)
    : settings(controls, texts),
      clock(controls, texts, std::move(now)),
      engine(port, stack, millis, controls, texts, *this),
      events(engine, controls, texts) {}

}  // namespace kelo
