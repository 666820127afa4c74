// The text table at scale: a texts.txt of 50 languages and 2,000 text lines, and the time of
// the operations that scan it: one settings report, applying a language (on controls without
// widgets and on the real window) and decoding the 1,360 records of a full event log.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <random>
#include <vector>

#include "app/kelo_configuration_dlg.h"
#include "bench/bench_common.h"
#include "bench/bench_controls.h"
#include "bench/bench_main.h"
#include "controls/control_ids.h"
#include "link/profile.h"
#include "protocol/event_decoder.h"
#include "protocol/machine_settings.h"
#include "reports/settings_report.h"
#include "texts/text_table.h"

namespace kelo::bench {

namespace {

// Every id that the program looks up or retitles: the texts, the controls, the combo lists
// and our own additions.
std::vector<int> usedKeys() {
    std::vector<int> keys;
    for (int id = 100; id <= 203; ++id)
        keys.push_back(id);
    for (int id :
         {1,    1002, 1003, 1004, 1005, 1007, 1008, 1009, 1010, 1013, 1014, 1015, 1016, 1017,
          1018, 1020, 1021, 1023, 1024, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034,
          1041, 1042, 1045, 1050, 1051, 1052, 1055, 1057, 1058, 1059, 1060, 1061, 1062, 1063,
          1065, 1066, 1067, 1070, 1071, 1072, 1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081,
          1082, 1083, 1084, 1085, 1086, 1087, 1088, 1089, 1090, 1091, 1092, 1093, 1094, 1095,
          1097, 1200, 1201, 2000, 2001, 2002, 2003, 2010, 2020})
        keys.push_back(id);
    return keys;
}

QByteArray textFor(int key, int language) {
    const QByteArray l = QByteArray::number(language).rightJustified(2, '0');
    if (key >= 2000 && key <= 2003)  // two combo items, separated by the byte 0xA4
        return "Item A" + l + "\xA4" + "Item B" + l;
    if (key == 2010)
        return "L" + l + " Get All %1 / %2";
    if (key == 2020)
        return "L" + l + " Report not saved %1: %2";
    if (key == 181)
        return "L" + l + " KELO SETTINGS \\n";
    // About as long as a translated label, with a letter outside ASCII.
    return "L" + l + " t" + QByteArray::number(key) + " caf\xE9 = ";
}

QByteArray textLine(int key, int languages) {
    QByteArray line = QByteArray::number(key) + ";free";
    for (int l = 0; l < languages; ++l)
        line += ';' + textFor(key, l);
    return line + ";\r\n";
}

// Two-character codes: language 0 is English ("09"), the others distinct hex codes.
QByteArray languageCode(int language) {
    int value = language == 0 ? 9 : language + (language >= 9 ? 1 : 0);
    return QByteArray::number(value, 16).toUpper().rightJustified(2, '0');
}

// "dense": keys 100 to 2099 in ascending order, so the used ids are spread through the file
// as in a full translation. "worst": unused lines first and the used ones at the end, so every
// lookup scans nearly the whole file.
QByteArray makeTextsFile(int languages, int lines, const std::string& layout) {
    QByteArray file = "# Benchmark text table\r\nLanguages:";
    for (int l = 0; l < languages; ++l)
        file += "Language " + QByteArray::number(l) + " " + languageCode(l) + ";";
    file += "\r\nNames:";
    for (int l = 0; l < languages; ++l)
        file += "Language " + QByteArray::number(l) + ";";
    file += "\r\n";

    if (layout == "dense") {
        for (int key = 100; key < 100 + lines; ++key)
            file += textLine(key, languages);
        return file;
    }
    const std::vector<int> used = usedKeys();
    // Unused keys that begin with no used id's digits.
    for (int i = 0; i < lines - int(used.size()); ++i)
        file += textLine(5000 + i, languages);
    for (int key : used)
        file += textLine(key, languages);
    return file;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Median of `runs` timings of `work`, in milliseconds.
double medianMs(int runs, const std::function<void(int)>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = nowMs();
        work(i);
        times.push_back(nowMs() - start);
    }
    return statsOf(times).median;
}

// The settings controls as the window starts up.
void setUpSettingsControls(BenchControls& c) {
    auto combo = [&](int id, std::initializer_list<const char*> items, int index) {
        c.clearCombo(id);
        for (const char* item : items)
            c.addComboItem(id, QString::fromLatin1(item));
        c.setComboIndex(id, index);
    };
    combo(ctl::AuxInMode, {"Panic", "SAI"}, 1);
    combo(ctl::AuxOutMode, {"MainsOk", "BackStop"}, 0);
    combo(ctl::MainFaultMode, {"No Mains", "Normal"}, 0);
    combo(ctl::TrigRelayMode, {"Smoke Active", "BackStop"}, 0);
    for (int id : {ctl::VoltageApplied, ctl::MainFaultNormallyClosed, ctl::TrigRelayNormallyClosed,
                   ctl::AuxOutNormallyClosed, ctl::SysOk, ctl::LowOk})
        c.setChecked(id, true);
}

// A full log: 1,360 records of `codes` in turn, one every 2437 s, with random detail bytes.
std::vector<Frame> fullLog(const std::vector<int>& codes) {
    std::mt19937 random(2437);
    std::vector<Frame> frames;
    uint32_t when = 1'600'000'000u;
    for (size_t i = 0; i < 1360; ++i, when += 2437) {
        Frame f{};
        f[2] = CMD_GET_ALL;
        f[3] = uint8_t(when);
        f[4] = uint8_t(when >> 8);
        f[5] = uint8_t(when >> 16);
        f[6] = uint8_t(when >> 24);
        f[7] = uint8_t(codes[i % codes.size()]);
        f[8] = uint8_t(random());
        frames.push_back(f);
    }
    return frames;
}

}  // namespace

int runMakeTexts(const Options& options) {
    if (options.words.empty()) {
        std::fprintf(stderr, "usage: kelo-bench make-texts DIR [--layout dense|worst]\n");
        return 2;
    }
    const QString dir = QString::fromStdString(options.words.front());
    QDir().mkpath(dir);
    const QByteArray bytes =
        makeTextsFile(options.intValue("languages", 50), options.intValue("lines", 2000),
                      options.value("layout", "worst"));
    return writeFile(dir + QStringLiteral("/texts.txt"), bytes) ? 0 : 1;
}

int runTexts(const Options& options) {
    const int languages = options.intValue("languages", 50);
    const int lines = options.intValue("lines", 2000);
    const std::string layout = options.value("layout", "worst");
    const std::string prefix = "texts." + layout + ".";
    const int last = languages - 1;  // the last column: the longest way along each line

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("texts.txt"));
    const QByteArray bytes = makeTextsFile(languages, lines, layout);
    if (!writeFile(path, bytes))
        return 1;
    figure(prefix + "file_size", double(bytes.size()) / 1024.0, "KiB");

