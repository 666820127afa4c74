// Event record decoding: the event and detail lines of each event code and detail byte, the
// text ids behind every piece, and the local date and time of a timestamp.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "protocol/event_decoder.h"
#include "tests/support/scoped_time_zone.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::ScopedTimeZone;

// A reply with reply code 21 carrying payload bytes 3 to 8.
Frame record(std::vector<uint8_t> bytes3to8) {
    // Value-initialised, so every byte not set below stays 0, including bytes 0 and 1 and any
    // payload byte the caller leaves out.
    Frame f{};
    // The reply code sits in byte 2, where the command table routes replies, so this frame looks
    // like a Get All record reply.
    f[2] = 21;
    // Element i lands in byte 3 + i. Callers pass six bytes for a whole record, or four for a bare
    // timestamp in bytes 3 to 6.
    for (size_t i = 0; i < bytes3to8.size(); ++i)
        f[3 + i] = bytes3to8[i];
    return f;
}

// 2010-03-05 14:07:09 UTC, least significant byte first.
constexpr uint8_t T0 = 0x0D, T1 = 0x10, T2 = 0x91, T3 = 0x4B;

// The zone is forced to UTC so that the expected dates hold on any host.
class DecoderTest : public ::testing::Test {
protected:
    // Members are built in declaration order, and noTable takes its path from dir, so dir must
    // stay above it.
    QTemporaryDir dir;
    TextTable noTable{dir.path() + "/texts.txt"};  // no file: every built-in text stands
    // Under UTC the timestamp T0..T3 prints as 03/05/10 14:07:09. The zone is held for the
    // fixture's lifetime.
    ScopedTimeZone utc{"UTC"};
};

// One row of the decode table. The name becomes the test's suffix, and unlisted says whether the
// decoder flags the code as one it has no label for.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> bytes;  // reply bytes 3 to 8
    const char* eventLine;
    const char* detailLine;
    bool unlisted;
};

// Taking the fixture as a base gives each parameterised case its own noTable and UTC zone.
class DecodeTable : public DecoderTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTable, GivesTheLinesOfTheRecord) {
    const DecodeCase& c = GetParam();
    // The record is decoded against a table with no file, so the built-in texts are what the lines
    // are compared with.
    const DecodedEvent d = DecodeEventRecord(record(c.bytes), noTable);
    EXPECT_EQ(d.eventLine.toStdString(), c.eventLine);
    EXPECT_EQ(d.detailLine.toStdString(), c.detailLine);
    EXPECT_EQ(d.unlisted, c.unlisted);
}

