// The command table on its own: frames built from a code and its payload builder, replies
// routed on their byte 2 to the handler of that code, and codes without either.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/command_table.h"

namespace kelo {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const Frame& f) {
    return Bytes(f.begin(), f.end());
}

class CommandTableTest : public ::testing::Test {
protected:
    // Code 4 has a builder only, 3 a handler only, 5 both; nothing else is in the table.
    CommandTable table{
        {3,
         {},
         [this](const Frame& r) {
             handled.push_back({"three", bytesOf(r)});
         }},
        {4,
         [](Frame& f) {
             f[3] = 0xA1;
             f[4] = 0xA2;
         },
         {}},
        {5, [](Frame& f) { f[5] = 0xB5; },
         [this](const Frame& r) {
             handled.push_back({"five", bytesOf(r)});
         }},
    };
    struct Call {
        std::string handler;
        Bytes reply;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> handled;
};

TEST_F(CommandTableTest, BuildsTheCodeBytesAndOnlyThePayloadItsBuilderWrites) {
    struct Case {
        int code;
        Bytes expected;  // from a frame of 0xEE bytes
    } cases[] = {
        {4, {0, 0, 4, 0xA1, 0xA2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {5, {0, 0, 5, 0xEE, 0xEE, 0xB5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {3, {0, 0, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},    // handler only
        {19, {0, 0, 19, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},  // not in it
        // Beyond a byte: only its low byte goes out, and no command's payload with it.
        {260, {0, 0, 4, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Frame frame;
        frame.fill(0xEE);
        table.buildFrame(c.code, frame);
        EXPECT_EQ(bytesOf(frame), c.expected);
    }
    EXPECT_TRUE(handled.empty());
}

TEST_F(CommandTableTest, RoutesAReplyOnItsByteTwoToThatCodesHandler) {
    const Frame five = {0xA0, 0xB0, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Frame three = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x42};
    EXPECT_TRUE(table.routeReply(five));
    EXPECT_TRUE(table.routeReply(three));
    EXPECT_EQ(handled, (std::vector<Call>{{"five", bytesOf(five)}, {"three", bytesOf(three)}}));
}

TEST_F(CommandTableTest, ReplyWithoutAHandlerIsLeftAlone) {
    for (int code : {0, 4, 19, 255}) {
        SCOPED_TRACE(code);
        Frame reply{};
        reply[2] = uint8_t(code);
        EXPECT_FALSE(table.routeReply(reply));
    }
    EXPECT_FALSE(CommandTable().routeReply(Frame{0, 0, 3}));
    EXPECT_TRUE(handled.empty());
}

}  // namespace
}  // namespace kelo
