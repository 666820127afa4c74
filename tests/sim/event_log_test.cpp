// The simulated machine's event log: pointer, records, wrap-around, seeding.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sim/machine.h"

namespace kelo::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the given bytes to the front of a 12-byte zeroed frame and returns the machine's reply.
// Byte 2 is the command, and bytes 3 and 4 hold a little-endian address where one is needed.
Bytes ask(Machine& machine, std::initializer_list<int> bytes) {
    Bytes command(12, 0);
    size_t i = 0;
    for (const int b : bytes) {
        command[i++] = uint8_t(b);
    }
    return machine.handleFrame(command.data(), 0);
}

// Zero-pads the expected frame to 12 bytes, so each test lists only the leading bytes that matter.
Bytes reply(std::initializer_list<int> bytes) {
    Bytes out(12, 0);
    size_t i = 0;
    for (const int b : bytes) {
        out[i++] = uint8_t(b);
    }
    return out;
}

// Command 17 answers with the log pointer in bytes 3 and 4; on an empty log both the pointer and a
// read at address 0 are all zeros.
TEST(SimEventLog, EmptyLogHasPointerZeroAndZeroRecords) {
    Machine machine;
    EXPECT_EQ(ask(machine, {0, 0, 17}), reply({0, 0, 17, 0, 0}));
    EXPECT_EQ(ask(machine, {0, 0, 21, 0, 0}), reply({0, 0, 21}));
}

// Each record is 6 bytes: a 4-byte little-endian timestamp, the code and the detail. -1 appears as
// FF FF FF FF, the second record starts at address 6, and the pointer after two records is 12.
TEST(SimEventLog, RecordsAreStoredLittleEndianWithCodeAndDetail) {
    Machine machine;
    machine.appendEvent({-1, 9, 0x87});
    machine.appendEvent({0x7FFFFFFF, 255, 0});
    EXPECT_EQ(ask(machine, {0, 0, 5, 0, 0}), reply({0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF, 9, 0x87}));
    EXPECT_EQ(ask(machine, {0, 0, 5, 6, 0}), reply({0, 0, 5, 0xFF, 0xFF, 0xFF, 0x7F, 255, 0}));
    EXPECT_EQ(ask(machine, {0, 0, 17}), reply({0, 0, 17, 12, 0}));
}

// The full log holds kLogRecords records of 6 bytes, 8160 bytes in total, so the pointer reads
// 0x1FE0 instead of going back to 0. The next append overwrites address 0 and moves the pointer to
// 6. The record left at 6 is the second original one, 1001 = 0x3E9, shown as E9 03.
TEST(SimEventLog, FullLogReportsPointer8160ThenWrapsToTheStart) {
    Machine machine;
    for (int i = 0; i < kLogRecords; ++i) {
        machine.appendEvent({1000 + i, 1, 0});
    }
    EXPECT_EQ(ask(machine, {0, 0, 17}), reply({0, 0, 17, 0xE0, 0x1F}));
    // The last record sits at 8154 (0x1FDA); 1000 + 1359 = 0x937.
    EXPECT_EQ(ask(machine, {0, 0, 21, 0xDA, 0x1F}), reply({0, 0, 21, 0x37, 0x09, 0, 0, 1, 0}));

    machine.appendEvent({0x11223344, 2, 0});
    EXPECT_EQ(ask(machine, {0, 0, 17}), reply({0, 0, 17, 6, 0}));
    EXPECT_EQ(ask(machine, {0, 0, 5, 0, 0}), reply({0, 0, 5, 0x44, 0x33, 0x22, 0x11, 2, 0}));
    // The older records after the pointer are still there, as in a ring.
    EXPECT_EQ(ask(machine, {0, 0, 5, 6, 0}), reply({0, 0, 5, 0xE9, 0x03, 0, 0, 1, 0}));
}

// The read covers 8157 to 8162. The last record occupies 8154 to 8159, so its timestamp's high
// byte, its code and its detail come first, and the three bytes past 8159 read as zero.
TEST(SimEventLog, ReadsReachingPastTheLogGiveZerosThere) {
    Machine machine;
    for (int i = 0; i < kLogRecords; ++i) {
        machine.appendEvent({0x01010101, 3, 0x33});
    }
    // 8157 = 0x1FDD: three bytes of the last record, then nothing.
    EXPECT_EQ(ask(machine, {0, 0, 21, 0xDD, 0x1F}), reply({0, 0, 21, 0x01, 3, 0x33, 0, 0, 0}));
}

