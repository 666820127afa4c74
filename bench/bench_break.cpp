// The break before each frame, timed in process: the engine with the platform's millisecond
// clock sends frames to a port that stamps SetBreak and ClearBreak with the steady clock.

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_controls.h"
#include "bench/bench_main.h"
#include "link/millis_clock.h"
#include "link/msg_stack.h"
#include "link/serial_port.h"
#include "protocol/exchange_engine.h"
#include "texts/text_table.h"

namespace kelo::bench {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Always open, takes every byte, and notes when the break was set and cleared.
class RecordingPort final : public ISerialPort {
public:
    bool OpenPort(const QString&) override { return true; }
    bool ConfigurePort() override { return true; }
    void ClosePort() override {}
    bool isOpen() const override { return true; }
    int ReadByte() override { return kNoByte; }
    bool WriteByte(int) override { return true; }
    bool PurgeTx() override { return true; }
    bool PurgeRx() override { return true; }
    void SetBreak() override { breakSet.push_back(std::chrono::steady_clock::now()); }
    void ClearBreak() override { breakCleared.push_back(std::chrono::steady_clock::now()); }

    std::vector<SteadyTime> breakSet;
    std::vector<SteadyTime> breakCleared;
};

}  // namespace

int runBreak(const Options& options) {
    const int frames = options.intValue("frames", 500);
    RecordingPort port;
    MsgStack stack;
    SteadyMillisClock clock;
    BenchControls controls;
    TextTable texts(QStringLiteral("/nonexistent/texts.txt"));
    ExchangeEngine engine(port, stack, clock, controls, texts);
    engine.stateForTesting().connected = true;

    // Frames go out at random moments against the millisecond grid, as the ticks of a real
    // window do.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pauseUs(200, 3000);
    for (int i = 0; i < frames; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        stack.Push(CMD_GET_STATUS);
        engine.SendNextCommand();
    }

    std::vector<double> lengths;
    for (size_t i = 0; i < port.breakSet.size() && i < port.breakCleared.size(); ++i)
        lengths.push_back(
            std::chrono::duration<double, std::milli>(port.breakCleared[i] - port.breakSet[i])
                .count());
    int shortOnes = 0;
    for (double ms : lengths)
        shortOnes += ms < double(ExchangeEngine::kBreakMs);
    const Stats s = statsOf(lengths);
    figure("break.frames", double(s.n), "frames");
    figure("break.min", s.min, "ms");
    figure("break.median", s.median, "ms");
    figure("break.p99", s.p99, "ms");
    figure("break.max", s.max, "ms");
    figure("break.under_6ms", shortOnes, "frames");
    return s.n == size_t(frames) ? 0 : 1;
}

}  // namespace kelo::bench
