#pragma once

// Another program next to the test: a forked child that runs a function of the test (another
// instance of the tool, say, or the tool run by an ordinary user), or a program of the system.
// Its stdout comes back through a pipe; closing its stdin asks it to end.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelo::test {

class ChildProcess {
public:
    enum class User { Same, Nobody };

    // Forks; the child runs `body`, which writes to `out` and may read `in` (end of file once
    // the test is done with it), and ends with its result as exit code. With User::Nobody
    // the child gives up root first (supplementary groups included), as an ordinary user who
    // is in no special group runs the tool.
    ChildProcess(const std::function<int(int out, int in)>& body, User user = User::Same) {
        if (!makePipes())
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(out_);
            ::close(in_);
            int code = 120;
            if (user == User::Same || dropRoot())
                code = body(childOut_, childIn_);
            std::fflush(nullptr);
            ::_exit(code);
        }
        closeChildEnds();
    }

    // Runs a program (searched in PATH) with its stdout and stdin on the pipes.
    explicit ChildProcess(std::vector<std::string> argv) {
        if (!makePipes())
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(childOut_, STDOUT_FILENO);
            ::dup2(childIn_, STDIN_FILENO);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        closeChildEnds();
    }

    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of its output, without the line feed; empty after `timeoutMs` or at its
    // end.
    std::string readLine(int timeoutMs = 5000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readMore(int(left.count())))
                return {};
        }
    }

    // Everything it writes until it ends (or `timeoutMs` passed).
    std::string readAll(int timeoutMs = 10000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readMore(int(left.count())))
                break;
        }
        std::string all;
        all.swap(buffer_);
        return all;
    }

    // Ends it: closes its stdin, waits up to 2 s, then SIGKILL. Returns its exit code, or -1
    // when it did not exit by itself.
    int stop() {
        if (pid_ <= 0)
            return exitCode_;
        if (in_ >= 0) {
            ::close(in_);
            in_ = -1;
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        exitCode_ = (done == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
        return exitCode_;
    }

    // Sends `signal` to it (and to it alone).
    void signal(int number) const {
        if (pid_ > 0)
            ::kill(pid_, number);
    }

    // In the child: waits until the test closes `in`.
    static void waitForEnd(int in) {
        char c;
        while (::read(in, &c, 1) > 0) {
        }
    }
    // In the child: writes a whole line to `out`.
    static void say(int out, const std::string& text) {
        const std::string line = text + "\n";
        [[maybe_unused]] const ssize_t n = ::write(out, line.data(), line.size());
    }

private:
    bool makePipes() {
        int out[2];
        int in[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(in, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return false;
        }
        out_ = out[0];
        childOut_ = out[1];
        childIn_ = in[0];
        in_ = in[1];
        return true;
    }

    void closeChildEnds() {
        ::close(childOut_);
        ::close(childIn_);
        childOut_ = childIn_ = -1;
    }

    static bool dropRoot() {
        if (::geteuid() != 0)
            return true;
        const passwd* nobody = ::getpwnam("nobody");
        const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
        const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
        return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
               ::geteuid() == uid;
    }

    bool readMore(int timeoutMs) {
        if (out_ < 0)
            return false;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char chunk[512];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer_.append(chunk, size_t(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;       // the test reads the child's output here
    int in_ = -1;        // the test's end of the child's input
    int childOut_ = -1;  // the child's ends
    int childIn_ = -1;
    int exitCode_ = -1;
    std::string buffer_;
};

}  // namespace kelo::test
