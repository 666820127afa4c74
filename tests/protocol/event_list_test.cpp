// The event list on the exchange engine: live monitor records, the Get All download with its
// ends (bound, unlisted code, lost reply, lost link), Clear and Get All during a download, the
// progress label and the scroll rule.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "controls/control_ids.h"
#include "link/msg_stack.h"
#include "protocol/event_list.h"
#include "protocol/exchange_engine.h"
#include "protocol/machine_session.h"
#include "tests/support/fake_controls.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/scoped_time_zone.h"
#include "texts/cp1252.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::FakeClock;
using test::FakeControls;
using test::FakeSerialPort;
using test::ScopedTimeZone;
using Bytes = std::vector<uint8_t>;
using Record = std::array<uint8_t, 6>;  // reply bytes 3 to 8

// 2010-03-05 14:07:09 UTC plus `second` seconds, little-endian, then the code and detail.
Record rec(int second, uint8_t code, uint8_t detail = 0) {
    const uint32_t t = 0x4B91100Du + uint32_t(second);
    return {uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24), code, detail};
}

const Record kErased{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The machine's side: an event log answered record by record, an event pointer, and replies
// that can be cut short.
struct Machine {
    std::vector<Record> log;         // record i at address 6 * i; beyond it the log reads erased
    int pointer = 0;                 // event pointer reply
    std::set<int> cutGetAllAt;       // Get All addresses whose next reply arrives incomplete
    std::set<int> misnamedGetAllAt;  // ... whose next reply comes under code 1
    std::vector<int> getAllAddresses;
    std::vector<int> getEventAddresses;
    std::vector<int> codes;

    Bytes answer(const Bytes& frame) {
        const int code = frame[2];
        const int address = frame[3] | frame[4] << 8;
        codes.push_back(code);
        Bytes reply(12, 0);
        reply[2] = uint8_t(code);
        if (code == 21 || code == 5) {
            (code == 21 ? getAllAddresses : getEventAddresses).push_back(address);
            const size_t index = size_t(address / 6);
            const Record& r = index < log.size() ? log[index] : kErased;
            std::copy(r.begin(), r.end(), reply.begin() + 3);
            if (code == 21 && cutGetAllAt.erase(address))
                reply.resize(7);
            if (code == 21 && misnamedGetAllAt.erase(address))
                reply[2] = 1;
        } else if (code == 17) {
            reply[3] = uint8_t(pointer);
            reply[4] = uint8_t(pointer >> 8);
        }
        return reply;
    }
};

constexpr int kList = ctl::EventList;
constexpr int kLabel = ctl::GetAllProgress;

class EventListTest : public ::testing::Test {
protected:
    EventListTest() {
        port.responder = [this](const Bytes& frame) { return machine.answer(frame); };
    }

    // The link up, without the Connect batch.
    void connect() {
        port.OpenPort("/dev/ttyTEST");
        engine.stateForTesting().connected = true;
        engine.stateForTesting().firstPoll = false;
    }

    // One timer firing, as the main window runs it.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            engine.OnExchangeTick();
            events.afterExchangeTick();
        }
    }

    // Ticks until the download has ended; false when it runs on past `limit` ticks.
    bool runDownload(int limit = 10000) {
        for (int i = 0; i < limit && events.downloadRunning(); ++i)
            tick();
        return !events.downloadRunning();
    }

    QStringList list() const { return controls.listLines(kList); }

    ScopedTimeZone utc{"UTC"};
    QTemporaryDir dir;
    TextTable texts{dir.path() + "/texts.txt"};
    FakeControls controls;
    FakeClock millis;
    FakeSerialPort port{&millis};
    Machine machine;
    MachineSession session{port, millis, controls, texts};
    MsgStack& stack = session.stack();
    ExchangeEngine& engine = session.engine();
    EventList& events = session.events();
};

