// kelo-machine-sim: plays the machine on a pseudo-terminal. See usageText() for the options.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/options.h"
#include "sim/simulator.h"

namespace {

// Self-pipe: onSignal writes to index 1 and the simulator polls index 0; both stay -1 until main
// creates the pipe.
int g_signalPipe[2] = {-1, -1};

void onSignal(int number) {
    // write can change errno while the interrupted code may be reading it, so it is restored on
    // the way out.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kelo::sim;
    Options options;
    std::string error;
    // Exit code 2 for bad options, 0 for help, 1 when the pipe cannot be made.
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "kelo-machine-sim: %s\n\n%s", error.c_str(), usageText().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    // Non-blocking, so on a full pipe the handler drops the byte rather than block; close-on-exec
    // keeps the ends out of child programs.
    if (::pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::perror("kelo-machine-sim: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
        ::sigaction(number, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    Simulator simulator(options);
    return simulator.run(g_signalPipe[0]);
}
