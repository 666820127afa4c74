// kelo-bench: start-up, idle load, exchange timing, break length, text table and Get All
// figures of KELO Configuration. scripts/bench.sh runs every part and prints the table.
//
//   kelo-bench startup [--name N]                  the window from process start to shown
//   kelo-bench idle --device LINK [--minutes M]    connected and idle: CPU and memory
//   kelo-bench getall --device LINK                a full Get All download
//   kelo-bench eventlist [--records N]             the window's event list taking a full log
//   kelo-bench break [--frames N]                  the break before each frame, in process
//   kelo-bench texts [--layout worst|dense]        the text table at scale
//   kelo-bench make-texts DIR [--layout L]         writes that texts.txt into DIR
//   kelo-bench frames LOG [--code C | --idle]      send-to-send intervals of a frame log
//
// Results are printed as "FIGURE key value unit" lines. The window parts run the real
// program with a profile of their own (XDG_CONFIG_HOME in a temporary folder).

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_common.h"
#include "bench/bench_main.h"
#include "kelo_version.h"

namespace kelo::bench {

std::string Options::value(const std::string& key, const std::string& fallback) const {
    const auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

int Options::intValue(const std::string& key, int fallback) const {
    return has(key) ? std::atoi(value(key).c_str()) : fallback;
}

double Options::doubleValue(const std::string& key, double fallback) const {
    return has(key) ? std::atof(value(key).c_str()) : fallback;
}

}  // namespace kelo::bench

namespace {

kelo::bench::Options parseOptions(int argc, char* argv[]) {
    kelo::bench::Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            const std::string key = arg.substr(2);
            // A flag without a value is followed by another option or nothing.
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                options.values[key] = argv[++i];
            else
                options.values[key] = "1";
        } else {
            options.words.push_back(arg);
        }
    }
    return options;
}

int usage() {
    std::fprintf(stderr,
                 "usage: kelo-bench startup|idle|getall|break|texts|make-texts|frames "
                 "[options]\n(see the head of bench/bench_main.cpp)\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace kelo::bench;
    const double startToMain = msSinceProcessStart();
    const double mainAt = nowMs();
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const Options options = parseOptions(argc, argv);

    // The parts without widgets.
    if (command == "frames")
        return runFrames(options);
    if (command == "make-texts")
        return runMakeTexts(options);
    if (command == "break")
        return runBreak(options);

    if (command != "startup" && command != "idle" && command != "getall" && command != "texts" &&
        command != "eventlist")
        return usage();
    if ((command == "idle" || command == "getall") && !options.has("device")) {
        std::fprintf(stderr, "%s needs --device LINK_PATH (the simulator's link)\n",
                     command.c_str());
        return 2;
    }
    // Before QApplication: Qt takes the configuration folder once.
    const PrivateProfile profile(QString::fromStdString(options.value("device")));

    // Without a display the window parts run on Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication qtApp(qtArgc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(kelo::kOrganisationName));
    QApplication::setApplicationName(QString::fromLatin1(kelo::kApplicationName));

    if (command == "startup")
        return runStartup(options, mainAt, startToMain);
    if (command == "idle")
        return runIdle(options);
    if (command == "getall")
        return runGetAll(options);
    if (command == "eventlist")
        return runEventList(options);
    return runTexts(options);
}