const char* const kLine0 = "Event = System Set at             03/05/10 14:07:09";
const char* const kLine1 = "Event = Status Change at           03/05/10 14:07:10";
const char* const kDetail1 =
    "***Status = Bat on,Mains on,Ready on,Temp-err off,Low flu off,No flu off,Sys ok,";
const char* const kLine2 = "Event = System Unset at           03/05/10 14:07:11";
const char* const kLine3 = "Event = Input Change at           03/05/10 14:07:12";
const char* const kDetail3 =
    "***Inputs = smoke off,set on,fire off,aux-in off,test off,Case closed,OS off,PIR on,";
const char* const kLine4 = "Event = Panic Activation at       03/05/10 14:07:13";
const char* const kEnd = "Event =  ??? 03/05/10 14:07:14";

// A log of five records, then a record of an unlisted code.
std::vector<Record> smallLog() {
    return {rec(0, 1), rec(1, 9, 0x87), rec(2, 2), rec(3, 8, 0x45), rec(4, 10), rec(5, 0)};
}
const QStringList kSmallLogLines{kLine0, kLine1, kDetail1, kLine2, kLine3, kDetail3, kLine4, kEnd};

TEST_F(EventListTest, LiveMonitorRecordsReachTheList) {
    machine.log = {rec(0, 1), rec(3, 8, 0x45)};
    machine.pointer = 12;
    connect();
    tick(60);
    EXPECT_EQ(machine.getEventAddresses, (std::vector<int>{0, 6}));
    EXPECT_EQ(list(), (QStringList{kLine0, kLine3, kDetail3}));
    EXPECT_FALSE(controls.isVisible(kLabel));
    EXPECT_TRUE(controls.textHistory(kLabel).isEmpty());
}

TEST_F(EventListTest, GetAllReadsTheLogUpToAnUnlistedCode) {
    machine.log = smallLog();
    machine.pointer = 30;  // five records written
    controls.addListLine(kList, "an older line");
    connect();
    // The monitor has them all.
    engine.stateForTesting().nextEventAddress = 30;
    tick(3);  // the idle batch is under way
    events.OnGetAll();
    EXPECT_TRUE(list().isEmpty());
    EXPECT_TRUE(controls.isVisible(kLabel));
    EXPECT_EQ(controls.text(kLabel).toStdString(), "Get All: 0 of 1360 records");

    ASSERT_TRUE(runDownload());
    EXPECT_EQ(machine.getAllAddresses, (std::vector<int>{0, 6, 12, 18, 24, 30}));
    EXPECT_EQ(list(), kSmallLogLines);
    EXPECT_EQ(engine.getAllAddress(), 0);
    EXPECT_FALSE(controls.isVisible(kLabel));
    // The capacity until the monitor has read the event pointer, then the records it counts
    // (never fewer than have arrived: the record that ends the log is listed too).
    EXPECT_EQ(controls.textHistory(kLabel),
              (QStringList{"Get All: 0 of 1360 records", "Get All: 1 of about 5 records",
                           "Get All: 2 of about 5 records", "Get All: 3 of about 5 records",
                           "Get All: 4 of about 5 records", "Get All: 5 of about 5 records"}));

    // The rest of the interrupted batch and the monitor go on; nothing more is asked for.
    const size_t before = machine.codes.size();
    tick(30);
    EXPECT_EQ(machine.getAllAddresses.size(), 6u);
    EXPECT_GT(machine.codes.size(), before + 5);
}

