#pragma once

#include <QString>
#include <memory>

namespace kelo {

class ISerialPort;

// The window's serial port: the PC's, and with a `tracePath` its traffic written there (see
// TracedSerialPort). Null, with the message for the user in `error`, when the trace file cannot
// be written.
std::unique_ptr<ISerialPort> makeWindowPort(const QString& tracePath, QString& error);

// The application object: starts the main window and runs it modally. It has no state.
class CKeloConfigurationApp {
public:
    // Runs the main window until it closes, its port made by makeWindowPort; a trace file that
    // cannot be written is reported and the window does not start (started for a trace, the
    // user wants one, not a window that silently records nothing). Returns false: no message
    // loop follows.
    bool InitInstance(const QString& tracePath = {});
};

}  // namespace kelo
