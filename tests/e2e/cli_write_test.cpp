// kelo-cli write against the simulator: the fields given change and nothing else does, a value
// the window would not send is refused before anything goes on the line, and a machine that
// does not take the values is caught by the read-back.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <string>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/sim_process.h"

namespace kelo::test {
namespace {

// End-to-end tests of the kelo-cli write command against a simulator process. Each test starts a
// SimProcess and may seed its state with applyState. It then runs the CLI with --port set to the
// simulator's link path and the JSON on stdin ("-"). The checks cover the exit code, stderr, the
// JSON on stdout, the simulator's settings afterwards and the codes of the frames it logged. The
// helpers reduce the simulator's logs and state to the parts those checks compare.
std::vector<int> codesOf(const SimProcess& sim) {
    std::vector<int> codes;
    for (const auto& f : sim.frames())
        codes.push_back(f.code);
    return codes;
}

// Puts the port option first so the run talks to this simulator's pseudo-terminal; the given
// arguments follow in their order.
QStringList withPort(const SimProcess& sim, QStringList args) {
    return QStringList{"--port", QString::fromStdString(sim.linkPath())} + args;
}

// The settings keys of the simulator's state.
std::map<std::string, std::string> settingsOf(const SimProcess& sim) {
    // Any other keys the simulator reports are left out, so equality checks compare settings only.
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : sim.state())
        for (const char* k :
             {"name", "address", "retrig", "backstop", "run", "aux_out_mode", "aux_in_mode",
              "main_fault_mode", "trig_relay_mode", "contact", "options"})
            if (key == k)
                out[key] = value;
    return out;
}

// Written in the simulator's key=value state format, with contact and options in hex as the state
// reports them.
const char* const kStartState =
    "name=HALL 3\naddress=5\nretrig=150\nbackstop=30\nrun=20\naux_out_mode=1\naux_in_mode=0\n"
    "main_fault_mode=1\ntrig_relay_mode=0\ncontact=0x0F\noptions=0x02\n";

TEST(CliWrite, PartialFileChangesOnlyItsFields) {
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.applyState(kStartState));
    // Snapshot after seeding, so only the fields the write should change need patching below.
    auto expected = settingsOf(sim);

    const CliResult r = runCli(withPort(sim, {"write", "-"}),
                               R"({"timers": {"run_s": 45}, "trig_relay": {"latching": true}})");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // All other keys keep their start values, since the write sends the merged record.
    expected["run"] = "45";
    expected["contact"] = "0x0B";  // TRIG RELAY latching: bit 2 clear
    EXPECT_EQ(settingsOf(sim), expected);

    // Read, the four writes, read back; the writes carry the merged record.
    EXPECT_EQ(codesOf(sim), (std::vector<int>{3, 9, 11, 7, 4, 8, 10, 12, 3, 9, 11, 7}));
    const auto frames = sim.frames();
    // Twelve frames: four reads, four writes, four reads back, so the writes sit at indices 4 to
    // 7.
    ASSERT_EQ(frames.size(), 12u);
    const char* const writes[] = {
        "000004010001000B02000000",  // modes 1 0 1 0, contact 0x0B, options 0x02
        "00000805961E2D0000000000",  // address 5, retrig 150, back-stop 30, run 45
        "00000A48414C4C2033202000",  // "HALL 3  "
        "00000C202020202020202000",  // eight blanks
    };
    // Hex is upper-cased before comparing, and the index is streamed so a failure names which
    // write differed.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QString::fromStdString(frames[size_t(4 + i)].hex).toUpper().toStdString(),
                  writes[i])
            << i;
    // Stdout holds the record read back, so retrig_s and name, which the file left out, come from
    // the machine.
    const QJsonObject out = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(out["timers"].toObject()["run_s"].toInt(), 45);
    EXPECT_EQ(out["timers"].toObject()["retrig_s"].toInt(), 150);
    EXPECT_EQ(out["name"].toString(), "HALL 3");
    EXPECT_TRUE(out["trig_relay"].toObject()["latching"].toBool());
}

TEST(CliWrite, OutputOfReadCanBeWrittenBack) {
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.applyState(kStartState));
    const CliResult read = runCli(withPort(sim, {"read"}));
    ASSERT_EQ(read.exitCode, 0);
    QJsonObject record = QJsonDocument::fromJson(read.out).object();
    // Two edits on otherwise untouched read output, so the write must accept every field read
    // produces.
    record["name"] = "SHOP FLOOR 12";
    record["address"] = 16;
    const CliResult r = runCli(withPort(sim, {"write", "-"}), QJsonDocument(record).toJson());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The simulator holds the name blank-padded to 16 characters; 16 is the top of the address
    // range.
    EXPECT_EQ(sim.state().at("name"), "SHOP FLOOR 12   ");
    EXPECT_EQ(sim.state().at("address"), "16");
}