// The read at 0 also returns zeros, so clearing wipes the record bytes and not just the pointer.
TEST(SimEventLog, ClearEmptiesTheLog) {
    Machine machine;
    machine.appendEvent({5, 1, 0});
    machine.clearEvents();
    EXPECT_EQ(ask(machine, {0, 0, 17}), reply({0, 0, 17, 0, 0}));
    EXPECT_EQ(ask(machine, {0, 0, 5, 0, 0}), reply({0, 0, 5}));
}

// Forty records of 6 bytes give pointer 240. The oldest one is stamped 40 × 60 = 2400 before kNow,
// and each later one is strictly later and still before kNow.
TEST(SimEventLog, SeededRecordsAreListedCodesInTimeOrderBeforeNow) {
    Machine machine;
    constexpr int64_t kNow = 1300000000;
    seedEvents(machine, 40, kNow, 60);
    EXPECT_EQ(machine.state().eventPointer, 240);
    const std::set<int> listed{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17};
    std::set<int> seen;
    int64_t previous = INT64_MIN;
    for (int address = 0; address < 240; address += kRecordSize) {
        const EventRecord r = machine.decodedAt(address);
        EXPECT_TRUE(listed.count(r.code)) << "unlisted code " << int(r.code) << " at " << address;
        EXPECT_GT(r.timestamp, previous);
        EXPECT_LT(r.timestamp, kNow);
        previous = r.timestamp;
        seen.insert(r.code);
    }
    EXPECT_EQ(machine.decodedAt(0).timestamp, kNow - 40 * 60);
    EXPECT_TRUE(seen.count(8) && seen.count(9)) << "input and status changes give detail lines";
}

// kLogRecords + 2 records wrap around: the last two land at addresses 0 and 6, so the pointer is
// 12. The newest, at 6, is one step of 1 before the given now.
TEST(SimEventLog, SeedingMoreThanTheLogHoldsWraps) {
    Machine machine;
    seedEvents(machine, kLogRecords + 2, 2000000000, 1);
    EXPECT_EQ(machine.state().eventPointer, 12);
    EXPECT_EQ(machine.decodedAt(6).timestamp, 2000000000 - 1);
}

// Comments, blank lines, leading blanks, CRLF line ends and 0x hex are accepted; a missing detail
// becomes 0. 0xFFFFFFFF is stored as the signed 32-bit value -1.
TEST(SimEventLog, EventLinesParseDecimalHexAndComments) {
    std::vector<EventRecord> records;
    std::string error;
    ASSERT_TRUE(
        parseEventLines("# a log\n"
                        "1267798029 1\n"
                        "\n"
                        "  0x4B911100 8 0x45\r\n"
                        "-1 9 135\n"
                        "0xFFFFFFFF 0 0\n",
                        records, error))
        << error;
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].timestamp, 1267798029);
    EXPECT_EQ(records[0].code, 1);
    EXPECT_EQ(records[0].detail, 0);
    EXPECT_EQ(records[1].timestamp, 0x4B911100);
    EXPECT_EQ(records[1].detail, 0x45);
    EXPECT_EQ(records[2].timestamp, -1);
    EXPECT_EQ(records[3].timestamp, -1) << "the unsigned image of -1";
}

TEST(SimEventLog, BadEventLinesNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 1\n12\n", "line 2: expected \"timestamp code [detail]\""},
        {"1 1 1 1\n", "line 1: expected \"timestamp code [detail]\""},
        {"1 256\n", "line 1: code and detail must be 0..255"},
        {"1 1 -1\n", "line 1: code and detail must be 0..255"},
        {"4294967296 1\n", "line 1: timestamp out of 32-bit range"},
        {"-2147483649 1\n", "line 1: timestamp out of 32-bit range"},
        {"12x 1\n", "line 1: not a number: 12x"},
    };
    for (const auto& c : cases) {
        std::vector<EventRecord> records;
        std::string error;
        EXPECT_FALSE(parseEventLines(c.text, records, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
}  // namespace kelo::sim
