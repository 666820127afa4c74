// Frame finding on a line without breaks, and the faults the simulator can play.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "sim/faults.h"
#include "sim/framer.h"

namespace kelo::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Tests for the framer and the fault player: FrameAssembler gets timestamped byte chunks, and
// FaultPlayer gets a FaultPolicy, a frame number and a reply. The framer gathers bytes into
// 12-byte frames and can hand back several frames from one chunk. It forgets a partial frame once
// the silence after its last byte exceeds the gap, and it reports a deadline at which expire()
// drops that frame. The fault tests check which fault wins when two counters hit the same frame,
// how short lengths are clamped, that hang-up marks only its one frame, and that garbage depends
// on the seed. Each test builds its own framer or player, so no state carries over between them.
Bytes sequence(size_t size, uint8_t first) {
    Bytes out(size);
    std::iota(out.begin(), out.end(), first);
    return out;
}

// copy_n reads exactly f.size() bytes, so the input must hold at least a full frame; longer inputs
// are cut to it.
Frame asFrame(const Bytes& bytes) {
    Frame f{};
    std::copy_n(bytes.begin(), f.size(), f.begin());
    return f;
}

// Each test gets a fresh framer with a 20 ms gap, given in microseconds like every timestamp
// passed to feed.
class SimFraming : public ::testing::Test {
protected:
    static constexpr int64_t kGapUs = 20000;
    FrameAssembler framer{kGapUs};
    // Returns only the frames this chunk completes; bytes of an unfinished frame stay inside the
    // framer.
    std::vector<Frame> feed(const Bytes& bytes, int64_t atUs) {
        return framer.feed(bytes.data(), bytes.size(), atUs);
    }
};

TEST_F(SimFraming, TwelveBytesInPiecesWithinTheGapMakeOneFrame) {
    const Bytes all = sequence(12, 0);
    EXPECT_TRUE(feed(Bytes(all.begin(), all.begin() + 1), 0).empty());
    EXPECT_TRUE(feed(Bytes(all.begin() + 1, all.begin() + 7), 15000).empty());
    // The silence is exactly kGapUs, and that still counts as inside the gap: 1 + 6 + 5 bytes join
    // into one frame.
    const auto frames = feed(Bytes(all.begin() + 7, all.end()), 35000);  // 20 ms after the last
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], asFrame(all));
    EXPECT_EQ(framer.pending(), 0u);
}

TEST_F(SimFraming, SilenceLongerThanTheGapDiscardsAPartialFrame) {
    EXPECT_TRUE(feed(sequence(5, 0xA0), 0).empty());
    const Bytes next = sequence(12, 0);
    // One microsecond past the gap, the five stale bytes are dropped first; if they were kept, the
    // frame would be those 5 plus the first 7 new bytes.
    const auto frames = feed(next, kGapUs + 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], asFrame(next));
}

TEST_F(SimFraming, ExpireDropsOnlyAfterTheGap) {
    feed(sequence(5, 0), 1000);
    ASSERT_TRUE(framer.deadline().has_value());
    // Expiring at exactly the gap after the last byte drops nothing, which matches the boundary in
    // the first test.
    EXPECT_EQ(framer.expire(1000 + kGapUs), 0u);
    EXPECT_EQ(framer.pending(), 5u);
    EXPECT_EQ(framer.expire(*framer.deadline()), 5u);
    EXPECT_EQ(framer.pending(), 0u);
    EXPECT_FALSE(framer.deadline().has_value());
}

TEST_F(SimFraming, BackToBackFramesSplitAtTwelveBytes) {
    // 27 bytes in one chunk give 12 + 12 complete frames, and the last 3 bytes wait for more
    // input.
    const Bytes bytes = sequence(27, 0);
    const auto frames = feed(bytes, 0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], asFrame(sequence(12, 0)));
    EXPECT_EQ(frames[1], asFrame(sequence(12, 12)));
    EXPECT_EQ(framer.pending(), 3u);
}

