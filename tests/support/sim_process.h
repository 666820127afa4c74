#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace kelo::test {

// Runs kelo-machine-sim on a pseudo-terminal for an end-to-end test: a temporary folder holds
// the link, the state files and the frame log. Stopped (SIGTERM) by the destructor.
class SimProcess {
public:
    // `args` are extra command-line options; the link path is appended.
    explicit SimProcess(std::vector<std::string> args = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return pid_ > 0 && !link_.empty(); }
    const std::string& linkPath() const { return link_; }
    const std::string& dir() const { return dir_; }

    // The state-out file as key=value pairs.
    std::map<std::string, std::string> state() const;
    // Applies key=value lines through the state-in file and waits until the simulator has.
    bool applyState(const std::string& lines);
    // Frames received so far, from the frame log: time in ms and the 12 bytes.
    struct LoggedFrame {
        double tMs;
        int code;
        std::string hex;
    };
    std::vector<LoggedFrame> frames() const;

    // Waits until the state file reports the line up (true) or down (false).
    bool waitForLine(bool up, int timeoutMs = 5000) const;
    // What the simulator wrote on stderr, when started with --verbose (then kept in a file).
    std::string log() const;
    pid_t pid() const { return pid_; }

    void kill(int signal);  // e.g. SIGKILL to pull the plug
    void stop();

private:
    pid_t pid_ = -1;
    std::string dir_;
    std::string link_;
    int appliedCount_ = 0;
};

}  // namespace kelo::test