// A front end without a list box reads the records behind the lines: their address, fields
// and label, in list order, for Get All and for the monitor alike.
TEST_F(EventListTest, RecordsBehindTheLinesCarryAddressFieldsAndLabel) {
    machine.log = smallLog();
    connect();
    events.OnGetAll();
    ASSERT_TRUE(runDownload());
    const QList<EventList::Record>& records = events.records();
    ASSERT_EQ(records.size(), 6);
    struct Expected {
        int address;
        int code;
        int detail;
        const char* label;
        const char* detailLine;
    };
    const Expected expected[] = {
        {0, 1, 0, "System Set at             ", ""},
        {6, 9, 0x87, "Status Change at           ", kDetail1},
        {12, 2, 0, "System Unset at           ", ""},
        {18, 8, 0x45, "Input Change at           ", kDetail3},
        {24, 10, 0, "Panic Activation at       ", ""},
        {30, 0, 0, " ??? ", ""},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const EventList::Record& r = records.at(i);
        EXPECT_EQ(r.address, expected[i].address);
        EXPECT_EQ(r.time, 0x4B91100D + i);
        EXPECT_EQ(r.code, expected[i].code);
        EXPECT_EQ(r.detail, expected[i].detail);
        EXPECT_EQ(r.label.toStdString(), expected[i].label);
        EXPECT_EQ(r.detailLine.toStdString(), expected[i].detailLine);
    }
    EXPECT_EQ(records.at(3).eventLine.toStdString(), kLine3);

    events.OnClearEvents();
    EXPECT_TRUE(events.records().isEmpty());
}

// startMonitorAt: the monitor goes on from the address given, without the look-back of a first
// poll; from the end of the log a poll reads the pointer and fetches nothing.
TEST_F(EventListTest, MonitorStartedAtAnAddressFetchesFromThere) {
    machine.log = {rec(0, 1), rec(1, 9, 0x87), rec(2, 2)};
    machine.pointer = 18;
    port.OpenPort("/dev/ttyTEST");
    engine.stateForTesting().connected = true;
    EXPECT_EQ(engine.eventPointer(), -1);

    auto poll = [this] {
        stack.Push(CMD_GET_EVENT_POINTER);
        while (stack.GetCount() > 0 || engine.awaitingReplyTo() != 0)
            tick();
    };
    engine.startMonitorAt(kEventLogBytes);
    poll();
    EXPECT_EQ(engine.eventPointer(), 18);
    EXPECT_TRUE(machine.getEventAddresses.empty());

    engine.startMonitorAt(6);
    for (int i = 0; i < 3; ++i)
        poll();
    EXPECT_EQ(machine.getEventAddresses, (std::vector<int>{6, 12}));
    ASSERT_EQ(events.records().size(), 2);
    EXPECT_EQ(events.records().at(0).address, 6);
    EXPECT_EQ(events.records().at(1).address, 12);
    EXPECT_EQ(engine.completeReplies(), 6);
    EXPECT_EQ(engine.incompleteReplies(), 0);
}

TEST_F(EventListTest, UnlistedCodeAtAddressZeroListsOneLine) {
    machine.log = {rec(0, 0)};
    connect();
    events.OnGetAll();
    ASSERT_TRUE(runDownload());
    EXPECT_EQ(machine.getAllAddresses, (std::vector<int>{0}));
    EXPECT_EQ(list(), (QStringList{"Event =  ??? 03/05/10 14:07:09"}));
}

TEST_F(EventListTest, FullLogAsksForEveryAddressBelowTheBoundAndStops) {
    for (int i = 0; i < 1360; ++i)
        machine.log.push_back(rec(i, 1));
    connect();
    events.OnGetAll();
    ASSERT_TRUE(runDownload(3000));

    std::vector<int> expected;
    for (int a = 0; a < 8160; a += 6)
        expected.push_back(a);
    EXPECT_EQ(machine.getAllAddresses, expected);
    EXPECT_EQ(engine.getAllAddress(), 8160);
    ASSERT_EQ(list().size(), 1360);
    EXPECT_EQ(list().last().toStdString(), "Event = System Set at             03/05/10 14:29:48");
    EXPECT_EQ(controls.listTopRow(kList), 1357);
    EXPECT_EQ(events.recordsReceived(), 1360);
    EXPECT_EQ(controls.textHistory(kLabel).last().toStdString(), "Get All: 1359 of 1360 records");
    EXPECT_FALSE(controls.isVisible(kLabel));

    tick(40);
    EXPECT_EQ(machine.getAllAddresses.size(), 1360u);
    EXPECT_EQ(list().size(), 1360);
}

