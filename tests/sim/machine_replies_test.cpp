// Replies of the simulated machine, checked byte for byte against the wire format.

#include <gtest/gtest.h>

#include <vector>

#include "sim/machine.h"

namespace kelo::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Tests send 12-byte commands to Machine::handleFrame with an explicit time and compare the whole
// 12-byte reply. Byte 2 holds the command code, which the reply echoes, and data follow from byte
// 3. The fixture sets up the clock, the service time and two 6-byte event records before each
// test. Odd codes read that state back, and the even code one above each read code writes it;
// writes change revision(), reads do not. Because every call passes its own atMs, the clock reply
// is clockBase plus the whole seconds since clockSetAtMs, with no wall time involved.
constexpr int64_t kT0 = 1700000000000;  // UTC ms the fixture's clock was set at
constexpr int64_t kClock = 0x4B91100D;  // 2010-03-05 14:07:09 UTC
constexpr int64_t kService = 0x4B000000;

// Lists shorter than 12 values are padded with zeros, so frame({0, 0, 15}) is a bare read command.
Bytes frame(std::initializer_list<int> bytes) {
    Bytes out(12, 0);
    size_t i = 0;
    for (const int b : bytes) {
        out[i++] = uint8_t(b);
    }
    return out;
}

class SimMachineReplies : public ::testing::Test {
protected:
    // The state is set directly and not through write commands, so the tests start from known
    // values.
    SimMachineReplies() {
        MachineState& s = machine.editState();
        s.clockBase = kClock;
        s.clockSetAtMs = kT0;
        s.serviceTime = kService;
        // Each record is a 32-bit time, then two bytes; on the wire that is 6 bytes, the time
        // stored little-endian.
        machine.appendEvent({0x4B91100D, 1, 0});
        machine.appendEvent({0x4B911100, 8, 0x45});
    }
    // At the default time kT0, no whole second has passed since clockSetAtMs, so clock reads
    // return kClock unchanged.
    Bytes ask(const Bytes& command, int64_t atMs = kT0) {
        return machine.handleFrame(command.data(), atMs);
    }
    Machine machine;
};

struct ReplyCase {
    const char* what;
    Bytes command;
    Bytes reply;
};

