/*
 * Starts the simulator as a child process inside a fresh temporary folder and gives it paths there
 * for its state output, its state input and its frame log, then the caller's options and a link
 * path. The constructor waits up to ten seconds for the child's first stdout line and keeps that
 * line as the link path, so started() needs both a live pid and that line. The queries re-read the
 * files the child writes: state() reads key=value pairs, frames() reads the frame log and log()
 * reads the captured stderr. applyState() writes state.in, sends SIGUSR1, then polls state() for
 * the simulator's applied count. The destructor sends SIGTERM, reaps the child and deletes the
 * folder, so those files can be read only while the object lives.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelo::test {

namespace fs = std::filesystem;

SimProcess::SimProcess(std::vector<std::string> args) {
    // mkdtemp fills in the XXXXXX in place. On failure dir_ stays empty and pid_ stays -1, so
    // started() is false and the destructor deletes nothing.
    char tmpl[] = "/tmp/kelo-sim-XXXXXX";
    if (!mkdtemp(tmpl))
        return;
    dir_ = tmpl;
    const std::string link = dir_ + "/port";
    // The file options come first and the link path goes last, after the caller's options. The
    // path the child prints, not this string, becomes link_.
    std::vector<std::string> all{KELO_SIM_PATH,       "--state-out",      dir_ + "/state.out",
                                 "--state-in",        dir_ + "/state.in", "--frame-log",
                                 dir_ + "/frames.log"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(link);

    // --verbose reports every frame on stderr: into a file the test can read.
    const bool verbose = std::find(args.begin(), args.end(), "--verbose") != args.end();
    const std::string logPath = dir_ + "/stderr.log";

    // The pipe carries the child's stdout back so the parent can read the line that signals
    // readiness. If pipe() fails, no child is started.
    int out[2];
    if (pipe(out) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (verbose) {
            // stderr.log is opened in the child before exec, so it is truncated on every start. If
            // the open fails, stderr stays the inherited one.
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                dup2(log, STDERR_FILENO);
                close(log);
            }
        }
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // If execv fails, the child leaves with 127 through _exit, skipping the exit handlers
        // copied from the parent. The parent then reads end-of-file and link_ stays empty.
        _exit(127);
    }
    // The parent drops its write end so that read() returns 0 once the child closes stdout or
    // dies, ending the wait early instead of at the deadline.
    close(out[1]);
    // Ready when it prints the link path.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // poll() waits 100 ms at a time so the deadline is re-checked. A path that arrives in two
    // chunks is appended twice, and the loop ends once a newline is seen.
    while (std::chrono::steady_clock::now() < deadline && line.find('\n') == std::string::npos) {
        if (poll(&p, 1, 100) > 0) {
            char buf[256];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, size_t(n));
        }
    }
    close(out[0]);
    if (line.find('\n') != std::string::npos)
        link_ = line.substr(0, line.find('\n'));
}

SimProcess::~SimProcess() {
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if the folder cannot be
        // removed.
        fs::remove_all(dir_, ec);
    }
}

void SimProcess::kill(int signal) {
    // The pid_ > 0 guard lets kill() and stop() be called repeatedly. waitpid() reaps the child,
    // and pid_ = -1 makes started() false afterwards.
    if (pid_ > 0) {
        ::kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

void SimProcess::stop() {
    kill(SIGTERM);
}

std::map<std::string, std::string> SimProcess::state() const {
    std::map<std::string, std::string> values;
    // The file is read fresh on each call, and a missing file gives an empty map. A line without
    // '=' is skipped, a repeated key keeps its last value, and "a=b=c" gives key "a" with value
    // "b=c".
    std::ifstream in(dir_ + "/state.out");
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

bool SimProcess::applyState(const std::string& lines) {
    {
        // The inner scope closes the stream, so the text is flushed to disk before the signal is
        // sent.
        std::ofstream out(dir_ + "/state.in", std::ios::trunc);
        out << lines;
    }
    // Each call expects the simulator's state_in_applied count to reach the number of applies made
    // so far. For example, the third call waits for a value of 3 or more.
    const int want = ++appliedCount_;
    ::kill(pid_, SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        auto s = state();
        if (s.count("state_in_applied") && std::atoi(s["state_in_applied"].c_str()) >= want)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool SimProcess::waitForLine(bool up, int timeoutMs) const {
    const std::string want = up ? "up" : "down";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto s = state();
        // Indexing a copy of the map is harmless; a missing "line" key yields "", which matches
        // neither "up" nor "down". State is checked before the deadline, so a timeout of 0 still
        // looks once.
        if (s["line"] == want)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string SimProcess::log() const {
    std::ifstream in(dir_ + "/stderr.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<SimProcess::LoggedFrame> SimProcess::frames() const {
    std::vector<LoggedFrame> result;
    std::ifstream in(dir_ + "/frames.log");
    std::string line;
    // Each line must give a time, a code and a hex string separated by whitespace. Lines that fail
    // to parse are dropped silently.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        LoggedFrame f{};
        if (fields >> f.tMs >> f.code >> f.hex)
            result.push_back(f);
    }
    return result;
}

}  // namespace kelo::test