TEST_F(EventListTest, IncompleteReplyEndsTheDownload) {
    machine.log = smallLog();
    machine.cutGetAllAt = {12};
    connect();
    events.OnGetAll();
    ASSERT_TRUE(runDownload(100));
    EXPECT_EQ(machine.getAllAddresses, (std::vector<int>{0, 6, 12}));
    EXPECT_EQ(list(), (QStringList{kLine0, kLine1, kDetail1}));
    EXPECT_FALSE(controls.isVisible(kLabel));
    EXPECT_TRUE(engine.isConnected());

    // The idle batch takes over; no further Get All request.
    tick(30);
    EXPECT_EQ(machine.getAllAddresses.size(), 3u);
    EXPECT_EQ(list().size(), 3);
}

TEST_F(EventListTest, LostLinkEndsTheDownload) {
    machine.log = smallLog();
    connect();
    events.OnGetAll();
    tick(5);  // records 0 and 6 in, the request for 12 on the line
    ASSERT_EQ(list().size(), 3);
    port.gone = true;
    tick(2);
    EXPECT_FALSE(engine.isConnected());
    EXPECT_FALSE(events.downloadRunning());
    EXPECT_FALSE(controls.isVisible(kLabel));
    EXPECT_EQ(list().size(), 3);
}

TEST_F(EventListTest, ClearDuringADownloadLetsItGoOn) {
    machine.log = smallLog();
    connect();
    events.OnGetAll();
    tick(5);
    ASSERT_EQ(list(), (QStringList{kLine0, kLine1, kDetail1}));
    events.OnClearEvents();
    EXPECT_TRUE(list().isEmpty());
    EXPECT_TRUE(controls.isVisible(kLabel));
    EXPECT_EQ(engine.getAllAddress(), 12);

    ASSERT_TRUE(runDownload(100));
    EXPECT_EQ(machine.getAllAddresses, (std::vector<int>{0, 6, 12, 18, 24, 30}));
    EXPECT_EQ(list(), (QStringList{kLine2, kLine3, kDetail3, kLine4, kEnd}));
    EXPECT_EQ(controls.textHistory(kLabel).last().toStdString(), "Get All: 5 of 1360 records");
}

// Get All pressed again while a request is on the line, `ticks` ticks into a download: the
// list ends up holding every record from address 0 on exactly once, and nothing is asked for
// after the end of the log.
struct RestartCase {
    int ticks;
    std::vector<int> addresses;  // what the machine is asked for, in order
};

class GetAllRestart : public EventListTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(GetAllRestart, StartsAgainFromAddressZero) {
    const RestartCase& c = GetParam();
    machine.log = smallLog();
    connect();
    events.OnGetAll();
    tick(c.ticks);
    ASSERT_EQ(engine.stateForTesting().replyCountdown, 2);
    ASSERT_TRUE(events.downloadRunning());
    events.OnGetAll();
    EXPECT_TRUE(list().isEmpty());
    EXPECT_EQ(controls.text(kLabel).toStdString(), "Get All: 0 of 1360 records");

    ASSERT_TRUE(runDownload(100));
    tick(40);
    EXPECT_EQ(machine.getAllAddresses, c.addresses);
    EXPECT_EQ(list(), kSmallLogLines);
    EXPECT_EQ(events.recordsReceived(), 6);
}

INSTANTIATE_TEST_SUITE_P(
    RequestOnTheLine, GetAllRestart,
    ::testing::Values(RestartCase{1, {0, 6, 12, 18, 24, 30}},  // the request for 0
                      RestartCase{5, {0, 6, 12, 0, 6, 12, 18, 24, 30}},
                      RestartCase{9, {0, 6, 12, 18, 24, 0, 6, 12, 18, 24, 30}},
                      // the request for the record that would end the log
                      RestartCase{11, {0, 6, 12, 18, 24, 30, 0, 6, 12, 18, 24, 30}}),
    [](const auto& info) { return "AfterTick" + std::to_string(info.param.ticks); });

