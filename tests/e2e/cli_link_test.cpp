// kelo-cli and the line: a machine that goes away, the fast download with and without a machine
// that keeps up, the traffic trace, and the parallel backup of several machines.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/sim_process.h"

namespace kelo::test {
namespace {

// Runs kelo-cli against simulators that misbehave or run several at once. One simulator is killed
// mid-download, one drops every reply or every third, one answers late, and four are backed up
// together. Each test checks the exit code and the outputs, and several read the simulator's timed
// frame log to check order and spacing. The trace test parses the --trace file with the same line
// pattern as the window's trace test. readFile returns an empty array when the file cannot be
// opened.
QStringList withPort(const SimProcess& sim, QStringList args) {
    return QStringList{"--port", QString::fromStdString(sim.linkPath())} + args;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CliLink, KilledMachineEndsTheDownloadWithExitOne) {
    SimProcess sim({"--seed-events", "200"});
    ASSERT_TRUE(sim.started());
    QProcess cli;
    // QProcess runs the CLI in the background, so the simulator can be killed while the CLI works.
    cli.start(KELO_CLI_PATH, withPort(sim, {"events", "--all", "-q"}));
    ASSERT_TRUE(cli.waitForStarted());
    // Pull the plug once the download runs.
    for (int i = 0; i < 100 && sim.frames().size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // SIGKILL ends the simulator at once, without a clean close of the link.
    sim.kill(SIGKILL);
    // The CLI has twenty seconds to notice the lost link and exit.
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());  // no half list passed off as the log
    const QByteArray err = cli.readAllStandardError();
    EXPECT_TRUE(err.contains("the link was lost (STATUS: Not connected)")) << err.toStdString();
}

TEST(CliLink, MachineThatStopsAnsweringIsAFailureNotAnEmptyResult) {
    // Every reply is dropped.
    SimProcess sim({"--drop-every", "1"});
    ASSERT_TRUE(sim.started());
    const CliResult r = runCli(withPort(sim, {"read"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    // After three tries of code 3 the CLI gives up, and no other command follows.
    EXPECT_TRUE(r.err.contains("does not answer")) << r.err.toStdString();
    std::vector<int> codes;
    for (const auto& f : sim.frames())
        codes.push_back(f.code);
    EXPECT_EQ(codes, (std::vector<int>{3, 3, 3}));  // the settings asked for three times
}

TEST(CliLink, LostRepliesAreAskedForAgain) {
    SimProcess sim({"--drop-every", "3", "--seed-events", "10"});
    ASSERT_TRUE(sim.started());
    // With every third reply dropped, the download still completes because the lost requests are
    // sent again.
    const CliResult normal = runCli(withPort(sim, {"events", "--all"}));
    ASSERT_EQ(normal.exitCode, 0) << normal.err.toStdString();
    // 1 header line + 10 records + 1 end-of-log line gives 12 newlines.
    EXPECT_EQ(normal.out.count('\n'), 1 + 11);  // header, ten records and the end of the log
}

TEST(CliLink, FastDownloadListsTheSameRecords) {
    SimProcess sim({"--seed-events", "20"});
    ASSERT_TRUE(sim.started());
    const CliResult normal = runCli(withPort(sim, {"events", "--all"}));
    ASSERT_EQ(normal.exitCode, 0) << normal.err.toStdString();
    // The frames of the normal run are counted, so the fast run's gaps start after them.
    const size_t framesBefore = sim.frames().size();
    const CliResult fast = runCli(withPort(sim, {"events", "--all", "--fast"}));
    ASSERT_EQ(fast.exitCode, 0) << fast.err.toStdString();
    EXPECT_EQ(fast.out, normal.out);
    EXPECT_FALSE(fast.err.contains("normal timing")) << fast.err.toStdString();

    // Closer than two ticks, but never before the reply and the guard.
    const auto frames = sim.frames();
    // Starting two past the first fast frame skips the gap into that frame and the one right after
    // it.
    for (size_t i = framesBefore + 2; i < frames.size(); ++i) {
        const double gap = frames[i].tMs - frames[i - 1].tMs;
        EXPECT_LT(gap, 200.0) << i;
        // The floor is 12 × 4.58 + 20 = 74.96 ms, and the 200 ms ceiling is below the 240 ms of
        // two ticks.
        EXPECT_GT(gap, 12 * 4.58 + 20) << i;
    }
}

TEST(CliLink, FastDownloadFallsBackWhenAReplyIsLate) {
    // Each reply comes 100 ms late; the fast run must switch to normal timing exactly once and
    // still list the same records.
    SimProcess sim({"--seed-events", "12", "--reply-delay-ms", "100"});
    ASSERT_TRUE(sim.started());
    const CliResult normal = runCli(withPort(sim, {"events", "--all"}));
    ASSERT_EQ(normal.exitCode, 0) << normal.err.toStdString();
    const CliResult fast = runCli(withPort(sim, {"events", "--all", "--fast"}));
    ASSERT_EQ(fast.exitCode, 0) << fast.err.toStdString();
    EXPECT_EQ(fast.out, normal.out);
    EXPECT_EQ(fast.err.count("going on with the normal timing"), 1) << fast.err.toStdString();
}

TEST(CliLink, TraceHasOneLinePerBreakFrameAndReadInTimeOrder) {
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    QTemporaryDir dir;
    const QString trace = dir.path() + "/trace.txt";
    // --trace goes before the command word, like --port.
    ASSERT_EQ(runCli(withPort(sim, {"--trace", trace, "read"})).exitCode, 0);

    const QStringList lines = QString::fromLatin1(readFile(trace)).split('\n', Qt::SkipEmptyParts);
    const QRegularExpression form(
        R"(^(\d+\.\d{3}) (OPEN \S+|BREAK \d+\.\d{3}|TX( [0-9A-F]{2}){12}|RX( [0-9A-F]{2})+|CLOSE)$)");
    double last = -1;
    QStringList kinds;
    std::vector<int> txCodes;
    for (const QString& line : lines) {
        const auto m = form.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // Group 1 is the timestamp, and times must never go backwards.
        const double t = m.captured(1).toDouble();
        EXPECT_GE(t, last) << line.toStdString();
        last = t;
        const QString kind = line.section(' ', 1, 1);
        kinds << kind;
        if (kind == "TX")
            txCodes.push_back(line.section(' ', 4, 4).toInt(nullptr, 16));
    }
    // Each of the four commands is a BREAK, a TX and an RX, all between OPEN and CLOSE.
    EXPECT_EQ(kinds, (QStringList{"OPEN", "BREAK", "TX", "RX", "BREAK", "TX", "RX", "BREAK", "TX",
                                  "RX", "BREAK", "TX", "RX", "CLOSE"}));
    EXPECT_EQ(txCodes, (std::vector<int>{3, 9, 11, 7}));
    // Each break lasts more than 6 ms.
    for (const QString& line : lines) {
        if (line.section(' ', 1, 1) == "BREAK") {
            // Field 2 of a BREAK line is its length in ms.
            EXPECT_GT(line.section(' ', 2, 2).toDouble(), 6.0) << line.toStdString();
        }
    }
}

TEST(CliLink, BackupOfFourMachinesFillsFourFolders) {
    std::vector<std::unique_ptr<SimProcess>> sims;
    QStringList args{"backup", "-q"};
    for (int i = 1; i <= 4; ++i) {
        sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{
            "--name", "MACHINE " + std::to_string(i), "--seed-events", std::to_string(2 + i)}));
        ASSERT_TRUE(sims.back()->started());
        args << "--port" << QString::fromStdString(sims.back()->linkPath());
    }
    QTemporaryDir out;
    args << "--out" << out.path();
    const CliResult r = runCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each machine reports one ": ok: " line on stderr.
    EXPECT_EQ(r.err.count(": ok: "), 4) << r.err.toStdString();

    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        // Each folder is named after its machine's name.
        const QDir folder(out.path() + QString("/MACHINE %1").arg(i));
        const QJsonObject settings =
            QJsonDocument::fromJson(readFile(folder.filePath("settings.json"))).object();
        EXPECT_EQ(settings["name"].toString(), QString("MACHINE %1").arg(i));
        EXPECT_TRUE(readFile(folder.filePath("report.txt"))
                        .contains(QString("Machine Name = MACHINE %1").arg(i).toLatin1()));
        // Header, the records and the empty one after the last.
        EXPECT_EQ(readFile(folder.filePath("events.csv")).count('\n'), 1 + (2 + i) + 1);
        // The log has no header and uses CRLF lines: machine 1 gives 3 + 1 = 4.
        EXPECT_EQ(readFile(folder.filePath("events.log")).count("\r\n"), (2 + i) + 1);
    }
    // The machines were read at the same time, not one after the other.
    const double firstEnd = sims[0]->frames().back().tMs;
    const double lastStart = sims[3]->frames().front().tMs;
    EXPECT_LT(lastStart, firstEnd);
}

TEST(CliLink, BackupGoesOnPastAMachineThatIsNotThere) {
    SimProcess sim({"--name", "PRESENT", "--seed-events", "2"});
    ASSERT_TRUE(sim.started());
    QTemporaryDir out;
    const CliResult r = runCli({"backup", "-q", "--port", "/dev/kelo-no-such-port", "--port",
                                QString::fromStdString(sim.linkPath()), "--out", out.path()});
    // One failed port makes the exit code 1, yet the machine that is present is still backed up.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("/dev/kelo-no-such-port: FAILED: Port open failed"))
        << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(out.path() + "/PRESENT/events.log"));
}

}  // namespace
}  // namespace kelo::test
