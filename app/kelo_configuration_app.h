#pragma once

#include <QString>

namespace kelo {

// The application object: starts the main window and runs it modally. It has no state.
class CKeloConfigurationApp {
public:
    // Runs the main window until it closes. With `tracePath`, the serial traffic is written
    // there (see TracedSerialPort); a trace file that cannot be created is reported and the
    // window does not start. Returns false: no message loop follows.
    bool InitInstance(const QString& tracePath = {});
};

}  // namespace kelo
