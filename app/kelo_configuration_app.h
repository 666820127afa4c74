#pragma once

namespace kelo {

// The application object: starts the main window and runs it modally. It has no state.
class CKeloConfigurationApp {
public:
    // Runs the main window until it closes. Returns false: no message loop follows.
    bool InitInstance();
};

}  // namespace kelo
