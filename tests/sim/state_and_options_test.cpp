// The simulator's state file (what tests read and change) and its command line.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/options.h"
#include "sim/state_file.h"

namespace kelo::sim {
namespace {

// The fixed "now" in milliseconds for every format and apply. It is the fixture's clockBase in
// seconds, so the formatted clock is that base plus elapsed whole seconds.
constexpr int64_t kNowMs = 1600000000000;

// Returns what follows "key=" on the first line starting with it, or "<missing>". Matching
// includes the '=', so "event.6" never matches an "event.60=" line.
std::string valueOf(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "<missing>";
}

// Builds a machine with its clock set at kNowMs and two log records. Each appended record moves
// the event pointer by 6, as the expected event.0, event.6 and event_pointer=12 show.
class SimStateFile : public ::testing::Test {
protected:
    SimStateFile() {
        MachineState& s = machine.editState();
        s.clockBase = 1600000000;
        s.clockSetAtMs = kNowMs;
        s.serviceTime = 1590000000;
        // The detail 0x45 is written back in decimal as 69.
        machine.appendEvent({1599999000, 8, 0x45});
        // A negative timestamp and a code above 127 must survive formatting unchanged.
        machine.appendEvent({-5, 200, 7});
    }
    std::string format(const Machine& m, int64_t atMs = kNowMs) {
        // The LineInfo fields come out as line=up, link, pts and state_in_applied=3.
        return formatState(m, faults, atMs, LineInfo{true, "/tmp/x/port", "/dev/pts/9", 3});
    }
    bool apply(const std::string& text) {
        // Cleared first, so each apply is checked against its own message only.
        error.clear();
        return applyState(text, machine, faults, kNowMs, actions, error);
    }
    Machine machine;
    FaultPolicy faults;
    StateActions actions;
    std::string error;
};

TEST_F(SimStateFile, WritesEveryValueAsTheMachineHoldsIt) {
    // Formatting 2500 ms after the clock was set gives 1600000002: the clock counts whole seconds.
    const std::string text = format(machine, kNowMs + 2500);
    const std::pair<const char*, const char*> expected[] = {
        {"name", "KELO SIM        "},
        {"address", "2"},
        {"retrig", "0"},
        {"backstop", "15"},
        {"run", "10"},
        {"aux_out_mode", "0"},
        {"aux_in_mode", "1"},
        {"main_fault_mode", "0"},
        {"trig_relay_mode", "0"},
        {"contact", "0x0F"},
        {"options", "0x02"},
        {"status", "0x87"},
        {"version", "2v05"},
        {"service", "1590000000"},
        {"clock", "1600000002"},
        {"clock_running", "1"},
        {"calibration_progress", "100"},
        {"event_pointer", "12"},
        {"event.0", "1599999000 8 69"},
        {"event.6", "-5 200 7"},
        {"event.12", "<missing>"},
        {"delay_ms", "5"},
        {"hangup_after", "0"},
        {"line", "up"},
        {"link", "/tmp/x/port"},
        {"pts", "/dev/pts/9"},
        {"state_in_applied", "3"},
    };
    // The key is streamed into the failure message to show which entry differs.
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(valueOf(text, key), value) << key;
    }
}

// Bytes outside plain text are escaped, so the file stays line-based: '\\', NUL and 0xE9 become
// \x5C, \x00 and \xE9, while '=' and spaces stay literal.
TEST_F(SimStateFile, WhatIsWrittenReadsBackIntoAnEqualMachine) {
    MachineState& s = machine.editState();
    s.name = {'A', '\\', 0x00, 0xE9, '=', ' ', 'b', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // A line feed in the version must be escaped as well, or it would split its line.
    s.version = "v\n1";
    s.contact = 0xA5;
    faults.dropEvery = 9;
    const std::string text = format(machine);
    EXPECT_EQ(valueOf(text, "name"), "A\\x5C\\x00\\xE9= b         ");

    Machine fresh;
    FaultPolicy freshFaults;
    StateActions none;
    ASSERT_TRUE(applyState(text, fresh, freshFaults, kNowMs, none, error)) << error;
    // Reformatting the fresh machine byte for byte proves every written key is also read back.
    EXPECT_EQ(
        formatState(fresh, freshFaults, kNowMs, LineInfo{true, "/tmp/x/port", "/dev/pts/9", 3}),
        text);
    EXPECT_EQ(fresh.state().name, s.name);
    EXPECT_EQ(fresh.state().log, s.log);
    // Fault settings such as drop_every are part of the file, not only the machine.
    EXPECT_EQ(freshFaults.dropEvery, 9);
}

// Keys not named keep the fixture's values. The '#' line is a comment. A short name is padded with
// spaces to 16 bytes.
TEST_F(SimStateFile, MergesOnlyTheKeysGiven) {
    ASSERT_TRUE(
        apply("# a different machine before a Read\n"
              "name=OTHER\n"
              "retrig=150\n"
              "options=0x05\n"
              "delay_ms=300\n"))
        << error;
    const MachineState& s = machine.state();
    const std::array<uint8_t, 16> name{'O', 'T', 'H', 'E', 'R', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(s.name, name);
    EXPECT_EQ(s.retrigSeconds, 150);
    EXPECT_EQ(s.options, 0x05);
    EXPECT_EQ(s.backStopMinutes, 15);
    EXPECT_EQ(s.eventPointer, 12);
    EXPECT_EQ(faults.delayMs, 300);
    EXPECT_FALSE(actions.hangup);
}

TEST_F(SimStateFile, ABadLineChangesNothing) {
    const std::string before = format(machine);
    const std::pair<const char*, const char*> cases[] = {
        {"retrig=150\nbackstop=256\n", "line 2: bad value for backstop: 256"},
        {"name=12345678901234567\n", "line 1: bad value for name: 12345678901234567"},
        {"name=A\\x4\n", "line 1: bad value for name: A\\x4"},
        {"version=123456789\n", "line 1: bad value for version: 123456789"},
        {"run=10\ncolour=blue\n", "line 2: unknown key colour"},
        {"retrig 150\n", "line 1: expected key=value"},
        {"events_clear=1\nevent.8160=1 1 1\n", "line 2: bad event record: event.8160=1 1 1"},
        {"event_add=1\n", "line 1: bad value for event_add: 1"},
        {"hangup=yes\n", "line 1: bad value for hangup: yes"},
        {"short_length=12\n", "line 1: bad value for short_length: 12"},
        {"event_pointer=8166\n", "line 1: bad value for event_pointer: 8166"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_FALSE(apply(text)) << text;
        EXPECT_EQ(error, message);
        EXPECT_EQ(format(machine), before) << text;
        // 11 is the default short_length and must stay after every refusal.
        EXPECT_EQ(faults.shortLength, 11);
    }
}

// The first event_add is wiped by events_clear. The next two land at pointers 0 and 6, leaving 12.
// The timestamp 0x12C is read as hex, 300.
TEST_F(SimStateFile, EventKeysApplyInFileOrder) {
    ASSERT_TRUE(
        apply("event_add=100 1\n"
              "events_clear=1\n"
              "event_add=200 2 0\n"
              "event_add=0x12C 8 0x81\n"))
        << error;
    EXPECT_EQ(machine.state().eventPointer, 12);
    EXPECT_EQ(machine.decodedAt(0).timestamp, 200);
    EXPECT_EQ(machine.decodedAt(6).timestamp, 300);
    EXPECT_EQ(machine.decodedAt(6).detail, 0x81);
    // Slot 12 was never written, so it decodes to code 0.
    EXPECT_EQ(machine.decodedAt(12).code, 0);
}

// A stopped clock holds 500 a minute later. Restarting at kNowMs runs it on from 500, so 60 s
// later it reads 560.
TEST_F(SimStateFile, ClockKeysSetAndStopTheClock) {
    ASSERT_TRUE(apply("clock=500\nclock_running=0\n")) << error;
    EXPECT_EQ(machine.clockAt(kNowMs + 60000), 500);
    ASSERT_TRUE(apply("clock_running=1\n")) << error;
    EXPECT_EQ(machine.clockAt(kNowMs + 60000), 560);
}

// Action keys fill StateActions and are never written to the file. calibrate restarts progress
// from 100 to 0.
TEST_F(SimStateFile, ActionsAreReportedNotStored) {
    ASSERT_TRUE(apply("hangup=1\nrelease_exclusive=1\ncalibrate=1\n")) << error;
    EXPECT_TRUE(actions.hangup);
    EXPECT_TRUE(actions.releaseExclusive);
    EXPECT_EQ(machine.calibrationProgress(kNowMs), 0);
    EXPECT_EQ(valueOf(format(machine), "hangup"), "<missing>");
}

// Any successful apply must raise the revision, even for one key.
TEST_F(SimStateFile, ApplyingCountsAsAChange) {
    const uint64_t before = machine.revision();
    ASSERT_TRUE(apply("run=12\n"));
    EXPECT_GT(machine.revision(), before);
}

struct OptionCase {
    std::vector<std::string> args;
    // When error is nullptr the arguments must be accepted.
    const char* error;  // nullptr: accepted
};

TEST(SimOptions, DefaultsAreAQuietMachineWithAShortDelay) {
    Options options;
    std::string error;
    // A lone positional argument becomes the link path.
    ASSERT_TRUE(parseOptions({"/tmp/port"}, options, error)) << error;
    EXPECT_EQ(options.linkPath, "/tmp/port");
    EXPECT_EQ(options.faults.delayMs, 5);
    EXPECT_EQ(options.faults.dropEvery, 0);
    EXPECT_EQ(options.faults.hangupAfter, 0);
    EXPECT_EQ(options.gapMs, 50);
    EXPECT_EQ(options.replugAfterMs, -1);
    EXPECT_EQ(options.logEverySeconds, 0);
    EXPECT_FALSE(options.clock.has_value());
    EXPECT_FALSE(options.burst);  // replies paced at the line rate
    EXPECT_FALSE(options.ignoreWrites);
}

TEST(SimOptions, ReplyDelayAndBurst) {
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions({"--reply-delay-ms", "250", "--burst", "port"}, options, error))
        << error;
    EXPECT_EQ(options.faults.delayMs, 250);
    EXPECT_TRUE(options.burst);
    // Pins the per-byte time used for pacing when burst is off.
    EXPECT_EQ(kByteTimeUs, 4583);
}

// "--opt value" and "--opt=value" both work. Integers take hex, --log-every takes fractions and
// --clock takes negatives. Flags take no value.
TEST(SimOptions, ValuesInBothForms) {
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions({"--delay-ms",
                              "40",
                              "--drop-every=3",
                              "--short-every",
                              "0x4",
                              "--short-length",
                              "5",
                              "--garbage-every",
                              "6",
                              "--extra-every",
                              "7",
                              "--hangup-after",
                              "8",
                              "--replug-after-ms",
                              "100",
                              "--seed-events",
                              "50",
                              "--log-every",
                              "0.5",
                              "--clock",
                              "-10",
                              "--frozen-clock",
                              "--ignore-writes",
                              "--status",
                              "0xFF",
                              "--version",
                              "3v00",
                              "--name",
                              "SIXTEEN CHARS OK",
                              "--state-out",
                              "/o",
                              "--state-in=/i",
                              "--frame-log",
                              "/f",
                              "--gap-ms",
                              "30",
                              "port"},
                             options, error))
        << error;
    EXPECT_EQ(options.faults.delayMs, 40);
    EXPECT_EQ(options.faults.dropEvery, 3);
    EXPECT_EQ(options.faults.shortEvery, 4);
    EXPECT_EQ(options.faults.shortLength, 5);
    EXPECT_EQ(options.faults.garbageEvery, 6);
    EXPECT_EQ(options.faults.extraEvery, 7);
    EXPECT_EQ(options.faults.hangupAfter, 8);
    EXPECT_EQ(options.replugAfterMs, 100);
    EXPECT_EQ(options.seedEvents, 50);
    EXPECT_DOUBLE_EQ(options.logEverySeconds, 0.5);
    EXPECT_EQ(options.clock, -10);
    EXPECT_TRUE(options.frozenClock);
    EXPECT_TRUE(options.ignoreWrites);
    EXPECT_EQ(options.status, 0xFF);
    EXPECT_EQ(options.version, "3v00");
    EXPECT_EQ(options.name, "SIXTEEN CHARS OK");
    EXPECT_EQ(options.stateOut, "/o");
    EXPECT_EQ(options.stateIn, "/i");
    EXPECT_EQ(options.frameLog, "/f");
    EXPECT_EQ(options.gapMs, 30);
    EXPECT_EQ(options.linkPath, "port");
}

// Options may follow the link path. A value with trailing characters is refused, as are a
// 17-character name, status 256 and a zero gap.
TEST(SimOptions, MistakesAreRefusedWithAReason) {
    const OptionCase cases[] = {
        {{}, "missing LINK_PATH"},
        {{"a", "b"}, "more than one LINK_PATH"},
        {{"--colour", "red", "p"}, "unknown option --colour"},
        {{"p", "--delay-ms"}, "--delay-ms needs a value"},
        {{"--delay-ms", "-1", "p"}, "bad value for --delay-ms: -1"},
        {{"--drop-every", "2x", "p"}, "bad value for --drop-every: 2x"},
        {{"--short-length", "12", "p"}, "bad value for --short-length: 12"},
        {{"--status", "256", "p"}, "bad value for --status: 256"},
        {{"--name", "SEVENTEEN CHARS!!", "p"}, "bad value for --name: SEVENTEEN CHARS!!"},
        {{"--version", "123456789", "p"}, "bad value for --version: 123456789"},
        {{"--log-every", "-1", "p"}, "bad value for --log-every: -1"},
        {{"--gap-ms", "0", "p"}, "bad value for --gap-ms: 0"},
    };
    for (const auto& c : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(parseOptions(c.args, options, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// --help is accepted alone, with no link path.
TEST(SimOptions, HelpNeedsNoLinkPath) {
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions({"--help"}, options, error));
    EXPECT_TRUE(options.help);
}

}  // namespace
}  // namespace kelo::sim
