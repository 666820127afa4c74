// The real kelo-machine-sim program on a pseudo-terminal, driven the way a client drives it:
// open the symlink raw, write a frame, read the reply.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Runs the built simulator as a child process and drives it the way a client would. SimProcess
// starts it with fork and execv, reads its stdout lines through a pipe, and reaps it with a
// bounded wait. Port opens the symlinked pseudo-terminal that the program prints once it is ready,
// in raw, non-blocking mode, and polls for replies against deadlines on the monotonic clock from
// nowMs. Each SimBinary test gets a fresh temporary directory; startSim appends the "port" path as
// the last argument and waits for the program to print it before any Port opens it. The tests
// cover replies, pacing, state and log files, hang-up and replug, faults and exit codes.
int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Same zero padding as the machine tests: every command is a full 12-byte frame.
Bytes frame(std::initializer_list<int> bytes) {
    Bytes out(12, 0);
    size_t i = 0;
    for (const int b : bytes) {
        out[i++] = uint8_t(b);
    }
    return out;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat does not follow the link, so a symlink whose target is gone still counts as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The simulator as a child process; its stdout is a pipe we read lines from.
class SimProcess {
public:
    // Sends SIGTERM and reaps the child, so no simulator outlives its test.
    ~SimProcess() { stop(); }

    // The child points its stdout at the pipe's write end and closes both original ends before
    // execv. If execv fails, _exit(127) ends the child, and wait() later reports 127.
    bool start(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv{const_cast<char*>(KELO_SIM_PATH)};
            for (const auto& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(KELO_SIM_PATH, argv.data());
            _exit(127);
        }
        // The parent closes its write end, so read() returns 0 once the child's stdout closes, and
        // readLine ends early.
        close(out[1]);
        m_stdout = out[0];
        return m_pid > 0;
    }

    // The next stdout line, or "" when none comes in time (or the program ended).
    std::string readLine(int timeoutMs = 5000) {
        // One deadline covers the whole call, however many chunks arrive.
        const int64_t end = nowMs() + timeoutMs;
        for (;;) {
            // Lines already in the buffer are handed out first, one per call, even when several
            // came in one chunk.
            if (const auto nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            pollfd p{m_stdout, POLLIN, 0};
            const int64_t left = end - nowMs();
            if (left <= 0 || poll(&p, 1, int(left)) <= 0) {
                return "";
            }
            char chunk[256];
            const ssize_t n = read(m_stdout, chunk, sizeof chunk);
            // A return of 0 means the child closed its stdout, for example by exiting.
            if (n <= 0) {
                return "";
            }
            m_buffer.append(chunk, size_t(n));
        }
    }

    void signal(int number) const { kill(m_pid, number); }

    // Exit code after SIGTERM (or by itself); -1 if it did not end within 5 s.
    int stop(int number = SIGTERM) {
        // After the child has been reaped, the stored status is returned, so stop() after wait()
        // sends no signal.
        if (m_pid <= 0) {
            return m_status;
        }
        kill(m_pid, number);
        return wait();
    }

    // Polls every 10 ms, 500 times, about 5 s. A child that ends by a signal reports 128 plus the
    // signal number, for example 143 after an unhandled SIGTERM. If the child is still running
    // after that, it is killed and reaped, and -1 is returned.
    int wait() {
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                close(m_stdout);
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_status;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        close(m_stdout);
        return m_status = -1;
    }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_status = -1;
    std::string m_buffer;
};

// A client's end: the symlinked terminal opened raw.
class Port {
public:
    // O_NONBLOCK keeps open and read from blocking; waiting is done with poll. cfmakeraw turns off
    // echo, line editing and CR/NL translation, so reply bytes such as 0x0D arrive unchanged.
    explicit Port(const std::string& path) {
        m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio{};
        if (m_fd >= 0 && tcgetattr(m_fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~Port() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool isOpen() const { return m_fd >= 0; }
    // With ECHO on, bytes arriving at this end are sent back to the simulator, so it would get its
    // own reply as input.
    void setEcho(bool on) {
        termios tio{};
        tcgetattr(m_fd, &tio);
        tio.c_lflag = on ? (tio.c_lflag | ECHO) : (tio.c_lflag & ~tcflag_t(ECHO));
        tcsetattr(m_fd, TCSANOW, &tio);
    }

    // Counts as sent only when the whole frame goes out in one call.
    bool write(const Bytes& bytes) {
        return ::write(m_fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    // Reads until `want` bytes arrived or the time is up.
    Bytes read(size_t want, int timeoutMs) {
        Bytes got;
        const int64_t end = nowMs() + timeoutMs;
        while (got.size() < want) {
            pollfd p{m_fd, POLLIN, 0};
            const int64_t left = std::max<int64_t>(0, end - nowMs());
            // A poll result without POLLIN, such as POLLHUP alone, also ends the read.
            if (poll(&p, 1, int(left)) <= 0 || (p.revents & POLLIN) == 0) {
                break;
            }
            uint8_t chunk[64];
            const ssize_t n = ::read(m_fd, chunk, std::min(sizeof chunk, want - got.size()));
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }
    Bytes exchange(const Bytes& command, int timeoutMs = 1000) {
        // Input left over from earlier, such as a late or partial reply, is discarded first, so
        // the read sees only the answer to this command.
        tcflush(m_fd, TCIFLUSH);
        if (!write(command)) {
            return {};
        }
        return read(12, timeoutMs);
    }
    // True once the far end has hung up.
    bool hungUp(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            return false;
        }
        uint8_t byte;
        return (p.revents & (POLLHUP | POLLERR)) != 0 || ::read(m_fd, &byte, 1) <= 0;
    }

private:
    int m_fd = -1;
};

class SimBinary : public ::testing::Test {
protected:
    std::string path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    // Starts the simulator with `args` on the link "port" and waits for it to be ready.
    void startSim(std::vector<std::string> args) {
        args.push_back(link);
        ASSERT_TRUE(sim.start(args));
        ASSERT_EQ(sim.readLine(), link);
    }
    // dir is declared before link, so it exists when link's initializer calls path().
    QTemporaryDir dir;
    std::string link = path("port");
    SimProcess sim;
};

TEST_F(SimBinary, AnswersOnTheLinkAndRemovesItOnSigterm) {
    startSim({});
    ASSERT_TRUE(exists(link));
    Port port(link);
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.exchange(frame({0, 0, 19})), frame({0, 0, 19, '2', 'v', '0', '5'}));
    EXPECT_EQ(port.exchange(frame({0, 0, 1})), frame({0, 0, 1, 0, 0, 0, 0, 0x87}));
    // SIGTERM must end the program with exit code 0 and take the link away with it.
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_FALSE(exists(link));
}

// A reply leaves a byte every 4.58 ms, as on the 2400-baud line, after the processing delay;
// with --burst all at once.
TEST_F(SimBinary, RepliesComeAtTheLineRateUnlessBurst) {
    struct Case {
        std::vector<std::string> args;
        bool paced;
        // The least time in ms from sending the command to the first reply byte.
        int delayMs;
    };
    const Case cases[] = {
        {{}, true, 5}, {{"--reply-delay-ms", "200"}, true, 200}, {{"--burst"}, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "default" : c.args.front());
        // Each case runs its own process on the same link path; stopping it at the end removes the
        // link before the next case starts.
        SimProcess one;
        auto args = c.args;
        args.push_back(link);
        ASSERT_TRUE(one.start(args));
        ASSERT_EQ(one.readLine(), link);
        Port port(link);
        ASSERT_TRUE(port.isOpen());
        const int64_t sent = nowMs();
        ASSERT_TRUE(port.write(frame({0, 0, 19})));
        Bytes got;
        int64_t first = -1;
        int64_t last = -1;
        while (got.size() < 12) {
            // Asks for one byte so that each arrival gets its own timestamp.
            const Bytes part = port.read(1, 2000);  // one byte, or what is there at once
            if (part.empty())
                break;
            last = nowMs();
            if (first < 0)
                first = last;
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(got, frame({0, 0, 19, '2', 'v', '0', '5'}));
        // One ms of slack, since nowMs truncates to whole milliseconds.
        EXPECT_GE(first - sent, c.delayMs - 1);
        if (c.paced) {
            // 11 byte times (50 ms) from the first byte to the last; a late first byte
            // shortens that, as the others keep to the line's clock.
            EXPECT_GE(last - first, 35);
        } else {
            // In burst mode, the whole reply arrives within 15 ms.
            EXPECT_LT(last - first, 15);
        }
        EXPECT_EQ(one.stop(SIGTERM), 0);
    }
}

TEST_F(SimBinary, APartialFrameIsForgottenAfterSilence) {
    startSim({"--gap-ms", "20"});
    Port port(link);
    // If these five bytes were kept, they would join the first seven of the next frame into 55 AA
    // 07 01 02 00 00 03 ..., a command with code 7, and the reply would be wrong.
    ASSERT_TRUE(port.write(Bytes{0x55, 0xAA, 0x07, 0x01, 0x02}));
    // 80 ms is four times the 20 ms gap.
    std::this_thread::sleep_for(80ms);
    EXPECT_TRUE(port.read(1, 0).empty()) << "no reply to a partial frame";
    ASSERT_TRUE(port.write(frame({0, 0, 3})));
    EXPECT_EQ(port.read(12, 1000), frame({0, 0, 3, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x02}));
    EXPECT_TRUE(port.read(1, 60).empty()) << "exactly one reply";
}

TEST_F(SimBinary, ClientsMayComeAndGo) {
    startSim({});
    for (int i = 0; i < 3; ++i) {
        Port port(link);
        ASSERT_TRUE(port.isOpen());
        // Each port is closed at the end of its iteration, and the simulator must still answer the
        // next open.
        EXPECT_EQ(port.exchange(frame({0, 0, 7})), frame({0, 0, 7, 2, 0, 15, 10})) << i;
    }
}

TEST_F(SimBinary, StateFilesShowWritesAndChangeTheMachine) {
    const std::string in = path("in.txt");
    const std::string out = path("out.txt");
    startSim({"--state-in", in, "--state-out", out});
    Port port(link);
    EXPECT_EQ(port.exchange(frame({0, 0, 8, 5, 150, 30, 20})), frame({0, 0, 8, 5, 150, 30, 20}));
    // The state file follows the write.
    const std::string text = readText(out);
    // The state-out file names the four timer bytes in order. state_in_applied stays 0 until
    // SIGUSR1 makes the program read the state-in file.
    EXPECT_NE(text.find("\naddress=5\nretrig=150\nbackstop=30\nrun=20\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nstate_in_applied=0\n"), std::string::npos) << text;

    std::ofstream(in) << "name=SECOND MACHINE\nstatus=0x05\n";
    sim.signal(SIGUSR1);
    const int64_t end = nowMs() + 3000;
    // Polls the output file for up to 3 s, since the signal is handled asynchronously.
    while (readText(out).find("\nstate_in_applied=1\n") == std::string::npos && nowMs() < end) {
        std::this_thread::sleep_for(10ms);
    }
    // The 14-character name fills the two 8-byte halves as "SECOND M" and "ACHINE", padded with
    // spaces. status=0x05 comes back in byte 7 of the status reply.
    EXPECT_EQ(port.exchange(frame({0, 0, 9})),
              frame({0, 0, 9, 'S', 'E', 'C', 'O', 'N', 'D', ' ', 'M'}));
    EXPECT_EQ(port.exchange(frame({0, 0, 11})),
              frame({0, 0, 11, 'A', 'C', 'H', 'I', 'N', 'E', ' ', ' '}));
    EXPECT_EQ(port.exchange(frame({0, 0, 1})), frame({0, 0, 1, 0, 0, 0, 0, 0x05}));
}

TEST_F(SimBinary, FrameLogHasOneTimedLinePerFrame) {
    const std::string log = path("frames.txt");
    startSim({"--frame-log", log});
    Port port(link);
    port.exchange(frame({0, 0, 17}));
    port.exchange(frame({0, 0, 21, 0x34, 0x12}));
    std::istringstream lines(readText(log));
    std::string line;
    double t1 = 0;
    double t2 = 0;
    int code = 0;
    std::string hex;
    ASSERT_TRUE(std::getline(lines, line));
    // Each line holds a time with a fractional part, the command code in decimal, then the 12
    // command bytes as hex.
    std::istringstream(line) >> t1 >> code >> hex;
    EXPECT_EQ(code, 17);
    EXPECT_EQ(hex, "000011000000000000000000");
    EXPECT_NE(line.find('.'), std::string::npos) << "sub-millisecond digits: " << line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream(line) >> t2 >> code >> hex;
    EXPECT_EQ(code, 21);
    EXPECT_EQ(hex, "000015341200000000000000");
    EXPECT_GT(t2, t1);
    // Exactly one line per frame received; replies are not logged.
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(SimBinary, HangsUpAfterNFramesAndComesBackWhenReplugged) {
    // The program answers frame 2, then hangs up, removes the link and recreates it after 100 ms.
    startSim({"--hangup-after", "2", "--replug-after-ms", "100"});
    {
        Port port(link);
        EXPECT_EQ(port.exchange(frame({0, 0, 17})), frame({0, 0, 17}));
        // Read like the tool does, a good while after the send: the reply is still there.
        ASSERT_TRUE(port.write(frame({0, 0, 17})));
        std::this_thread::sleep_for(240ms);
        // The reply sent before the hang-up can still be read 240 ms later.
        EXPECT_EQ(port.read(12, 0), frame({0, 0, 17})) << "frame 2 is answered";
        EXPECT_TRUE(port.hungUp(1000));
        EXPECT_FALSE(exists(link)) << "an unplugged adapter's device is gone";
        // After the hang-up, this port gets no answer.
        EXPECT_TRUE(port.exchange(frame({0, 0, 17}), 100).empty());
    }
    // The program prints the link again when it is back, just as at startup.
    ASSERT_EQ(sim.readLine(2000), link) << "ready again";
    Port port(link);
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.exchange(frame({0, 0, 19})), frame({0, 0, 19, '2', 'v', '0', '5'}));
}

TEST_F(SimBinary, FaultsShowOnTheLine) {
    startSim({"--delay-ms", "30", "--drop-every", "2", "--short-every", "3"});
    Port port(link);
    const int64_t sent = nowMs();
    // Frame 1 is neither dropped (every 2) nor cut (every 3); it arrives whole, but only after the
    // delay.
    EXPECT_EQ(port.exchange(frame({0, 0, 1})), frame({0, 0, 1, 0, 0, 0, 0, 0x87}));
    EXPECT_GE(nowMs() - sent, 30) << "the reply waits for the delay";
    EXPECT_TRUE(port.exchange(frame({0, 0, 1}), 200).empty()) << "frame 2 dropped";
    const Bytes full = frame({0, 0, 1, 0, 0, 0, 0, 0x87});
    EXPECT_EQ(port.exchange(frame({0, 0, 1}), 200), Bytes(full.begin(), full.begin() + 11))
        << "frame 3 cut to 11 bytes";
}

TEST_F(SimBinary, ATerminalThatEchoesGetsNoRepliesInsteadOfEndlessOnes) {
    const std::string log = path("frames.txt");
    startSim({"--frame-log", log});
    Port port(link);
    port.setEcho(true);
    // With echo on, any reply would come back to the simulator as a command. The test expects no
    // reply at all.
    EXPECT_TRUE(port.exchange(frame({0, 0, 1}), 150).empty());
    port.setEcho(false);
    EXPECT_EQ(port.exchange(frame({0, 0, 1})), frame({0, 0, 1, 0, 0, 0, 0, 0x87}));
    std::istringstream lines(readText(log));
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        ++count;
    }
    // Two logged frames, one for each command this port sent.
    EXPECT_EQ(count, 2) << "no reply came back as a command";
}

TEST_F(SimBinary, LiveEventsMoveThePointer) {
    // New events are appended while the program runs, besides the two seeded ones.
    startSim({"--log-every", "0.05", "--seed-events", "2"});
    Port port(link);
    std::this_thread::sleep_for(200ms);
    const Bytes reply = port.exchange(frame({0, 0, 17}));
    ASSERT_EQ(reply.size(), 12u);
    // The pointer is a 16-bit little-endian value in bytes 3 and 4. It must reach at least 24,
    // which is 12 plus two more 6-byte records.
    EXPECT_GE(reply[3] | reply[4] << 8, 12 + 2 * 6);
}

TEST_F(SimBinary, RefusesToReplaceSomethingThatIsNotASymlink) {
    // A regular file already at the link path must survive.
    std::ofstream(link) << "keep me";
    ASSERT_TRUE(sim.start({link}));
    // Exit code 1, and the program prints no ready line, so the test waits without reading one.
    EXPECT_EQ(sim.wait(), 1);
    EXPECT_EQ(readText(link), "keep me");
}

TEST_F(SimBinary, ABadOptionEndsWithUsage) {
    ASSERT_TRUE(sim.start({"--drop-every", "x", link}));
    // Exit code 2 for an option that cannot be parsed, and no link is created.
    EXPECT_EQ(sim.wait(), 2);
    EXPECT_FALSE(exists(link));
}

TEST_F(SimBinary, AStaleSymlinkIsReplaced) {
    // A dangling symlink; exists() would still report it, because lstat does not follow it.
    ASSERT_EQ(symlink("/dev/pts/nonexistent", link.c_str()), 0);
    startSim({});
    Port port(link);
    ASSERT_TRUE(port.isOpen());
    EXPECT_EQ(port.exchange(frame({0, 0, 1})), frame({0, 0, 1, 0, 0, 0, 0, 0x87}));
}

}  // namespace