// Get All pressed while the request on the line gets no reply of its own: the press still
// starts the download again from address 0.
TEST_F(EventListTest, GetAllPressedWhileItsRequestIsLostStillRestarts) {
    struct Case {
        const char* what;
        std::set<int> Machine::*fault;
    };
    const Case cases[] = {
        {"reply cut short", &Machine::cutGetAllAt},
        {"reply under another code", &Machine::misnamedGetAllAt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine = Machine{};
        machine.log = smallLog();
        (machine.*c.fault) = {12};
        stack.Clear();
        engine.stateForTesting() = {};
        connect();
        events.OnGetAll();
        tick(5);  // records 0 and 6 in, the request for 12 on the line
        ASSERT_EQ(engine.awaitingReplyTo(), 21);
        events.OnGetAll();
        EXPECT_TRUE(list().isEmpty());

        ASSERT_TRUE(runDownload(100));
        tick(40);
        EXPECT_EQ(machine.getAllAddresses, (std::vector<int>{0, 6, 12, 0, 6, 12, 18, 24, 30}));
        EXPECT_EQ(list(), kSmallLogLines);
        EXPECT_FALSE(controls.isVisible(kLabel));
    }
}

TEST_F(EventListTest, GetAllPressedTwiceBeforeItIsSentAsksOnce) {
    machine.log = smallLog();
    connect();
    events.OnGetAll();
    events.OnGetAll();
    EXPECT_EQ(stack.GetCount(), 1);
    ASSERT_TRUE(runDownload(100));
    EXPECT_EQ(machine.getAllAddresses, (std::vector<int>{0, 6, 12, 18, 24, 30}));
    EXPECT_EQ(list(), kSmallLogLines);
}

TEST_F(EventListTest, GetAllWhileDisconnectedWaitsUntilConnectClearsTheQueue) {
    machine.log = smallLog();
    controls.addListLine(kList, "an older line");
    events.OnGetAll();
    EXPECT_TRUE(list().isEmpty());
    tick(5);
    EXPECT_TRUE(events.downloadRunning());
    EXPECT_TRUE(controls.isVisible(kLabel));
    EXPECT_EQ(stack.GetCount(), 1);

    engine.QueueConnectBatch();
    port.OpenPort("/dev/ttyTEST");
    engine.stateForTesting().connected = true;
    tick();
    EXPECT_FALSE(events.downloadRunning());
    EXPECT_FALSE(controls.isVisible(kLabel));
    tick(200);
    EXPECT_TRUE(machine.getAllAddresses.empty());
}

TEST_F(EventListTest, GetAllReplyToAnotherRequestIsNotARecord) {
    connect();
    // The machine answers a status poll with an event record under reply code 21.
    port.responder = [this](const Bytes& frame) {
        machine.codes.push_back(frame[2]);
        const Record r = rec(0, 1);
        Bytes reply{0, 0, 21, r[0], r[1], r[2], r[3], r[4], r[5], 0, 0, 0};
        return reply;
    };
    stack.Push(1);
    tick(3);
    EXPECT_TRUE(list().isEmpty());
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_EQ(engine.getAllAddress(), 0);
}

TEST_F(EventListTest, ProgressTextComesFromTheTextTable) {
    QFile f(texts.filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Languages:Deutsch DE;\nNames:Deutsch;\n2010;;%1 von %2 Eintr\xE4gen;\n");
    f.close();
    texts.loadLanguages();
    events.OnGetAll();
    EXPECT_EQ(controls.text(kLabel), QString::fromUtf8("0 von 1360 Einträgen"));
}

TEST_F(EventListTest, ListScrollsToKeepTheNewestLinesInView) {
    struct Case {
        int linesBefore;
        bool withDetail;
        int topRow;  // -1: not scrolled
    } cases[] = {
        {0, false, -1}, {4, false, -1}, {3, true, -1}, {5, false, 3},
        {4, true, 3},   {6, false, 4},  {5, true, 4},  {20, true, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linesBefore);
        controls.clearList(kList);
        for (int i = 0; i < c.linesBefore; ++i)
            controls.addListLine(kList, "x");
        controls.setListTopRow(kList, -1);
        events.AddRecordLines("Event = line", c.withDetail ? "***Status = detail" : "");
        EXPECT_EQ(list().size(), c.linesBefore + (c.withDetail ? 2 : 1));
        EXPECT_EQ(list().last().toStdString(),
                  c.withDetail ? "***Status = detail" : "Event = line");
        EXPECT_EQ(controls.listTopRow(kList), c.topRow);
    }
}

// A chatty machine cannot grow the list without bound: beyond kMaxLines the oldest records go,
// whole, and the first line says so, once however many go after it. Clear starts afresh.
TEST_F(EventListTest, ListKeepsTheNewestLinesAndSaysOnceThatOlderOnesWent) {
    const QString notice = QString::fromUtf16(u"\u2026 older lines dropped");
    const int max = EventList::kMaxLines;
    // Records of two lines (an input change) and of one, alternating: "e<n>" and "***d<n>".
    int added = 0;
    auto addRecords = [&](int count) {
        for (int i = 0; i < count; ++i, ++added) {
            const QString n = QString::number(added);
            events.AddRecordLines("e" + n, added % 2 == 0 ? "***d" + n : QString());
        }
    };
    // 2 lines per even record, 1 per odd one: 13,332 records make 19,998 lines.
    addRecords(13332);
    ASSERT_EQ(controls.listCount(kList), 19998);
    addRecords(1);  // an even record: 20,000 lines, nothing dropped yet
    ASSERT_EQ(controls.listCount(kList), max);
    EXPECT_EQ(controls.listLine(kList, 0), "e0");

    addRecords(1);  // one line more: the notice takes the place of the first record, whole
    QStringList lines = list();
    EXPECT_EQ(lines.size(), max);
    EXPECT_EQ(lines.at(0), notice);
    EXPECT_EQ(lines.at(1), "e1");
    EXPECT_EQ(lines.last(), "e13333");
    EXPECT_EQ(controls.listTopRow(kList), lines.size() - 3);

    addRecords(3000);  // thousands more: still one notice, then the newest records
    lines = list();
    EXPECT_LE(lines.size(), max);
    EXPECT_GE(lines.size(), max - 1);
    EXPECT_EQ(lines.count(notice), 1);
    EXPECT_EQ(lines.at(0), notice);
    EXPECT_FALSE(lines.at(1).startsWith("***")) << "a record is never cut from its detail line";
    EXPECT_EQ(lines.last(), "e16333");
    // The lines after the notice are exactly the newest ones, in order.
    const int firstKept = lines.at(1).mid(1).toInt();
    for (int i = 1, n = firstKept; i < lines.size(); ++n) {
        ASSERT_EQ(lines.at(i++), "e" + QString::number(n));
        if (n % 2 == 0) {
            ASSERT_EQ(lines.at(i++), "***d" + QString::number(n));
        }
    }
    // The event log file joins the notice to nothing: it is a line of its own.
    EXPECT_TRUE(formatEventLog(lines).startsWith(toCp1252(notice) + "\r\ne" +
                                                 QByteArray::number(firstKept)));

    events.OnClearEvents();
    addRecords(max + 1);
    lines = list();
    EXPECT_EQ(lines.count(notice), 1);
    EXPECT_EQ(lines.at(0), notice);
}

}  // namespace
}  // namespace kelo
