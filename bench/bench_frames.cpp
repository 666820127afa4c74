// Exchange timing as the machine sees it: the intervals between the frames in the
// simulator's frame log ("t_ms code hexbytes", t_ms on the monotonic clock).

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/bench_common.h"
#include "bench/bench_main.h"

namespace kelo::bench {

namespace {

struct LoggedFrame {
    double tMs;
    int code;
};

std::vector<LoggedFrame> readLog(const std::string& path) {
    std::vector<LoggedFrame> frames;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        LoggedFrame f{};
        if (fields >> f.tMs >> f.code)
            frames.push_back(f);
    }
    return frames;
}

void report(const std::string& name, const std::vector<double>& intervals) {
    const Stats s = statsOf(intervals);
    figure(name + ".intervals", double(s.n), "intervals");
    figure(name + ".median", s.median, "ms");
    figure(name + ".p99", s.p99, "ms");
    figure(name + ".min", s.min, "ms");
    figure(name + ".max", s.max, "ms");
}

}  // namespace

// --code C: the intervals between consecutive frames that both carry code C (a Get All
// download sends nothing else). --idle: from the first calibration poll on, the intervals
// inside idle batches; the gap from a batch's last frame (calibration poll, 23) to the next
// batch's first (event pointer poll, 17) is four ticks by design and reported apart.
int runFrames(const Options& options) {
    if (options.words.empty()) {
        std::fprintf(stderr, "usage: kelo-bench frames FRAME_LOG [--code C | --idle] [--name N]\n");
        return 2;
    }
    const std::vector<LoggedFrame> frames = readLog(options.words.front());
    const std::string name = options.value("name", "frames");
    std::vector<double> intervals;
    std::vector<double> refillGaps;
    if (options.has("code")) {
        const int code = options.intValue("code", 0);
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i].code == code && frames[i - 1].code == code)
                intervals.push_back(frames[i].tMs - frames[i - 1].tMs);
    } else {
        size_t first = 0;
        while (first < frames.size() && frames[first].code != 23)
            ++first;
        for (size_t i = first + 1; i < frames.size(); ++i) {
            const double gap = frames[i].tMs - frames[i - 1].tMs;
            if (frames[i - 1].code == 23 && frames[i].code == 17)
                refillGaps.push_back(gap);
            else
                intervals.push_back(gap);
        }
    }
    if (intervals.empty()) {
        std::fprintf(stderr, "no intervals found in %s\n", options.words.front().c_str());
        return 1;
    }
    report(name, intervals);
    if (!refillGaps.empty())
        figure(name + ".refill_gap_median", statsOf(refillGaps).median, "ms");
    return 0;
}

}  // namespace kelo::bench
