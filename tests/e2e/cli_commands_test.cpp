// kelo-cli against the simulator, one command at a time: what it prints, what the machine then
// holds, and that the frames on the line are the commands the command needs and nothing else,
// each two ticks after the one before.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "protocol/event_list.h"
#include "tests/support/cli_run.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/sim_process.h"
#include "tests/support/sim_records.h"
#include "texts/text_table.h"

namespace kelo::test {
namespace {

// Runs the kelo-cli binary through runCli against a SimProcess simulator, one command per test.
// Each test checks three things: what the CLI prints and its exit code, the simulator's state
// afterwards, and the command codes the simulator logged, in order. codesOf and
// expectTwoTickSpacing read the simulator's frame log, where each frame has a code and a time in
// ms. withPort puts --port and the link path before the command words. The usage tests start no
// simulator and check that bad command lines exit with 2 and write only to stderr.
std::vector<int> codesOf(const SimProcess& sim) {
    std::vector<int> codes;
    for (const auto& f : sim.frames())
        codes.push_back(f.code);
    return codes;
}

// Every frame two ticks (240 ms) after the one before: never sooner, and not a tick later
// either (the median, as a loaded host may hold up a tick now and then).
void expectTwoTickSpacing(const SimProcess& sim) {
    const auto frames = sim.frames();
    std::vector<double> gaps;
    for (size_t i = 1; i < frames.size(); ++i) {
        // Gaps are taken between neighbouring frames, so n frames give n - 1 gaps.
        gaps.push_back(frames[i].tMs - frames[i - 1].tMs);
        // The floor of 225 ms allows 15 ms below the 240 ms of two ticks.
        EXPECT_GE(gaps.back(), 225.0) << "frame " << i;
    }
    // With one frame or none there are no gaps, and nothing more to check.
    if (gaps.empty())
        return;
    std::sort(gaps.begin(), gaps.end());
    // gaps.size() / 2 picks the upper middle for an even count; with 6 gaps it is the fourth
    // smallest.
    EXPECT_LT(gaps[gaps.size() / 2], 300.0);
}

QJsonObject jsonOf(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

QStringList withPort(const SimProcess& sim, QStringList args) {
    // The port option goes ahead of the command, giving for example --port <link> read.
    return QStringList{"--port", QString::fromStdString(sim.linkPath())} + args;
}

// Four records of known content, written for --seed-file.
class SeededLog {
public:
    SeededLog() {
        QFile f(dir.path() + "/seed.txt");
        if (f.open(QIODevice::WriteOnly))
            f.write("1700000000 1\n1700000060 8 69\n1700000120 9 135\n1700000180 2\n");
    }
    std::string path() const { return (dir.path() + "/seed.txt").toStdString(); }

private:
    QTemporaryDir dir;
};

TEST(CliAgainstSim, InfoReportsTheMachineWithTheCommandsItNeeds) {
    // The frozen clock makes clock_utc exact, and four seeded events fix the event pointer.
    SimProcess sim({"--name", "KELO SIM", "--version", "3v10", "--status", "0x85", "--seed-events",
                    "4", "--clock", "1700000000", "--frozen-clock"});
    ASSERT_TRUE(sim.started());
    const CliResult r = runCli(withPort(sim, {"info"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject info = jsonOf(r.out);

    EXPECT_EQ(info["version"].toString(), "3v10");
    EXPECT_EQ(info["name"].toString(), "KELO SIM");
    EXPECT_EQ(info["port"].toString().toStdString(), sim.linkPath());
    // Four records six addresses apart sit at 0, 6, 12 and 18, as the events test shows, so the
    // pointer after them is 24.
    EXPECT_EQ(info["event_pointer"].toInt(), 24);
    // 1700000000 seconds is 2023-11-14T22:13:20Z.
    EXPECT_EQ(info["clock_utc"].toString(), "2023-11-14T22:13:20Z");
    const qint64 pc =
        QDateTime::fromString(info["pc_utc"].toString(), Qt::ISODate).toSecsSinceEpoch();
    // pc_utc comes from the host clock, so only a five-second window can be checked.
    EXPECT_LE(std::abs(pc - QDateTime::currentSecsSinceEpoch()), 5);
    // The offset is the PC time minus the machine clock; with the clock frozen at 1700000000, it
    // is pc - 1700000000.
    EXPECT_EQ(info["clock_offset_s"].toInteger(), pc - 1700000000);
    const qint64 service = std::stoll(sim.state().at("service"));
    // The due date is the stored service time plus 364 days, taken as a UTC date.
    EXPECT_EQ(
        info["service_due"].toString(),
        QDateTime::fromSecsSinceEpoch(service + 364 * 86400, Qt::UTC).date().toString(Qt::ISODate));
    // Status 0x85: bits 0, 2 and 7.
    const QJsonObject status = info["status"].toObject();
    const std::pair<const char*, bool> flags[] = {
        {"BattOk", true},   {"MainsOk", false}, {"Ready", true},    {"Heat", false},
        {"HtError", false}, {"LowOk", false},   {"FluidOk", false}, {"SysOk", true}};
    // Exactly eight flags, with no keys beyond those checked below.
    EXPECT_EQ(status.size(), 8);
    for (const auto& [caption, on] : flags)
        EXPECT_EQ(status[caption].toBool(), on) << caption;

    // Version, status, name halves, service, clock, event pointer: no poll batch, no record.
    EXPECT_EQ(codesOf(sim), (std::vector<int>{19, 1, 9, 11, 13, 15, 17}));
    expectTwoTickSpacing(sim);
}

TEST(CliAgainstSim, ReadGivesTheRecordTheMachineHolds) {
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    // The state is set in the simulator before the run, so read must report these values rather
    // than the defaults.
    ASSERT_TRUE(
        sim.applyState("name=HALL 3\naddress=5\nretrig=150\nbackstop=30\nrun=20\n"
                       "aux_out_mode=1\naux_in_mode=0\nmain_fault_mode=1\n"
                       "trig_relay_mode=1\ncontact=0xB4\noptions=0x05\n"));
    const CliResult r = runCli(withPort(sim, {"read"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Contact 0xB4: AUX OUT N/O, MAIN FAULT N/O and latching, TRIG RELAY non-latching.
    const QJsonObject expected = jsonOf(R"({"name": "HALL 3", "address": 5,
        "timers": {"retrig_s": 150, "backstop_min": 30, "run_s": 20},
        "voltage_applied": false, "power_save": true,
        "trig_relay": {"mode": 1, "mode_name": "BackStop", "normally_closed": true, "latching": false},
        "main_fault": {"mode": 1, "mode_name": "Normal", "normally_closed": false, "latching": true,
                       "fault_suppress": true},
        "aux_out": {"mode": 1, "mode_name": "BackStop", "normally_closed": false, "latching": true},
        "aux_in": {"mode": 0, "mode_name": "Panic"}})");
    // fromJson yields an empty object on a typo in the literal, which would otherwise make the
    // comparison pass or fail for the wrong reason.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(jsonOf(r.out), expected) << r.out.toStdString();
    // Codes 9 and 11, the name halves, come between 3 and 7.
    EXPECT_EQ(codesOf(sim), (std::vector<int>{3, 9, 11, 7}));
    expectTwoTickSpacing(sim);
}

TEST(CliAgainstSim, ReportIsTheSaveAllFileOfTheMachinesRecord) {
    SimProcess sim({"--name", "KELO SIM", "--status", "0xA7"});
    ASSERT_TRUE(sim.started());
    // Every line ends in CRLF, and the name is padded to 16 characters: KELO SIM is 8 characters
    // followed by 8 spaces.
    const QByteArray expected =
        "KELO CONFIGURATION SETTINGS\r\n"
        "***************************\r\n"
        "Machine Name = KELO SIM        \r\n"
        "Machine Address = 2\r\n"
        "Retrig Timer = 0\r\n"
        "BackStop Timer = 15\r\n"
        "Run Timer = 10\r\n"
        "Input Polarity = Voltage Applied\r\n"
        "Power Save = Off\r\n"
        "System Status = System Ok\r\n"
        "Fluid Status = Fluid Ok\r\n"
        "Aux In = SAI\r\n"
        "Fault Suppress = Off\r\n"
        "Aux Out = MainsOk  N/C  Non Latching\r\n"
        "Main Fault = No Mains  N/C  Non Latching\r\n"
        "Trig Relay = Smoke Active  N/C  Non Latching\r\n";
    const CliResult r = runCli(withPort(sim, {"report"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The bytes must match exactly, line endings included.
    EXPECT_EQ(r.out, expected);

    QTemporaryDir dir;
    const QString file = dir.path() + "/report.txt";
    // With --out, the same bytes go to the file instead.
    ASSERT_EQ(runCli(withPort(sim, {"report", "--out", file})).exitCode, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
}

TEST(CliAgainstSim, LatestEventsAsCsvAndJsonThroughTheMonitor) {
    SeededLog seed;
    SimProcess sim({"--seed-file", seed.path()});
    ASSERT_TRUE(sim.started());
    const CliResult csv = runCli(withPort(sim, {"events"}));
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // Records are 6 addresses and 60 s apart; detail bytes 69 and 135 are spelled out as Inputs
    // and Status lines, quoted because they contain commas.
    EXPECT_EQ(csv.out.toStdString(),
              "address,time_utc,time_local,code,event,detail_byte,detail\n"
              "0,2023-11-14T22:13:20Z,2023-11-14T22:13:20Z,1,System Set at,0,\n"
              "6,2023-11-14T22:14:20Z,2023-11-14T22:14:20Z,8,Input Change at,69,\"***Inputs = "
              "smoke off,set on,fire off,aux-in off,test off,Case closed,OS off,PIR on,\"\n"
              "12,2023-11-14T22:15:20Z,2023-11-14T22:15:20Z,9,Status Change at,135,\"***Status = "
              "Bat on,Mains on,Ready on,Temp-err off,Low flu off,No flu off,Sys ok,\"\n"
              "18,2023-11-14T22:16:20Z,2023-11-14T22:16:20Z,2,System Unset at,0,\n");
    // The pointer (24) is read first; then each poll fetches the next record until one finds
    // none left.
    EXPECT_EQ(codesOf(sim), (std::vector<int>{17, 17, 5, 17, 5, 17, 5, 17, 5, 17}));
    expectTwoTickSpacing(sim);

    // The same simulator is used again, and the JSON run must again find all four records.
    const CliResult json = runCli(withPort(sim, {"events", "--format", "json"}));
    ASSERT_EQ(json.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].toObject(), jsonOf(R"({"address": 6, "time_utc": "2023-11-14T22:14:20Z",
                         "time_local": "2023-11-14T22:14:20Z", "code": 8,
                         "event": "Input Change at", "detail_byte": 69,
                         "detail": "***Inputs = smoke off,set on,fire off,aux-in off,test off,Case closed,OS off,PIR on,"})"));
}

TEST(CliAgainstSim, WholeLogAsTheWindowsEventLogFile) {
    // With UTC as the local zone, the log's times do not depend on the host's zone.
    ScopedTimeZone utc{"UTC"};
    SimProcess sim({"--seed-events", "12"});
    ASSERT_TRUE(sim.started());
    const CliResult r = runCli(withPort(sim, {"events", "--all", "--format", "log"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // The window lists every record from address 0 and the empty one after the last.
    QTemporaryDir dir;
    TextTable texts(dir.path() + "/texts.txt");
    QStringList lines;
    for (const auto& [address, record] : simRecords(sim.state()))
        lines += linesOf(record, texts);
    lines += linesOf(SimRecord{0, 0, 0}, texts);  // the empty record after the last
    EXPECT_EQ(r.out, formatEventLog(lines));

    // One pointer read (17), then one code-21 frame for each record index from 0 to 12: twelve
    // records plus the empty one, thirteen frames in all.
    std::vector<int> expected{17};
    for (int i = 0; i <= 12; ++i)
        expected.push_back(21);
    EXPECT_EQ(codesOf(sim), expected);
    expectTwoTickSpacing(sim);
}

TEST(CliAgainstSim, SetDateBringsTheClockToThePcs) {
    SimProcess sim({"--clock", "1700000000"});
    ASSERT_TRUE(sim.started());
    const CliResult r = runCli(withPort(sim, {"set-date"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject out = jsonOf(r.out);
    // This is how far the simulator's start clock lags the host when the command runs.
    const qint64 behind = QDateTime::currentSecsSinceEpoch() - 1700000000;
    EXPECT_NEAR(double(out["offset_before_s"].toInteger()), double(behind), 5.0);
    // After the set, the machine clock is within 2 s of the PC.
    EXPECT_LE(std::abs(out["offset_after_s"].toInteger()), 2);
    EXPECT_NEAR(double(std::stoll(sim.state().at("clock"))),
                double(QDateTime::currentSecsSinceEpoch()), 5.0);
    // The clock is read (15), set (16) and read again (15), which gives the before and after
    // offsets.
    EXPECT_EQ(codesOf(sim), (std::vector<int>{15, 16, 15}));
}

TEST(CliAgainstSim, SetServiceRestartsTheIntervalFromNow) {
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    // A service time long in the past, so a reset must visibly move it to now.
    ASSERT_TRUE(sim.applyState("service=1600000000\n"));
    const CliResult r = runCli(withPort(sim, {"set-service"}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qint64 service = std::stoll(sim.state().at("service"));
    EXPECT_NEAR(double(service), double(QDateTime::currentSecsSinceEpoch()), 5.0);
    EXPECT_EQ(
        jsonOf(r.out)["service_due"].toString(),
        QDateTime::fromSecsSinceEpoch(service + 364 * 86400, Qt::UTC).date().toString(Qt::ISODate));
    // 13 is the same service read that info uses, following the reset.
    EXPECT_EQ(codesOf(sim), (std::vector<int>{14, 13}));
}

TEST(CliUsage, BadCommandLinesExitWithTwoAndOpenNothing) {
    // Each case is a usage error: no command, an unknown command, missing or extra arguments, an
    // unknown format or option, an option the command does not take, a negative guard, a repeated
    // --port, or backup without --port or --out.
    const QStringList cases[] = {
        {},
        {"bogus"},
        {"write"},
        {"write", "a.json", "b.json"},
        {"info", "extra"},
        {"events", "--format", "xml"},
        {"read", "--all"},
        {"info", "--fast"},
        {"events", "--fast"},
        {"events", "--all", "--guard-ms", "-1"},
        {"backup", "--port", "1"},
        {"backup", "--out", "/tmp/x"},
        {"info", "--port", "1", "--port", "2"},
        {"info", "--no-such-option"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        // Usage errors write to stderr only.
        EXPECT_FALSE(r.err.isEmpty());
    }
}

TEST(CliUsage, PortThatCannotBeOpenedGivesTheWindowsReasonAndExitOne) {
    const CliResult r = runCli({"--port", "/dev/kelo-no-such-port", "info"});
    // Exit code 1, not 2: the command line is valid and only the port fails.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(
        r.err.startsWith("Port open failed\n/dev/kelo-no-such-port: no such device. Check "
                         "that the USB adapter is plugged in and that the port number is "
                         "right."))
        << r.err.toStdString();
}

}  // namespace
}  // namespace kelo::test