TEST(SimFaults, EveryKHitsFramesKTwoKAndSoOn) {
    const Bytes reply = sequence(12, 0x40);
    FaultPolicy policy;
    policy.dropEvery = 3;
    policy.shortEvery = 4;
    policy.shortLength = 7;
    policy.garbageEvery = 5;
    policy.extraEvery = 7;
    policy.delayMs = 33;
    FaultPlayer player(42);
    enum Kind { kPlain, kDrop, kShort, kGarbage, kExtra };
    // Frame 12 is hit by drop and short, frame 15 by drop and garbage: drop wins; 20 is short
    // and garbage, 28 short and extra: short wins; 35 is garbage and extra: garbage wins.
    const std::vector<Kind> expected{
        kPlain,   kPlain, kDrop, kShort, kGarbage, kDrop, kExtra,   kShort,  kDrop,
        kGarbage, kPlain, kDrop, kPlain, kExtra,   kDrop, kShort,   kPlain,  kDrop,
        kPlain,   kShort, kDrop, kPlain, kPlain,   kDrop, kGarbage, kPlain,  kDrop,
        kShort,   kPlain, kDrop, kPlain, kShort,   kDrop, kPlain,   kGarbage};
    // Frame numbers start at 1, so "every k" hits k, 2k and so on: drop hits 3, 6, 9; short hits
    // 4, 8; garbage hits 5, 10; extra hits 7, 14.
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint64_t n = i + 1;
        const Transmission tx = player.apply(policy, n, reply);
        // The delay is reported on every frame, dropped ones included.
        EXPECT_EQ(tx.delayMs, 33);
        EXPECT_FALSE(tx.hangupAfter);
        switch (expected[i]) {
            case kPlain:
                EXPECT_EQ(tx.bytes, reply) << "frame " << n;
                break;
            case kDrop:
                EXPECT_TRUE(tx.bytes.empty()) << "frame " << n;
                break;
            case kShort:
                EXPECT_EQ(tx.bytes, Bytes(reply.begin(), reply.begin() + 7)) << "frame " << n;
                break;
            case kGarbage:
                // Garbage keeps the reply's length but not its contents.
                EXPECT_EQ(tx.bytes.size(), 12u) << "frame " << n;
                EXPECT_NE(tx.bytes, reply) << "frame " << n;
                break;
            case kExtra:
                // ASSERT rather than EXPECT, so that a too-short result never reaches the 12-byte
                // slice below.
                ASSERT_GE(tx.bytes.size(), 13u) << "frame " << n;
                EXPECT_LE(tx.bytes.size(), 16u) << "frame " << n;
                EXPECT_EQ(Bytes(tx.bytes.begin(), tx.bytes.begin() + 12), reply) << "frame " << n;
                break;
        }
    }
}

TEST(SimFaults, ShortRepliesNeverReachTwelveBytes) {
    const Bytes reply = sequence(12, 0);
    // Lengths are clamped into 0..11, so 12 and 99 give 11 and -3 gives 0; a short reply is never
    // a complete frame.
    for (const int length : {0, 1, 11, 12, 99, -3}) {
        FaultPolicy policy;
        policy.shortEvery = 1;
        policy.shortLength = length;
        FaultPlayer player;
        const size_t size = player.apply(policy, 1, reply).bytes.size();
        EXPECT_LT(size, 12u) << length;
        EXPECT_EQ(size, size_t(std::clamp(length, 0, 11))) << length;
    }
}

TEST(SimFaults, HangUpFollowsExactlyFrameN) {
    FaultPolicy policy;
    policy.hangupAfter = 4;
    policy.dropEvery = 4;
    FaultPlayer player;
    // Frame 8 is also dropped by dropEvery = 4, yet it carries no hang-up: hangupAfter marks frame
    // 4 only, not its multiples.
    for (uint64_t n = 1; n <= 8; ++n) {
        const Transmission tx = player.apply(policy, n, sequence(12, 0));
        EXPECT_EQ(tx.hangupAfter, n == 4) << n;
    }
}

TEST(SimFaults, NoFaultsByDefault) {
    FaultPlayer player;
    const Bytes reply = sequence(12, 9);
    for (uint64_t n = 1; n <= 50; ++n) {
        // A default-built policy leaves all 50 replies untouched and never hangs up; the delay is
        // not checked here.
        const Transmission tx = player.apply(FaultPolicy{}, n, reply);
        EXPECT_EQ(tx.bytes, reply);
        EXPECT_FALSE(tx.hangupAfter);
    }
}

TEST(SimFaults, TheSameSeedPlaysTheSameGarbage) {
    FaultPolicy policy;
    policy.garbageEvery = 1;
    // Players with equal seeds must produce equal garbage, and seed 8 must produce different
    // garbage for this input.
    FaultPlayer a(7), b(7), c(8);
    const Bytes reply(12, 0);
    const Bytes fromA = a.apply(policy, 1, reply).bytes;
    EXPECT_EQ(fromA, b.apply(policy, 1, reply).bytes);
    EXPECT_NE(fromA, c.apply(policy, 1, reply).bytes);
}

}  // namespace
}  // namespace kelo::sim
