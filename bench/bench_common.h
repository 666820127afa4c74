#pragma once

// Measuring helpers shared by the benchmark's subcommands: process clocks and memory read from
// the kernel, order statistics, and the figure lines that scripts/bench.sh collects.

#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelo::bench {

// Milliseconds from the kernel's record of this process's start (/proc/self/stat starttime,
// taken at fork; resolution one clock tick, 10 ms) to now.
double msSinceProcessStart();
// Monotonic time in milliseconds with sub-millisecond digits.
double nowMs();

// CPU time (user + system, all threads) of this process so far, in milliseconds.
double cpuMs();
// A "Vm..." entry of /proc/self/status in kB (VmRSS, VmHWM), or -1.
long statusKb(const char* key);
// Voluntary context switches of the main thread so far: how often it slept and was woken
// (voluntary_ctxt_switches of /proc/self/status, which describes the main thread).
long mainThreadWakeUps();
// Bytes of the C heap in use (small blocks and mapped large blocks), from mallinfo2.
size_t heapInUse();

struct Stats {
    size_t n = 0;
    double min = 0, median = 0, p99 = 0, max = 0, mean = 0;
};
// Order statistics; the percentile is the nearest-rank one.
Stats statsOf(std::vector<double> values);

// One figure for the summary table: "FIGURE <key> <value> <unit>" on stdout, flushed.
void figure(const std::string& key, double value, const std::string& unit);
// A free-text note that the script passes through: "NOTE <text>".
void note(const std::string& text);

// A profile of our own: XDG_CONFIG_HOME points into a temporary folder, so the window never
// reads or writes the user's profile. With `device`, port number 1 opens it.
class PrivateProfile {
public:
    explicit PrivateProfile(const QString& device = {});
    QString iniPath() const;

private:
    QTemporaryDir m_dir;
};

}  // namespace kelo::bench
