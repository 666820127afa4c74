#include <gtest/gtest.h>

#include <vector>

#include "link/msg_stack.h"

namespace kelo {
namespace {

// Pops until the stack reports empty, the way the engine takes codes out.
std::vector<int> drain(MsgStack& stack) {
    std::vector<int> codes;
    while (stack.GetCount() > 0)
        codes.push_back(stack.Pop());
    return codes;
}

TEST(MsgStack, LastPushedComesOutFirstAndEmptyPopGivesZero) {
    MsgStack stack;
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_EQ(stack.Pop(), 0);
    stack.Push(1);
    stack.Push(2);
    stack.Push(3);
    EXPECT_EQ(stack.GetCount(), 3);
    EXPECT_EQ(stack.Pop(), 3);
    EXPECT_EQ(stack.Pop(), 2);
    EXPECT_EQ(stack.Pop(), 1);
    EXPECT_EQ(stack.Pop(), 0);
    EXPECT_EQ(stack.GetCount(), 0);  // an empty pop does not go below zero
    EXPECT_EQ(stack.Pop(), 0);
}

TEST(MsgStack, PushOntoFullStackIsDroppedAndHeldCodesStay) {
    MsgStack stack;
    for (int i = 1; i <= 96; ++i)
        stack.Push(100 + i);
    EXPECT_EQ(stack.GetCount(), 96);
    stack.Push(999);
    stack.Push(998);
    EXPECT_EQ(stack.GetCount(), 96);
    EXPECT_EQ(stack.Pop(), 196);  // the 96th code, not the dropped ones

    std::vector<int> expected;
    for (int i = 95; i >= 1; --i)
        expected.push_back(100 + i);
    EXPECT_EQ(drain(stack), expected);

    // Room freed by pops is usable again.
    stack.Push(7);
    EXPECT_EQ(stack.Pop(), 7);
}

TEST(MsgStack, ClearEmptiesAndTheStackIsUsableAfterwards) {
    MsgStack stack;
    for (int code : {4, 5, 6})
        stack.Push(code);
    stack.Clear();
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_EQ(stack.Pop(), 0);
    stack.Push(12);
    EXPECT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack.Pop(), 12);
    EXPECT_EQ(stack.Pop(), 0);

    // A full stack cleared takes a whole batch again (the Connect batch after a failed one).
    for (int i = 0; i < 120; ++i)
        stack.Push(1);
    stack.Clear();
    for (int i = 1; i <= 67; ++i)
        stack.Push(i);
    EXPECT_EQ(stack.GetCount(), 67);
    EXPECT_EQ(stack.Pop(), 67);
}

// Batches are pushed in the reverse of their sending order; a follow-up pushed while codes
// wait goes out before them.
TEST(MsgStack, ReversedBatchGoesOutInOrderAndFollowUpJumpsAhead) {
    MsgStack stack;
    const std::vector<int> sendingOrder = {10, 11, 12, 13};
    for (auto it = sendingOrder.rbegin(); it != sendingOrder.rend(); ++it)
        stack.Push(*it);
    EXPECT_EQ(stack.Pop(), 10);
    stack.Push(20);  // a reply handler's follow-up
    EXPECT_EQ(drain(stack), (std::vector<int>{20, 11, 12, 13}));
}

}  // namespace
}  // namespace kelo
