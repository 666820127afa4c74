#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/framer.h"
#include "sim/machine.h"
#include "sim/options.h"
#include "sim/pty_line.h"

namespace kelo::sim {

// Sets the machine up from the command line: clock, identity, seeded event log. Returns false
// with a message when the seed file cannot be used.
bool prepareMachine(const Options& options, Machine& machine, int64_t nowMs, std::string& error);

// The simulator's main loop on a pseudo-terminal.
class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Runs until a SIGTERM or SIGINT arrives through signalFd (the read end of a pipe that
    // carries signal numbers as single bytes). Returns the process exit code.
    int run(int signalFd);

private:
    struct Pending {
        int64_t dueUs;
        Transmission transmission;
    };

    bool bringLineUp();
    void hangUp();
    void hangUpWhenRead(int64_t nowUs);
    void readLine(int64_t nowUs);
    void answer(const Frame& frame, int64_t nowUs);
    void sendDue(int64_t nowUs);
    void logLiveEvent(int64_t nowUs);
    void loadStateIn(bool atStart);
    void writeStateOut();
    int pollTimeoutMs(int64_t nowUs) const;
    void say(const std::string& message) const;

    Options m_options;
    Machine m_machine;
    FaultPlayer m_faults;
    FrameAssembler m_framer;
    PtyLine m_line;
    EventGenerator m_generator;
    std::vector<Pending> m_pending;
    uint64_t m_framesSinceLineUp = 0;
    uint64_t m_stateInApplied = 0;
    uint64_t m_savedRevision = UINT64_MAX;
    bool m_savedLineUp = false;
    int64_t m_nextEventUs = -1;
    int64_t m_replugUs = -1;
    bool m_hangupScheduled = false;  // frames after the last one before a hang-up are ignored
    int64_t m_hangupCheckUs = -1;    // a hang-up waits for the client to read the last reply
    int64_t m_hangupLatestUs = -1;
    int64_t m_masterQuietUntilUs = 0;
    int64_t m_txFreeUs = 0;  // paced line: when the last byte queued so far has gone out
    FILE* m_frameLog = nullptr;
    bool m_warnedEcho = false;
};

int64_t monotonicUs();
int64_t wallMs();

}  // namespace kelo::sim
