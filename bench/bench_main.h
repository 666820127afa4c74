#pragma once

#include <map>
#include <string>
#include <vector>

namespace kelo::bench {

// "--key value" pairs and bare words after the subcommand.
struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> words;

    bool has(const std::string& key) const { return values.count(key) != 0; }
    std::string value(const std::string& key, const std::string& fallback = {}) const;
    int intValue(const std::string& key, int fallback) const;
    double doubleValue(const std::string& key, double fallback) const;
};

// Subcommands. The window ones run inside the QApplication that main() made; `mainAtMs` is
// main()'s entry, on the monotonic clock of nowMs(), and `startToMainMs` the time from the
// kernel's process start to it.
int runStartup(const Options& options, double mainAtMs, double startToMainMs);
int runIdle(const Options& options);
int runGetAll(const Options& options);
int runEventList(const Options& options);
int runBreak(const Options& options);
int runTexts(const Options& options);
int runMakeTexts(const Options& options);
int runFrames(const Options& options);

}  // namespace kelo::bench
