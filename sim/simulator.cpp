/*
 * Plays the machine on a pseudo-terminal: a poll loop waits on the signal pipe and the terminal
 * master, feeds bytes read to the frame assembler, and answers each complete frame through the
 * machine and the fault player. Replies become Pending entries with due times, sent in one write
 * or byte by byte at the line rate. A reply marked for hang-up closes the line once the client has
 * read it, and a replug delay can bring the line back. The loop also logs live events, reloads
 * state on SIGUSR1 and rewrites the state file on change, with pollTimeoutMs waking it at the
 * earliest deadline.
 */
#include "sim/simulator.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/state_file.h"

namespace kelo::sim {

namespace {

// Sets the service time this far before the clock base: 100 days × 86400 s = 8,640,000 s.
constexpr int64_t kServiceAgeSeconds = 100 * 86400;  // a machine serviced 100 days ago

// A hang-up discards what the client has not read yet. So the line goes down only once the
// last reply has been read (looked at every 10 ms, from 20 ms after it was written, when the
// terminal has surely taken it in), or after 2 s at the latest.
constexpr int64_t kHangupFirstCheckUs = 20000;
constexpr int64_t kHangupCheckEveryUs = 10000;
constexpr int64_t kHangupLatestUs = 2000000;

std::string hexBytes(const uint8_t* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// An empty file gives empty text and true; a file that cannot be opened, or fails mid-read, gives
// false.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

// Replaces the file in one step, so a reader never sees half of it.
bool writeFileAtomically(const std::string& path, const std::string& text) {
    // The temporary sits next to the target, so the rename stays within one directory; a .tmp left
    // behind earlier is truncated and reused.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // The flush makes write errors show in the stream state before the close; on failure no
        // rename happens and the target keeps its old content.
        if (!out) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The machine's reply. With ignoreWrites, a settings, timer or name write is answered as the
// matching read (the values held, under the write's code) and changes nothing.
std::vector<uint8_t> replyTo(Machine& machine, const Frame& frame, bool ignoreWrites) {
    const int code = frame[kCodeByte];
    const bool isWrite =
        code == kSetSettings || code == kSetTimers || code == kSetName1 || code == kSetName2;
    if (!ignoreWrites || !isWrite)
        return machine.handleFrame(frame.data(), wallMs());
    Frame read = frame;
    // Each write code is one above its read, so kSetTimers (8) is asked as kGetTimers (7) and the
    // reply is relabelled 8.
    read[kCodeByte] = uint8_t(code - 1);
    std::vector<uint8_t> reply = machine.handleFrame(read.data(), wallMs());
    reply[kCodeByte] = uint8_t(code);
    return reply;
}

}  // namespace

int64_t monotonicUs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // A monotonic clock, so the simulator's timers do not move when the wall clock is changed.
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t wallMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool prepareMachine(const Options& options, Machine& machine, int64_t nowMs, std::string& error) {
    MachineState& s = machine.editState();
    // Floor division to seconds, also for negative times: 1500 ms gives 1, while -1500 ms gives
    // -((1500 + 999) / 1000) = -2.
    const int64_t now = nowMs >= 0 ? nowMs / 1000 : -((-nowMs + 999) / 1000);
    s.clockBase = options.clock.value_or(now);
    s.clockSetAtMs = nowMs;
    s.clockRunning = !options.frozenClock;
    s.serviceTime = s.clockBase - kServiceAgeSeconds;
    s.calibrationMs = int64_t(std::llround(options.calibrationSeconds * 1000));
    if (options.status) {
        s.status = uint8_t(*options.status);
    }
    if (options.version) {
        s.version = *options.version;
    }
    if (options.name) {
        // At most 16 bytes are copied; a 5-byte name fills the first 5 and the remaining bytes
        // stay blanks.
        s.name.fill(' ');
        std::copy_n(options.name->begin(), std::min<size_t>(16, options.name->size()),
                    s.name.begin());
    }
    seedEvents(machine, options.seedEvents, machine.clockAt(nowMs));
    if (!options.seedFile.empty()) {
        std::string text;
        if (!readFile(options.seedFile, text)) {
            error = "cannot read " + options.seedFile;
            return false;
        }
        std::vector<EventRecord> records;
        if (!parseEventLines(text, records, error)) {
            error = options.seedFile + ": " + error;
            return false;
        }
        for (const auto& record : records) {
            machine.appendEvent(record);
        }
    }
    return true;
}

Simulator::Simulator(Options options)
    : m_options(std::move(options)),
      m_faults(m_options.randomSeed),
      m_framer(int64_t(m_options.gapMs) * 1000) {}

Simulator::~Simulator() {
    if (m_frameLog != nullptr) {
        std::fclose(m_frameLog);
    }
}

void Simulator::say(const std::string& message) const {
    if (m_options.verbose) {
        std::fprintf(stderr, "kelo-machine-sim: %s\n", message.c_str());
    }
}

bool Simulator::bringLineUp() {
    std::string error;
    if (!m_line.open(m_options.linkPath, error)) {
        std::fprintf(stderr, "kelo-machine-sim: %s\n", error.c_str());
        return false;
    }
    // A new connection starts with no partial frame and a frame count of zero, which answer hands
    // to the fault player.
    m_framer.reset();
    m_framesSinceLineUp = 0;
    say("line up on " + m_line.ptsPath());
    // The ready signal for whoever started us: the path to open.
    std::printf("%s\n", m_options.linkPath.c_str());
    // Flushed at once, because stdout to a pipe is buffered and the starter waits for this line;
    // it is printed again on each replug.
    std::fflush(stdout);
    return true;
}

// Drops queued replies and pacing and clears any hang-up in progress, so the next line starts
// fresh; a non-negative replug delay lets the main loop call bringLineUp, with 0 meaning the next
// pass.
void Simulator::hangUp() {
    say("hanging up");
    m_line.close();
    m_pending.clear();
    m_txFreeUs = 0;
    m_framer.reset();
    m_hangupScheduled = false;
    m_hangupCheckUs = -1;
    m_hangupLatestUs = -1;
    if (m_options.replugAfterMs >= 0) {
        m_replugUs = monotonicUs() + int64_t(m_options.replugAfterMs) * 1000;
    }
}

// Called each loop pass. Example: last reply written at t, checks at t+20 ms, then every 10 ms
// while the client still has bytes unread, and hangs up by t+2 s at the latest.
void Simulator::hangUpWhenRead(int64_t nowUs) {
    if (m_hangupCheckUs < 0 || nowUs < m_hangupCheckUs) {
        return;
    }
    if (m_line.unreadByClient() > 0 && nowUs < m_hangupLatestUs) {
        m_hangupCheckUs = nowUs + kHangupCheckEveryUs;
        return;
    }
    hangUp();
}

void Simulator::answer(const Frame& frame, int64_t nowUs) {
    if (m_frameLog != nullptr) {
        // Logged before the hang-up check, so frames ignored while hanging up still appear; the
        // stamp is monotonic milliseconds with three digits of microseconds.
        std::fprintf(m_frameLog, "%lld.%03lld %d %s\n", static_cast<long long>(nowUs / 1000),
                     static_cast<long long>(nowUs % 1000), frame[kCodeByte],
                     hexBytes(frame.data(), frame.size()).c_str());
        std::fflush(m_frameLog);
    }
    if (m_hangupScheduled) {
        say("frame ignored: hanging up");  // the machine is as good as unplugged
        return;
    }
    ++m_framesSinceLineUp;
    auto reply = replyTo(m_machine, frame, m_options.ignoreWrites);
    Transmission tx = m_faults.apply(m_options.faults, m_framesSinceLineUp, std::move(reply));
    say("rx " + hexBytes(frame.data(), frame.size()) + " -> tx " +
        (tx.bytes.empty() ? std::string("(nothing)") : hexBytes(tx.bytes.data(), tx.bytes.size())) +
        (tx.hangupAfter ? " then hang-up" : ""));
    m_hangupScheduled = m_hangupScheduled || tx.hangupAfter;
    const int64_t dueUs = nowUs + int64_t(tx.delayMs) * 1000;
    // Burst replies go out in one write; an empty transmission is still queued so that its delay
    // and hang-up flag take effect.
    if (m_options.burst || tx.bytes.empty()) {
        m_pending.push_back(Pending{dueUs, std::move(tx)});
        return;
    }
    // One byte at a time at the line rate; a reply waits for the one before it to be out.
    int64_t byteUs = std::max(dueUs, m_txFreeUs);
    // Example: a 12-byte reply due at 1000 µs with the line free from 500 µs goes out at 1000,
    // 1000+kByteTimeUs and so on; only the last byte carries the hang-up, and m_txFreeUs ends 12
    // byte times after 1000.
    for (size_t i = 0; i < tx.bytes.size(); ++i, byteUs += kByteTimeUs) {
        const bool last = i + 1 == tx.bytes.size();
        m_pending.push_back(
            Pending{byteUs, Transmission{{tx.bytes[i]}, tx.delayMs, last && tx.hangupAfter}});
    }
    m_txFreeUs = byteUs;
}

void Simulator::readLine(int64_t nowUs) {
    uint8_t buffer[512];
    for (;;) {
        // Reads until read reports nothing more or fails, so one poll wakeup drains the terminal;
        // every frame in the batch is stamped with the same nowUs.
        const ssize_t n = ::read(m_line.masterFd(), buffer, sizeof buffer);
        if (n > 0) {
            for (const Frame& frame : m_framer.feed(buffer, size_t(n), nowUs)) {
                answer(frame, nowUs);
                if (!m_line.isOpen()) {
                    return;
                }
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Not expected while we hold the terminal side open; do not spin on it.
            m_masterQuietUntilUs = nowUs + 50000;
        }
        return;
    }
}

// Called every loop pass; the queue is sorted anew each time because answer can append entries due
// before ones already queued, as when replies carry different delays.
void Simulator::sendDue(int64_t nowUs) {
    // In order of due time; equal times keep the order of the frames.
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const Pending& a, const Pending& b) { return a.dueUs < b.dueUs; });
    while (!m_pending.empty() && m_pending.front().dueUs <= nowUs && m_line.isOpen()) {
        const Transmission tx = std::move(m_pending.front().transmission);
        m_pending.erase(m_pending.begin());
        // While the terminal echoes, due bytes are discarded unsent, yet a hang-up they carry
        // still goes ahead.
        const bool echoes = m_line.echoes();
        if (echoes && !m_warnedEcho) {
            // Answering would answer our own replies, without end.
            std::fprintf(stderr, "kelo-machine-sim: the terminal echoes; not answering\n");
        }
        // Tracks the current state, so the warning prints again if echo is switched off and later
        // back on.
        m_warnedEcho = echoes;
        size_t done = echoes ? tx.bytes.size() : 0;
        while (done < tx.bytes.size()) {
            const ssize_t n =
                ::write(m_line.masterFd(), tx.bytes.data() + done, tx.bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                say("line full: reply cut");
                break;
            }
        }
        if (tx.hangupAfter) {
            m_pending.clear();
            m_hangupCheckUs = nowUs + kHangupFirstCheckUs;
            m_hangupLatestUs = nowUs + kHangupLatestUs;
            return;
        }
    }
}

void Simulator::logLiveEvent(int64_t nowUs) {
    const int64_t everyUs = int64_t(std::llround(m_options.logEverySeconds * 1e6));
    if (everyUs <= 0 || m_nextEventUs < 0 || nowUs < m_nextEventUs) {
        return;
    }
    const EventRecord record = m_generator.next(m_machine.clockAt(wallMs()));
    m_machine.appendEvent(record);
    say("logged event code " + std::to_string(record.code));
    m_nextEventUs += everyUs;
    // Example: every 1 s, due at 5 s, run at 7.3 s: 6 s is already past, so the next is 8.3 s and
    // the gap gets one event.
    if (m_nextEventUs <= nowUs) {
        m_nextEventUs = nowUs + everyUs;  // we fell behind: do not log a burst
    }
}

void Simulator::loadStateIn(bool atStart) {
    if (m_options.stateIn.empty()) {
        return;
    }
    std::string text;
    if (!readFile(m_options.stateIn, text)) {
        // At start an unreadable file is passed over silently; on a later SIGUSR1 it is reported.
        if (!atStart) {
            std::fprintf(stderr, "kelo-machine-sim: cannot read %s\n", m_options.stateIn.c_str());
        }
        return;
    }
    StateActions actions;
    std::string error;
    // On an error applyState leaves machine and faults as they were, and the counter is not
    // raised.
    if (!applyState(text, m_machine, m_options.faults, wallMs(), actions, error)) {
        std::fprintf(stderr, "kelo-machine-sim: %s: %s\n", m_options.stateIn.c_str(),
                     error.c_str());
        return;
    }
    ++m_stateInApplied;
    m_savedRevision = UINT64_MAX;  // the counter changed: save again
    if (actions.releaseExclusive) {
        m_line.releaseExclusive();
    }
    if (actions.hangup && m_line.isOpen()) {
        hangUp();
    }
}

void Simulator::writeStateOut() {
    if (m_options.stateOut.empty()) {
        return;
    }
    if (m_machine.revision() == m_savedRevision && m_line.isOpen() == m_savedLineUp) {
        return;
    }
    LineInfo info{m_line.isOpen(), m_options.linkPath, m_line.ptsPath(), m_stateInApplied};
    if (!writeFileAtomically(m_options.stateOut,
                             formatState(m_machine, m_options.faults, wallMs(), info))) {
        std::fprintf(stderr, "kelo-machine-sim: cannot write %s\n", m_options.stateOut.c_str());
    }
    m_savedRevision = m_machine.revision();
    m_savedLineUp = m_line.isOpen();
}

// Example: a reply due 1500 µs from now and nothing sooner gives 2 ms; a deadline already past
// gives 0, so poll returns at once.
int Simulator::pollTimeoutMs(int64_t nowUs) const {
    int64_t next = nowUs + 1000000;  // wake at least once a second
    for (const auto& pending : m_pending) {
        next = std::min(next, pending.dueUs);
    }
    if (const auto deadline = m_framer.deadline()) {
        next = std::min(next, *deadline);
    }
    if (m_nextEventUs >= 0 && m_options.logEverySeconds > 0) {
        next = std::min(next, m_nextEventUs);
    }
    if (m_replugUs >= 0) {
        next = std::min(next, m_replugUs);
    }
    if (m_hangupCheckUs >= 0) {
        next = std::min(next, m_hangupCheckUs);
    }
    if (m_masterQuietUntilUs > nowUs) {
        next = std::min(next, m_masterQuietUntilUs);
    }
    const int64_t waitUs = std::max<int64_t>(0, next - nowUs);
    return int((waitUs + 999) / 1000);  // round up: never wake just before the moment
}

int Simulator::run(int signalFd) {
    std::string error;
    if (!prepareMachine(m_options, m_machine, wallMs(), error)) {
        std::fprintf(stderr, "kelo-machine-sim: %s\n", error.c_str());
        return 2;
    }
    // After the command line, so a state-in file overrides it; the frame log and then the line
    // follow, so the ready line on stdout comes last.
    loadStateIn(true);
    if (!m_options.frameLog.empty()) {
        m_frameLog = std::fopen(m_options.frameLog.c_str(), "w");
        if (m_frameLog == nullptr) {
            std::fprintf(stderr, "kelo-machine-sim: cannot write %s\n", m_options.frameLog.c_str());
            return 1;
        }
    }
    if (!bringLineUp()) {
        return 1;
    }
    if (m_options.logEverySeconds > 0) {
        m_nextEventUs = monotonicUs() + int64_t(std::llround(m_options.logEverySeconds * 1e6));
    }
    writeStateOut();

    bool stopping = false;
    while (!stopping) {
        int64_t nowUs = monotonicUs();
        // The master is left out (fd -1, which poll skips) while the line is down or quiet after
        // an error.
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {-1, POLLIN, 0}};
        if (m_line.isOpen() && nowUs >= m_masterQuietUntilUs) {
            fds[1].fd = m_line.masterFd();
        }
        const int ready = ::poll(fds, 2, pollTimeoutMs(nowUs));
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "kelo-machine-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        nowUs = monotonicUs();
        // Each byte is one signal: SIGUSR1 reloads the state-in file, any other stops the loop
        // after this pass.
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            uint8_t signals[32];
            const ssize_t n = ::read(signalFd, signals, sizeof signals);
            for (ssize_t i = 0; i < n; ++i) {
                if (signals[i] == SIGUSR1) {
                    loadStateIn(false);
                } else {
                    stopping = true;
                }
            }
        }
        if (ready > 0 && fds[1].fd >= 0 && fds[1].revents != 0) {
            if ((fds[1].revents & POLLIN) != 0) {
                readLine(nowUs);
                writeStateOut();  // before the reply goes out: a client that has the reply
                                  // finds the state file up to date
            } else {
                // Wakeups without POLLIN would repeat at once; polling the terminal pauses for 50
                // ms instead.
                m_masterQuietUntilUs = nowUs + 50000;
            }
        }
        if (const size_t dropped = m_framer.expire(nowUs); dropped > 0) {
            say("partial frame of " + std::to_string(dropped) + " bytes dropped");
        }
        // Due bytes go out before hangUpWhenRead checks whether the client has read them.
        sendDue(nowUs);
        hangUpWhenRead(nowUs);
        logLiveEvent(nowUs);
        if (m_replugUs >= 0 && nowUs >= m_replugUs) {
            m_replugUs = -1;
            if (!bringLineUp()) {
                return 1;
            }
        }
        writeStateOut();
    }
    m_line.close();
    return 0;
}

}  // namespace kelo::sim