TEST(CliWrite, RefusedInputSendsNothing) {
    struct Case {
        const char* json;
        const char* message;  // part of the message on stderr
    };
    // Each case should exit 2 with the message on stderr and nothing on stdout.
    const Case cases[] = {
        {R"({"address": 17})", "address: 17 is not an integer in 1..16"},
        {R"({"address": 0})", "address: 0 is not an integer in 1..16"},
        {R"({"address": 2.5})", "address: 2.5 is not an integer in 1..16"},
        {R"({"timers": {"retrig_s": 99}})",
         "timers.retrig_s: 99 is not 0 or an integer in 100..250"},
        {R"({"timers": {"retrig_s": 251}})",
         "timers.retrig_s: 251 is not 0 or an integer in 100..250"},
        {R"({"timers": {"backstop_min": 1}})", "timers.backstop_min: 1 is not an integer in 2..60"},
        {R"({"timers": {"run_s": 60}})", "timers.run_s: 60 is not an integer in 6..59"},
        {R"({"aux_in": {"mode": 2}})", "aux_in.mode: 2 is not an integer in 0..1"},
        {R"({"power_save": 1})", "power_save: 1 is not true or false"},
        {R"({"name": "SEVENTEEN CHARS.."})",
         "name: \"SEVENTEEN CHARS..\" is not a text of up to 16"},
        {R"({"name": "CHECK \u2713"})", "is not a text of up to 16 Windows-1252 characters"},
        {R"({"timer": {"run_s": 20}})", "timer: unknown field"},
        {R"({"timers": {"runs": 20}})", "timers.runs: unknown field"},
        {R"({"aux_in": {"latching": true}})", "aux_in.latching: unknown field"},
        {R"([1, 2])", "must be a JSON object"},
        {"{\"address\": 3,\n  \"name\": }", "malformed JSON at line 2, column"},
    };
    // One simulator serves all cases, so an empty frame log at the end shows that no case put a
    // frame on the line.
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const CliResult r = runCli(withPort(sim, {"write", "-"}), c.json);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_TRUE(sim.frames().empty());
}

TEST(CliWrite, MachineHoldingAValueOutsideTheRangesIsRefusedBeforeWriting) {
    // A retrigger time the window would not send, left alone by the file.
    SimProcess sim;
    ASSERT_TRUE(sim.started());
    // Only retrig is seeded; the other settings keep the simulator's own values, such as address
    // 2.
    ASSERT_TRUE(sim.applyState("retrig=50\n"));
    // The file does not touch retrig, but the merged record would still carry 50, so the refusal
    // comes after the read.
    const CliResult r = runCli(withPort(sim, {"write", "-"}), R"({"address": 3})");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("timers.retrig_s: 50")) << r.err.toStdString();
    EXPECT_EQ(codesOf(sim), (std::vector<int>{3, 9, 11, 7}));  // read, nothing written
    // The machine's address is unchanged because no write frame went out.
    EXPECT_EQ(sim.state().at("address"), "2");
}

TEST(CliWrite, MachineThatKeepsItsValuesGivesExitThreeNamingTheFields) {
    // --ignore-writes makes the simulator take write frames while keeping its values.
    SimProcess sim({"--ignore-writes"});
    ASSERT_TRUE(sim.started());
    // Waits for the line to be up before taking the snapshot to compare against.
    ASSERT_TRUE(sim.waitForLine(true));
    const auto before = settingsOf(sim);
    const CliResult r = runCli(withPort(sim, {"write", "-"}),
                               R"({"address": 7, "timers": {"run_s": 30}, "power_save": false})");
    // Exit 3 comes from the read-back differing from what was written, not from a refused input.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(settingsOf(sim), before);
    // The fields that differ, and only those (power_save was false already).
    EXPECT_TRUE(r.err.contains("address (written 7, read back 2)")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("timers.run_s (written 30, read back 10)")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("power_save")) << r.err.toStdString();
    // The record read back is printed all the same.
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object()["address"].toInt(), 2);
    // All four writes still go out and are read back, even though the machine kept its values.
    EXPECT_EQ(codesOf(sim), (std::vector<int>{3, 9, 11, 7, 4, 8, 10, 12, 3, 9, 11, 7}));
}

}  // namespace
}  // namespace kelo::test