// The expected lines keep the decoder's output exactly, commas included. An "Event = " line is the
// label, the date, a blank, then the time. For a negative timestamp the date and time are both
// empty, leaving only that blank after the label's own trailing blanks. Detail 0x08 decodes like
// 0x00, so that bit leaves the status line unchanged. The detail byte is ignored for codes without
// a detail line, such as code 1 with 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Records, DecodeTable,
    ::testing::Values(
        DecodeCase{"SystemSet",
                   {T0, T1, T2, T3, 1, 0x00},
                   "Event = System Set at             03/05/10 14:07:09",
                   "",
                   false},
        DecodeCase{"DetailByteIgnoredOnPlainEvent",
                   {T0, T1, T2, T3, 1, 0xFF},
                   "Event = System Set at             03/05/10 14:07:09",
                   "",
                   false},
        DecodeCase{"Inputs45",
                   {T0, T1, T2, T3, 8, 0x45},
                   "Event = Input Change at           03/05/10 14:07:09",
                   "***Inputs = smoke off,set on,fire off,aux-in off,test off,Case closed,OS "
                   "off,PIR on,",
                   false},
        DecodeCase{"InputsBA",
                   {T0, T1, T2, T3, 8, 0xBA},
                   "Event = Input Change at           03/05/10 14:07:09",
                   "***Inputs = smoke on,set off,fire on,aux-in on,test on,Case open,OS on,PIR "
                   "off",
                   false},
        DecodeCase{"InputsAllClear",
                   {T0, T1, T2, T3, 8, 0x00},
                   "Event = Input Change at           03/05/10 14:07:09",
                   "***Inputs = smoke off,set off,fire off,aux-in off,test off,Case open,OS "
                   "off,PIR off",
                   false},
        DecodeCase{"InputsAllSet",
                   {T0, T1, T2, T3, 8, 0xFF},
                   "Event = Input Change at           03/05/10 14:07:09",
                   "***Inputs = smoke on,set on,fire on,aux-in on,test on,Case closed,OS on,PIR "
                   "on,",
                   false},
        DecodeCase{"Status87",
                   {T0, T1, T2, T3, 9, 0x87},
                   "Event = Status Change at           03/05/10 14:07:09",
                   "***Status = Bat on,Mains on,Ready on,Temp-err off,Low flu off,No flu off,Sys "
                   "ok,",
                   false},
        DecodeCase{"Status78",
                   {T0, T1, T2, T3, 9, 0x78},
                   "Event = Status Change at           03/05/10 14:07:09",
                   "***Status = Bat off,Mains off,Ready off,Temp-err on,Low flu on,No flu "
                   "on,Sys fault",
                   false},
        DecodeCase{"StatusHeatBitNotShown",
                   {T0, T1, T2, T3, 9, 0x08},
                   "Event = Status Change at           03/05/10 14:07:09",
                   "***Status = Bat off,Mains off,Ready off,Temp-err off,Low flu off,No flu "
                   "off,Sys fault",
                   false},
        DecodeCase{"StatusAllClear",
                   {T0, T1, T2, T3, 9, 0x00},
                   "Event = Status Change at           03/05/10 14:07:09",
                   "***Status = Bat off,Mains off,Ready off,Temp-err off,Low flu off,No flu "
                   "off,Sys fault",
                   false},
        DecodeCase{
            "Unlisted0", {T0, T1, T2, T3, 0, 0x45}, "Event =  ??? 03/05/10 14:07:09", "", true},
        DecodeCase{
            "Unlisted12", {T0, T1, T2, T3, 12, 0x00}, "Event =  ??? 03/05/10 14:07:09", "", true},
        DecodeCase{
            "Unlisted13", {T0, T1, T2, T3, 13, 0x00}, "Event =  ??? 03/05/10 14:07:09", "", true},
        DecodeCase{
            "Unlisted18", {T0, T1, T2, T3, 18, 0x00}, "Event =  ??? 03/05/10 14:07:09", "", true},
        DecodeCase{
            "Unlisted255", {T0, T1, T2, T3, 255, 0xFF}, "Event =  ??? 03/05/10 14:07:09", "", true},
        DecodeCase{"NegativeTimeGivesNoDateOrTime",
                   {0xFF, 0xFF, 0xFF, 0xFF, 1, 0},
                   "Event = System Set at              ",
                   "",
                   false},
        DecodeCase{"NegativeTimeOnInputChange",
                   {0x00, 0x00, 0x00, 0x80, 8, 0xFF},
                   "Event = Input Change at            ",
                   "***Inputs = smoke on,set on,fire on,aux-in on,test on,Case closed,OS on,PIR "
                   "on,",
                   false},
        DecodeCase{"LargestTimestamp",
                   {0xFF, 0xFF, 0xFF, 0x7F, 17, 0},
                   "Event = Service Reset at         01/19/38 03:14:07",
                   "",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every listed code with its label, at time 0. `length` is the label's length with its
// trailing blanks, which line the dates up.
struct LabelCase {
    int code;
    const char* label;
    int length;
};

// Code 9's label is 27 characters and codes 15 to 17 are 25, so their dates start one column later
// or earlier than the other codes'. Codes 12 and 13 are absent because the decode table shows them
// as unlisted.
TEST_F(DecoderTest, EveryListedCodeHasItsLabel) {
    const LabelCase cases[] = {
        {1, "System Set at             ", 26},  {2, "System Unset at           ", 26},
        {3, "System Activation at      ", 26},  {4, "System Retriger at        ", 26},
        {5, "System Activation End at  ", 26},  {6, "System Power-Down at      ", 26},
        {7, "Vovovuzored Activation at ", 26},  {8, "Input Change at           ", 26},
        {9, "Status Change at           ", 27}, {10, "Panic Activation at       ", 26},
        {11, "Test Activation at        ", 26}, {14, "SAI Mode Started at       ", 26},
        {15, "SAI Mode Ended at        ", 25},  {16, "System Power-Up at       ", 25},
        {17, "Service Reset at         ", 25},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.code);
        // This checks the test's own literal, so a blank lost from a label here stops that case
        // before anything is decoded.
        ASSERT_EQ(int(std::string(c.label).size()), c.length);
        // Time 0 in UTC is 01/01/70 00:00:00. The detail is 0 because none of these checks reads a
        // detail line.
        const DecodedEvent d = DecodeEventRecord(record({0, 0, 0, 0, uint8_t(c.code), 0}), noTable);
        EXPECT_EQ(d.eventLine.toStdString(),
                  std::string("Event = ") + c.label + "01/01/70 00:00:00");
        EXPECT_FALSE(d.unlisted);
    }
}

// A table that gives every text id a text of its own shows which id each piece comes from.
class DecoderTextIdTest : public DecoderTest {
protected:
    // The table is built only after the file is written and closed, so it cannot be an ordinary
    // member initialised before SetUp runs.
    void SetUp() override {
        QFile f(dir.path() + "/texts.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both header lines come first. Each later line gives id N the text "<N>", so every piece
        // in the output names the id it came from.
        f.write("Languages:English EN;\nNames:English;\n");
        for (int id = 104; id <= 203; ++id)
            f.write(QByteArray::number(id) + ";;<" + QByteArray::number(id) + ">;\n");
        f.close();
        table.emplace(dir.path() + "/texts.txt");
    }
    // An optional lets construction wait until SetUp has written the file.
    std::optional<TextTable> table;
};

// Every event line starts with id 119. Input details start with 190 and status details with 191.
// Each item's two states use neighbouring ids, for example 158 and 159 for smoke between 0x45 and
// 0xBA. The date and time are never looked up.
TEST_F(DecoderTextIdTest, EveryPieceComesFromItsTextId) {
    struct Case {
        uint8_t code, detail;
        const char* eventLine;
        const char* detailLine;
    } cases[] = {
        {1, 0, "<119><170>03/05/10 14:07:09", ""},
        {2, 0, "<119><172>03/05/10 14:07:09", ""},
        {3, 0, "<119><163>03/05/10 14:07:09", ""},
        {4, 0, "<119><169>03/05/10 14:07:09", ""},
        {5, 0, "<119><164>03/05/10 14:07:09", ""},
        {6, 0, "<119><167>03/05/10 14:07:09", ""},
        {7, 0, "<119><114>03/05/10 14:07:09", ""},
        {10, 0, "<119><145>03/05/10 14:07:09", ""},
        {11, 0, "<119><175>03/05/10 14:07:09", ""},
        {14, 0, "<119><154>03/05/10 14:07:09", ""},
        {15, 0, "<119><153>03/05/10 14:07:09", ""},
        {16, 0, "<119><168>03/05/10 14:07:09", ""},
        {17, 0, "<119><155>03/05/10 14:07:09", ""},
        {8, 0x45, "<119><126>03/05/10 14:07:09", "<190><158><157><121><107><176><112><117><147>"},
        {8, 0xBA, "<119><126>03/05/10 14:07:09", "<190><159><156><122><108><177><113><118><146>"},
        {9, 0x87, "<119><160>03/05/10 14:07:09", "<191><111><135><150><173><129><139><162>"},
        {9, 0x78, "<119><160>03/05/10 14:07:09", "<191><110><134><149><174><130><140><161>"},
        // The mark of an unlisted code is never translated.
        {0, 0, "<119> ??? 03/05/10 14:07:09", ""},
        {13, 0, "<119> ??? 03/05/10 14:07:09", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        const DecodedEvent d =
            DecodeEventRecord(record({T0, T1, T2, T3, c.code, c.detail}), *table);
        EXPECT_EQ(d.eventLine.toStdString(), c.eventLine);
        EXPECT_EQ(d.detailLine.toStdString(), c.detailLine);
    }
}

// For example, 0x0D 0x10 0x91 0x4B read least significant byte first is 0x4B91100D, which is
// 1267798029. With the top byte at 0x80 or above the value is negative: 0x80000000 gives
// -2147483648.
TEST(TimeFromFrame, IsTheSignedLittleEndianValueOfBytes3To6) {
    struct Case {
        std::vector<uint8_t> bytes;
        int64_t value;
    } cases[] = {
        {{0x0D, 0x10, 0x91, 0x4B}, 1267798029},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0x00, 0x00, 0x00, 0x80}, -2147483648LL},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 2147483647},
        {{0x01, 0x00, 0x00, 0x00}, 1},
    };
    // The record leaves bytes 7 and 8 at 0, so the code and detail bytes play no part in the time.
    for (const Case& c : cases)
        EXPECT_EQ(timeFromFrame(record(c.bytes)), c.value);
}