TEST_F(SimMachineReplies, ReadCommandsAnswerWithTheWireLayout) {
    // Multi-byte values go out little-endian: the service time 0x4B000000 becomes 00 00 00 4B. The
    // event pointer 12 is the byte length of the two 6-byte records. Address 3 reads six bytes
    // across the record boundary: bytes 3 to 5 of record 0 (4B 01 00), then bytes 0 to 2 of record
    // 1 (00 11 91). Addresses at or beyond the pointer give zeros, and unknown codes are echoed
    // with an empty payload.
    const ReplyCase cases[] = {
        {"status byte in byte 7", frame({0, 0, 1}), frame({0, 0, 1, 0, 0, 0, 0, 0x87})},
        {"payload of a read command is ignored", frame({0xAA, 0x55, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9}),
         frame({0, 0, 1, 0, 0, 0, 0, 0x87})},
        {"settings block", frame({0, 0, 3}), frame({0, 0, 3, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x02})},
        {"timer block", frame({0, 0, 7}), frame({0, 0, 7, 0x02, 0x00, 0x0F, 0x0A})},
        {"name 1-8", frame({0, 0, 9}), frame({0, 0, 9, 'K', 'E', 'L', 'O', ' ', 'S', 'I', 'M'})},
        {"name 9-16", frame({0, 0, 11}), frame({0, 0, 11, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '})},
        {"service time", frame({0, 0, 13}), frame({0, 0, 13, 0x00, 0x00, 0x00, 0x4B})},
        {"clock", frame({0, 0, 15}), frame({0, 0, 15, 0x0D, 0x10, 0x91, 0x4B})},
        {"event pointer: two records", frame({0, 0, 17}), frame({0, 0, 17, 12, 0})},
        {"version text, zero padded", frame({0, 0, 19}), frame({0, 0, 19, '2', 'v', '0', '5'})},
        {"event at 0", frame({0, 0, 5, 0, 0}),
         frame({0, 0, 5, 0x0D, 0x10, 0x91, 0x4B, 0x01, 0x00})},
        {"event at 6", frame({0, 0, 5, 6, 0}),
         frame({0, 0, 5, 0x00, 0x11, 0x91, 0x4B, 0x08, 0x45})},
        {"event address is byte-wise: 3 is half of two records", frame({0, 0, 5, 3, 0}),
         frame({0, 0, 5, 0x4B, 0x01, 0x00, 0x00, 0x11, 0x91})},
        {"get all carries code 21", frame({0, 0, 21, 6, 0}),
         frame({0, 0, 21, 0x00, 0x11, 0x91, 0x4B, 0x08, 0x45})},
        {"get all at the pointer: zeros", frame({0, 0, 21, 12, 0}), frame({0, 0, 21})},
        {"get all at the log's end", frame({0, 0, 21, 0xE0, 0x1F}), frame({0, 0, 21})},
        {"get event far beyond the log", frame({0, 0, 5, 0xFF, 0xFF}), frame({0, 0, 5})},
        {"calibration idle", frame({0, 0, 23, 0x73, 0x58}), frame({0, 0, 23, 100})},
        {"calibration query without its key", frame({0, 0, 23, 0x73, 0x59}),
         frame({0, 0, 23, 0xFF})},
        {"unknown code 2 echoed", frame({0, 0, 2, 1, 2, 3}), frame({0, 0, 2})},
        {"unknown code 0xFE echoed", frame({0, 0, 0xFE, 1}), frame({0, 0, 0xFE})},
        {"code 0 echoed", frame({0, 0, 0}), frame({0, 0, 0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ask(c.command), c.reply) << c.what;
    }
}

TEST_F(SimMachineReplies, ClockRunsInWholeSeconds) {
    // Whole seconds only: 999 ms adds nothing, and 5500 ms adds 5, so the low byte goes from 0x0D
    // to 0x12.
    EXPECT_EQ(ask(frame({0, 0, 15}), kT0 + 999), frame({0, 0, 15, 0x0D, 0x10, 0x91, 0x4B}));
    EXPECT_EQ(ask(frame({0, 0, 15}), kT0 + 5500), frame({0, 0, 15, 0x12, 0x10, 0x91, 0x4B}));
    machine.editState().clockRunning = false;
    // With the clock stopped, 99 s later it still reads kClock.
    EXPECT_EQ(ask(frame({0, 0, 15}), kT0 + 99000), frame({0, 0, 15, 0x0D, 0x10, 0x91, 0x4B}));
}

TEST_F(SimMachineReplies, WriteCommandsChangeWhatTheReadsReturn) {
    struct Step {
        const char* what;
        Bytes write, writeReply, read, readReply;
    };
    // Each write reply echoes only the field's own bytes: 6 for settings, 4 for timers, 8 for each
    // half of the name, 4 for service time and the clock. Extra bytes, such as byte 11 of a name
    // write or the 9, 9 after a service time, are neither echoed nor stored.
    const Step steps[] = {
        {"settings", frame({0, 0, 4, 0x01, 0x00, 0x01, 0x01, 0x80, 0x05, 0, 0, 0}),
         frame({0, 0, 4, 0x01, 0x00, 0x01, 0x01, 0x80, 0x05}), frame({0, 0, 3}),
         frame({0, 0, 3, 0x01, 0x00, 0x01, 0x01, 0x80, 0x05})},
        {"settings held as sent, 0xFF included", frame({0, 0, 4, 0xFF, 0x11, 0, 0, 0x00, 0xF8}),
         frame({0, 0, 4, 0xFF, 0x11, 0, 0, 0x00, 0xF8}), frame({0, 0, 3}),
         frame({0, 0, 3, 0xFF, 0x11, 0, 0, 0x00, 0xF8})},
        {"timers", frame({0, 0, 8, 0x05, 0x96, 0x3C, 0x3B}),
         frame({0, 0, 8, 0x05, 0x96, 0x3C, 0x3B}), frame({0, 0, 7}),
         frame({0, 0, 7, 0x05, 0x96, 0x3C, 0x3B})},
        {"name 1-8; byte 11 is not part of it",
         frame({0, 0, 10, 'A', 'B', 'C', ' ', ' ', ' ', ' ', ' ', 0x77}),
         frame({0, 0, 10, 'A', 'B', 'C', ' ', ' ', ' ', ' ', ' '}), frame({0, 0, 9}),
         frame({0, 0, 9, 'A', 'B', 'C', ' ', ' ', ' ', ' ', ' '})},
        {"name 9-16", frame({0, 0, 12, 'N', 'I', 'N', 'E', 0, 'x', 'y', 'z'}),
         frame({0, 0, 12, 'N', 'I', 'N', 'E', 0, 'x', 'y', 'z'}), frame({0, 0, 11}),
         frame({0, 0, 11, 'N', 'I', 'N', 'E', 0, 'x', 'y', 'z'})},
        {"service time", frame({0, 0, 14, 0x78, 0x56, 0x34, 0x12, 9, 9}),
         frame({0, 0, 14, 0x78, 0x56, 0x34, 0x12}), frame({0, 0, 13}),
         frame({0, 0, 13, 0x78, 0x56, 0x34, 0x12})},
        {"date", frame({0, 0, 16, 0x00, 0x00, 0x00, 0x50}),
         frame({0, 0, 16, 0x00, 0x00, 0x00, 0x50}), frame({0, 0, 15}),
         frame({0, 0, 15, 0x00, 0x00, 0x00, 0x50})},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(ask(s.write), s.writeReply) << s.what;
        EXPECT_EQ(ask(s.read), s.readReply) << s.what;
    }
}

// With ignoreSettingsWrites, each write reply carries the values still held, the fixture's
// defaults, rather than the bytes sent.
TEST_F(SimMachineReplies, IgnoredWritesAreAnsweredWithTheSettingsStillHeld) {
    machine.editState().ignoreSettingsWrites = true;
    const uint64_t before = machine.revision();
    struct Step {
        const char* what;
        Bytes write, writeReply, read, readReply;
    };
    const Step steps[] = {
        {"settings", frame({0, 0, 4, 0x01, 0x00, 0x01, 0x01, 0x80, 0x05}),
         frame({0, 0, 4, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x02}), frame({0, 0, 3}),
         frame({0, 0, 3, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x02})},
        {"timers", frame({0, 0, 8, 0x05, 0x96, 0x3C, 0x3B}),
         frame({0, 0, 8, 0x02, 0x00, 0x0F, 0x0A}), frame({0, 0, 7}),
         frame({0, 0, 7, 0x02, 0x00, 0x0F, 0x0A})},
        {"name 1-8", frame({0, 0, 10, 'A', 'B', 'C', ' ', ' ', ' ', ' ', ' '}),
         frame({0, 0, 10, 'K', 'E', 'L', 'O', ' ', 'S', 'I', 'M'}), frame({0, 0, 9}),
         frame({0, 0, 9, 'K', 'E', 'L', 'O', ' ', 'S', 'I', 'M'})},
        {"name 9-16", frame({0, 0, 12, 'N', 'I', 'N', 'E', 'x', 'y', 'z', 'w'}),
         frame({0, 0, 12, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}), frame({0, 0, 11}),
         frame({0, 0, 11, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '})},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(ask(s.write), s.writeReply) << s.what;
        EXPECT_EQ(ask(s.read), s.readReply) << s.what;
    }
    // An ignored write does not count as a change.
    EXPECT_EQ(machine.revision(), before);
    // The clock is no setting: it is still set.
    ask(frame({0, 0, 16, 0x00, 0x00, 0x00, 0x50}));
    EXPECT_EQ(ask(frame({0, 0, 15})), frame({0, 0, 15, 0x00, 0x00, 0x00, 0x50}));
}

TEST_F(SimMachineReplies, ClockSetNearTheEndOf32BitsWrapsOnTheWire) {
    // 0x7FFFFFFF plus 2 s is 0x80000001; the wire carries the low 32 bits.
    ask(frame({0, 0, 16, 0xFF, 0xFF, 0xFF, 0x7F}), kT0);
    EXPECT_EQ(ask(frame({0, 0, 15}), kT0 + 2000), frame({0, 0, 15, 0x01, 0x00, 0x00, 0x80}));
    // A negative time is taken with its sign and runs on through zero.
    ask(frame({0, 0, 16, 0xFF, 0xFF, 0xFF, 0xFF}), kT0);
    // The byte pattern FF FF FF FF is read as signed, so the clock is -1; 1.5 s later, one whole
    // second has passed and it reads 0.
    EXPECT_EQ(machine.clockAt(kT0), -1);
    EXPECT_EQ(ask(frame({0, 0, 15}), kT0 + 1500), frame({0, 0, 15, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(SimMachineReplies, SetServiceLogsAServiceResetAtTheMachineClock) {
    ask(frame({0, 0, 14, 0x78, 0x56, 0x34, 0x12}), kT0 + 3000);
    // Setting the service time appends a 6-byte record, so the pointer moves from 12 to 18.
    EXPECT_EQ(ask(frame({0, 0, 17})), frame({0, 0, 17, 18, 0}));
    // The new record at address 12 has time 0x4B911010, which is kClock plus 3 s, the machine
    // clock at kT0 + 3000. Its two data bytes are 17 and 0.
    EXPECT_EQ(ask(frame({0, 0, 5, 12, 0})), frame({0, 0, 5, 0x10, 0x10, 0x91, 0x4B, 17, 0}));
}

TEST_F(SimMachineReplies, CalibrationRunsTo99ThenReportsDone) {
    const Bytes start = frame({0, 0, 24, 0x6D, 0x2A, 0xC4, 0x19});
    const Bytes query = frame({0, 0, 23, 0x73, 0x58});
    machine.editState().calibrationMs = 20000;
    EXPECT_EQ(ask(start, kT0), frame({0, 0, 24}));
    struct Point {
        int64_t atMs;
        int progress;
    };
    // Progress is the elapsed part of calibrationMs rounded down: 19900 of 20000 is 99.5 and gives
    // 99. It reaches 100 only at the full 20000 ms and stays there.
    const Point points[] = {{0, 0},      {10000, 50},  {19900, 99},
                            {19999, 99}, {20000, 100}, {90000, 100}};
    for (const auto& p : points) {
        EXPECT_EQ(ask(query, kT0 + p.atMs), frame({0, 0, 23, p.progress})) << p.atMs;
    }
    // A second start: accepted once the first run is over.
    ask(start, kT0 + 100000);
    // The run keeps the 20 s length set above: 5000 of 20000 ms gives 25.
    EXPECT_EQ(ask(query, kT0 + 105000), frame({0, 0, 23, 25}));
}

TEST_F(SimMachineReplies, RepeatedStartsDoNotRestartARunningCalibration) {
    const Bytes start = frame({0, 0, 24, 0x6D, 0x2A, 0xC4, 0x19});
    const Bytes query = frame({0, 0, 23, 0x73, 0x58});
    ask(start, kT0);
    for (int i = 1; i <= 5; ++i) {
        ask(start, kT0 + i * 240);
    }
    // The starts repeat every 240 ms up to kT0 + 1200. The expected 50 at 10 s is half a run only
    // if the run is timed from the first start.
    EXPECT_EQ(ask(query, kT0 + 10000), frame({0, 0, 23, 50}));
}

TEST_F(SimMachineReplies, StartWithoutItsKeyStartsNothing) {
    // A missing key, a key with its last byte changed, and the key in reversed order: none may
    // start a run.
    const Bytes keys[] = {frame({0, 0, 24}), frame({0, 0, 24, 0x6D, 0x2A, 0xC4, 0x18}),
                          frame({0, 0, 24, 0x19, 0xC4, 0x2A, 0x6D})};
    for (const auto& start : keys) {
        ask(start, kT0);
        // After 1 s the query still reports the idle value 100, not the small progress of a
        // started run.
        EXPECT_EQ(ask(frame({0, 0, 23, 0x73, 0x58}), kT0 + 1000), frame({0, 0, 23, 100}));
    }
}

TEST_F(SimMachineReplies, WritesMarkTheStateChangedAndReadsDoNot) {
    const uint64_t before = machine.revision();
    // Read codes, including the address reads 5 and 21 with address 0, plus the unknown codes 2
    // and 99, leave the revision as it was.
    for (const int code : {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 2, 99}) {
        ask(frame({0, 0, code}));
    }
    EXPECT_EQ(machine.revision(), before);
    ask(frame({0, 0, 8, 1, 0, 15, 10}));
    EXPECT_GT(machine.revision(), before);
}

}  // namespace
}  // namespace kelo::sim
