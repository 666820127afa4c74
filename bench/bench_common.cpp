/*
 * Reads process timing, CPU time and memory from the kernel and the C allocator, reduces timing
 * samples to order statistics, and prints results as flushed FIGURE and NOTE lines on stdout. The
 * readers are independent and can be called in any order. PrivateProfile must be made before any
 * QSettings or QApplication, since it redirects XDG_CONFIG_HOME and seeds an ini file there.
 */
#include "bench/bench_common.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include "kelo_version.h"

namespace kelo::bench {

namespace {

double clockMs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

double msSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: fields are counted after the last ')'.
    const size_t close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Skips the ")" and the blank after it, so the first extracted field is field 3.
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    // Field 3 (state) is the first after the name; starttime is field 22.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks))
        return -1;
    // starttime counts clock ticks since boot, on the clock that CLOCK_BOOTTIME reads.
    const double startMs = double(startTicks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    return clockMs(CLOCK_BOOTTIME) - startMs;
}

double nowMs() {
    return clockMs(CLOCK_MONOTONIC);
}

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& tv) { return double(tv.tv_sec) * 1000.0 + tv.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t keyLength = std::strlen(key);
    while (std::getline(in, line)) {
        // Requiring ':' right after the key stops a key from matching a longer name that starts
        // with it; atol skips the blanks and stops at " kB".
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength &&
            line[keyLength] == ':')
            return std::atol(line.c_str() + keyLength + 1);
    }
    return -1;
}

long mainThreadWakeUps() {
    return statusKb("voluntary_ctxt_switches");
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Takes the vector by value, so sorting leaves the caller's data untouched; an empty input gives n
// = 0 and all figures 0.
Stats statsOf(std::vector<double> values) {
    Stats s;
    s.n = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const size_t mid = values.size() / 2;
    // With 4 values the median is the mean of indexes 1 and 2; with 5 it is index 2.
    s.median = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    // Nearest rank: 150 values give rank ceil(148.5) = 149, index 148; 10 values give rank 10, the
    // maximum.
    const size_t rank = size_t(std::ceil(0.99 * double(values.size())));
    s.p99 = values[std::max<size_t>(rank, 1) - 1];
    double sum = 0;
    for (double v : values)
        sum += v;
    s.mean = sum / double(values.size());
    return s;
}

void figure(const std::string& key, double value, const std::string& unit) {
    std::printf("FIGURE %s %.6g %s\n", key.c_str(), value, unit.c_str());
    std::fflush(stdout);
}

void note(const std::string& text) {
    std::printf("NOTE %s\n", text.c_str());
    std::fflush(stdout);
}

PrivateProfile::PrivateProfile(const QString& device) {
    // Before any QSettings is made: Qt takes the configuration folder once per process.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    QDir(m_dir.path()).mkpath(QString::fromLatin1(kOrganisationName));
    // The ini sits where QSettings looks for this organisation and application under the
    // redirected folder; if it cannot be opened, only the empty folder remains.
    QFile ini(iniPath());
    if (!ini.open(QIODevice::WriteOnly))
        return;
    // Keys with blanks are written in QSettings' escaped form, %20 for each blank.
    ini.write("[Kelo%20Config]\nComm%20Port=1\n");
    if (!device.isEmpty())
        ini.write("Port%201=" + QFile::encodeName(device) + "\n");
}

QString PrivateProfile::iniPath() const {
    return QStringLiteral("%1/%2/%3.ini")
        .arg(m_dir.path(), QLatin1String(kOrganisationName), QLatin1String(kApplicationName));
}

}  // namespace kelo::bench