struct TimeCase {
    // This is a TZ value: either a zone database name or a POSIX rule string.
    const char* zone;
    int64_t seconds;
    const char* date;
    const char* time;
};

class FormatTimeTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FormatTimeTable, ShowsTheLocalDateAndTime) {
    const TimeCase& c = GetParam();
    const QString zoneFile = QStringLiteral("/usr/share/zoneinfo/") + c.zone;
    // A POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3" contains '/' but also ',', so it is never
    // taken for a database name. "UTC" has no '/' at all.
    const bool fromDatabase = QString(c.zone).contains('/') && !QString(c.zone).contains(',');
    // A host without the database entry skips the case rather than failing it.
    if (fromDatabase && !QFile::exists(zoneFile))
        GTEST_SKIP() << "no zone database entry " << zoneFile.toStdString();
    ScopedTimeZone zone(c.zone);
    // Seconds are 64-bit so that next-service dates past 2038 still format; 2147483648 + 31449600
    // gives 01/18/39. The Berlin cases trace the change: 1269737999 is 00:59:59 UTC, shown as
    // 01:59:59. One second later it shows 03:00:00, so 02:xx never appears.
    EXPECT_EQ(FormatEventTime(c.seconds, TimePart::Date).toStdString(), c.date);
    EXPECT_EQ(FormatEventTime(c.seconds, TimePart::Time).toStdString(), c.time);
}

