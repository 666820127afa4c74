// A bad line between the tool and the machine, played by the simulator's fault options, in
// real time: dropped, short, garbled replies and replies with bytes after them. The engine
// dispatches whole replies only, never one made of pieces of two, and the link stays up.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "controls/control_ids.h"
#include "protocol/commands.h"
#include "tests/support/qt_printers.h"
#include "tests/support/realtime_session.h"
#include "tests/support/sim_process.h"
#include "tests/support/sim_records.h"

namespace kelo::test {
namespace {

// What a hit frame's reply becomes.
enum class Hit {
    Lost,     // never 12 bytes: incomplete at the reading tick
    Garbage,  // 12 bytes, but not the machine's reply
    Extra,    // the whole reply, then some bytes more
};

struct LineFault {
    const char* name;
    std::vector<std::string> options;
    int every;  // frames every, 2 * every, ... since the line came up are hit
    Hit hit;
};

void PrintTo(const LineFault& f, std::ostream* os) {
    *os << f.name;
}

// The replies the simulator sent, in frame order, from its --verbose report
// ("rx <frame> -> tx <reply>"); empty for a reply it dropped.
std::vector<std::string> sentReplies(const std::string& log) {
    std::vector<std::string> replies;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tx = line.find(" -> tx ");
        if (line.find(": rx ") == std::string::npos || tx == std::string::npos)
            continue;
        const std::string reply = line.substr(tx + 7);
        replies.push_back(reply == "(nothing)" ? std::string() : reply);
    }
    return replies;
}

bool hasHandler(int replyCode) {
    for (int code : {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23})
        if (replyCode == code)
            return true;
    return false;
}

class LineFaultTest : public ::testing::TestWithParam<LineFault> {
protected:
    void SetUp() override { ensureCoreApplication(); }
};

TEST_P(LineFaultTest, OnlyWholeRepliesAreDispatchedAndTheLinkStaysUp) {
    const LineFault& fault = GetParam();
    std::vector<std::string> args{"--seed-events", "6", "--verbose"};
    args.insert(args.end(), fault.options.begin(), fault.options.end());
    SimProcess sim(args);
    ASSERT_TRUE(sim.started());
    // A machine that differs from the window's start-up values in everything checked below.
    ASSERT_TRUE(sim.applyState("name=FAULTY LINE 42\nretrig=77\naux_out_mode=1\nversion=3v14\n"));

    RealtimeSession rt;
    auto& c = rt.controls;
    const QString retrigBefore = c.text(ctl::RetrigTime);
    const QString nameBefore = c.text(ctl::MachineName);
    ASSERT_NE(retrigBefore, "77");
    ASSERT_EQ(c.comboIndex(ctl::AuxOutMode), 0);
    rt.session.engine().OnConnect(QString::fromStdString(sim.linkPath()));
    ASSERT_TRUE(rt.session.engine().isConnected());

    // The Connect batch up to its event fetches: 10 start-up reads, then event pointer polls,
    // each answered one followed by the fetch of a record.
    ASSERT_TRUE(rt.runUntil([&] { return sim.frames().size() >= 30; }, 15000));

    const auto frames = sim.frames();
    const QStringList status = c.textHistory(ctl::StatusLine);  // one entry per reading
    const size_t readings = size_t(status.size());
    ASSERT_GE(readings, 28u);
    ASSERT_GE(frames.size(), readings) << "the reading tick sends the next frame";
    const std::vector<int> startUp{1, 1, 1, 1, 13, 3, 9, 11, 7, 19};
    for (size_t n = 1; n <= startUp.size(); ++n)
        ASSERT_EQ(frames[n - 1].code, startUp[n - 1]) << "frame " << n;

    auto hit = [&](size_t n) { return n % size_t(fault.every) == 0; };
    // The machine's reply to frame n does not reach its handler.
    auto lost = [&](size_t n) { return hit(n) && fault.hit != Hit::Extra; };
    auto incomplete = [&](size_t n) { return hit(n) && fault.hit == Hit::Lost; };

    if (fault.hit == Hit::Garbage) {
        // The protocol has no checksum: 12 garbled bytes are a complete reply, handled by their
        // byte 2. This seed garbles only into codes without a handler, so the faults stay
        // where the test expects them.
        const auto replies = sentReplies(sim.log());
        ASSERT_GE(replies.size(), readings);
        for (size_t n = 1; n <= readings; ++n) {
            if (hit(n)) {
                ASSERT_FALSE(hasHandler(hexByte(replies[n - 1], 2)))
                    << "frame " << n << " got " << replies[n - 1] << ": pick another seed";
            }
        }
    }

    // The status line after every reading: the version text after a whole reply (garbled ones
    // included), text 185 (empty here) after an incomplete one; never link loss.
    QString version = "1vXX";
    QStringList expectedStatus;
    for (size_t n = 1; n <= readings; ++n) {
        expectedStatus << (incomplete(n) ? QString() : version + ")");
        if (frames[n - 1].code == CMD_GET_VERSION && !lost(n))
            version = "3v14";  // shows from the next reply on
    }
    EXPECT_EQ(status, expectedStatus);
    EXPECT_TRUE(rt.session.engine().isConnected());
    EXPECT_EQ(c.text(ctl::ConnectButton), "Close");

    // Each start-up reply changed its controls exactly when it arrived whole.
    EXPECT_EQ(rt.session.engine().versionText(), lost(10) ? "1vXX" : "3v14");
    EXPECT_EQ(c.text(ctl::RetrigTime), lost(9) ? retrigBefore : QString("77"));
    if (!lost(7)) {
        EXPECT_EQ(c.text(ctl::MachineName), lost(8) ? nameBefore : QString("FAULTY LINE 42  "));
    }
    EXPECT_EQ(c.comboIndex(ctl::AuxOutMode), lost(6) ? 0 : 1);
    for (int id : {ctl::BattOk, ctl::MainsOk, ctl::Ready, ctl::SysOk})
        EXPECT_TRUE(c.isChecked(id)) << id;  // some status poll got through
    for (int id : {ctl::Heat, ctl::HtError, ctl::LowOk, ctl::FluidOk})
        EXPECT_FALSE(c.isChecked(id)) << id;

    // The list holds the machine's records that were fetched whole, in order; a record whose
    // reply was lost is skipped, and nothing else gets in.
    const auto records = simRecords(sim.state());
    QStringList expectedLines;
    int fetchesLost = 0;
    for (size_t n = 1; n <= readings; ++n) {
        if (frames[n - 1].code != CMD_GET_EVENT)
            continue;
        if (lost(n)) {
            ++fetchesLost;
            continue;
        }
        const int address = requestedAddress(frames[n - 1].hex);
        ASSERT_TRUE(records.count(address)) << "fetch of address " << address;
        expectedLines << linesOf(records.at(address), rt.texts);
    }
    EXPECT_EQ(c.listLines(ctl::EventList), expectedLines);
    if (fault.hit == Hit::Extra) {
        EXPECT_GE(eventLineCount(c), 3);
    } else {
        EXPECT_GE(fetchesLost, 1) << "no record request was hit; the case tests less than it says";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LineFaultTest,
    ::testing::Values(
        LineFault{"Dropped", {"--drop-every", "4"}, 4, Hit::Lost},
        // Every record request is hit: nothing may reach the list.
        LineFault{"ShortByOneByte", {"--short-every", "2"}, 2, Hit::Lost},
        LineFault{"OneByteOnly", {"--short-every", "5", "--short-length", "1"}, 5, Hit::Lost},
        LineFault{"Garbage", {"--garbage-every", "4", "--random-seed", "2"}, 4, Hit::Garbage},
        LineFault{"ExtraBytes", {"--extra-every", "2", "--random-seed", "5"}, 2, Hit::Extra}),
    [](const ::testing::TestParamInfo<LineFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelo::test