    double start = nowMs();
    TextTable table(path, [] { return QStringLiteral("0409"); });
    figure(prefix + "load_languages", nowMs() - start, "ms");
    if (table.languageCount() != languages) {
        std::fprintf(stderr, "the table has %d languages, not %d\n", table.languageCount(),
                     languages);
        return 1;
    }

    // One lookup of an id without a line: the whole file scanned.
    auto lookUpMissing = [&](int) {
        QString text;
        table.getText(99999, text);
    };
    figure(prefix + "full_scan", medianMs(51, lookUpMissing), "ms");

    BenchControls controls;
    auto applyLanguage = [&](int i) { table.applyLanguage(controls, i % 2 ? last - 1 : last); };
    figure(prefix + "apply_language", medianMs(21, applyLanguage), "ms");
    table.applyLanguage(controls, last);
    if (!controls.text(ctl::ConnectButton).startsWith(QStringLiteral("L%1").arg(last))) {
        std::fprintf(stderr, "applying the language did not retitle the controls\n");
        return 1;
    }

    setUpSettingsControls(controls);
    const MachineSettings values;
    QByteArray report;
    auto buildReport = [&](int) {
        report = buildSettingsReport(controls, table, values, QStringLiteral("KELO"));
    };
    figure(prefix + "settings_report", medianMs(21, buildReport), "ms");
    if (!report.contains("L" + QByteArray::number(last) + " t132")) {
        std::fprintf(stderr, "the report does not hold the table's texts:\n%s\n",
                     report.constData());
        return 1;
    }

    // Every listed code in turn; then only input and status changes, the records with the most
    // texts (a detail line of eight flags).
    const std::vector<Frame> mixed = fullLog({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17});
    const std::vector<Frame> changes = fullLog({8, 9});
    int detailLines = 0;
    auto decodeMixed = [&](int) {
        detailLines = 0;
        for (const Frame& f : mixed)
            detailLines += !DecodeEventRecord(f, table).detailLine.isEmpty();
    };
    auto decodeChanges = [&](int) {
        for (const Frame& f : changes)
            DecodeEventRecord(f, table);
    };
    figure(prefix + "decode_1360", medianMs(3, decodeMixed), "ms");
    figure(prefix + "decode_1360_changes", medianMs(3, decodeChanges), "ms");
    const DecodedEvent sample = DecodeEventRecord(changes[0], table);  // code 8: a detail line
    if (!sample.eventLine.contains(QStringLiteral("L%1").arg(last)) ||
        !sample.detailLine.contains(QStringLiteral("L%1").arg(last))) {
        std::fprintf(stderr, "decoding did not use the table: %s / %s\n",
                     qPrintable(sample.eventLine), qPrintable(sample.detailLine));
        return 1;
    }
    note(layout + " layout: " + std::to_string(lines) + " text lines, " +
         std::to_string(languages) + " languages, language " + std::to_string(last) +
         " current; mixed log: " + std::to_string(detailLines) +
         " of 1360 records with a detail line; changes log: all 1360");

    // The same language switch on the real window (not shown): the table's captions, the four
    // option combo boxes, the Connect caption and the layout that follows.
    if (!options.has("no-window")) {
        Profile profile(dir.filePath(QStringLiteral("profile.ini")));
        MainWindowEnvironment env;
        env.texts = &table;
        env.profile = &profile;
        CKeloConfigurationDlg window(std::move(env));
        auto switchLanguage = [&](int i) { window.OnLanguageChanged(i % 2 ? last - 1 : last); };
        figure(prefix + "window_language", medianMs(11, switchLanguage), "ms");
    }
    return 0;
}

}  // namespace kelo::bench