// Berlin changes from UTC+1 to UTC+2 at 2010-03-28 01:00 UTC and back at 2010-10-31
// 01:00 UTC; both the zone database and a POSIX rule must be followed.
INSTANTIATE_TEST_SUITE_P(
    Zones, FormatTimeTable,
    ::testing::Values(TimeCase{"UTC", 0, "01/01/70", "00:00:00"},
                      TimeCase{"UTC", 1267798029, "03/05/10", "14:07:09"},
                      TimeCase{"UTC", 946684799, "12/31/99", "23:59:59"},
                      TimeCase{"UTC", 946684800, "01/01/00", "00:00:00"},
                      TimeCase{"UTC", 2147483647, "01/19/38", "03:14:07"},
                      // Next-service dates may lie beyond the 32-bit range.
                      TimeCase{"UTC", 2147483648LL + 31449600, "01/18/39", "03:14:08"},
                      TimeCase{"UTC", -1, "", ""}, TimeCase{"UTC", -2147483648LL, "", ""},
                      TimeCase{"Europe/Berlin", 1269737999, "03/28/10", "01:59:59"},
                      TimeCase{"Europe/Berlin", 1269738000, "03/28/10", "03:00:00"},
                      TimeCase{"Europe/Berlin", 1288486799, "10/31/10", "02:59:59"},
                      TimeCase{"Europe/Berlin", 1288486800, "10/31/10", "02:00:00"},
                      TimeCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1269737999, "03/28/10", "01:59:59"},
                      TimeCase{"CET-1CEST,M3.5.0,M10.5.0/3", 1269738000, "03/28/10", "03:00:00"},
                      // West of Greenwich the local date is still the day before.
                      TimeCase{"EST5EDT,M3.2.0,M11.1.0", 1267798029, "03/05/10", "09:07:09"},
                      TimeCase{"EST5EDT,M3.2.0,M11.1.0", 0, "12/31/69", "19:00:00"}));

// The same record is decoded three times around a scoped zone, so a zone read once and cached
// would fail the middle check.
TEST_F(DecoderTest, DateFollowsAChangeOfZoneBetweenCalls) {
    const Frame r = record({T0, T1, T2, T3, 1, 0});
    EXPECT_EQ(DecodeEventRecord(r, noTable).eventLine.toStdString(),
              "Event = System Set at             03/05/10 14:07:09");
    {
        ScopedTimeZone tokyo("JST-9");
        // JST-9 is UTC+9, which turns 14:07:09 into 23:07:09 on the same date.
        EXPECT_EQ(DecodeEventRecord(r, noTable).eventLine.toStdString(),
                  "Event = System Set at             03/05/10 23:07:09");
    }
    // Once the inner zone's scope ends, decoding is back to the fixture's UTC.
    EXPECT_EQ(DecodeEventRecord(r, noTable).eventLine.toStdString(),
              "Event = System Set at             03/05/10 14:07:09");
}

}  // namespace
}  // namespace kelo
