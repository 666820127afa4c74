// The settings record: the wire images of the settings, timer and name blocks, the unpacking
// of replies into the controls, the numeric boxes and their checks, Write's limits.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <limits>
#include <vector>

#include "controls/control_ids.h"
#include "protocol/machine_settings.h"
#include "tests/support/fake_controls.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::FakeControls;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xEE;  // frame bytes a builder must leave alone

// Fills every byte with the marker so an assertion can tell a byte a builder wrote from one it
// skipped. A zeroed frame would hide a builder that writes zero where it should write nothing.
Frame untouchedFrame() {
    Frame f;
    f.fill(kUntouched);
    return f;
}

// Both ends are inclusive. slice(f, 3, 11) yields the nine bytes 3 through 11, which is why each
// nine-byte block image below is taken with 3 and 11, and each eight-byte name half with 3 and 10.
Bytes slice(const Frame& f, int from, int to) {
    return Bytes(f.begin() + from, f.begin() + to + 1);
}

// Builds a reply as the record sees it: all bytes zero, the reply code in byte 2 and the payload
// from byte 3 on. At most nine payload bytes are copied, filling bytes 3..11. A shorter payload
// leaves the rest zero, so a six-byte settings payload ends with zeros in bytes 9..11.
Frame replyFrame(int code, const Bytes& payload) {
    Frame f{};
    f[2] = uint8_t(code);
    for (size_t i = 0; i < payload.size() && i < 9; ++i)
        f[3 + i] = payload[i];
    return f;
}

// The six contact boxes, in the order of the contact byte's bits 7..0 (MAIN FAULT once per flag).
struct ContactBoxes {
    // Brace lists fill these fields in declaration order. {true, true, true, false, false, false}
    // therefore means all three N/C boxes checked and all three latching boxes unchecked.
    bool auxOutNc, trigRelayNc, mainFaultNc, auxOutLatch, trigRelayLatch, mainFaultLatch;
};

class MachineSettingsTest : public ::testing::Test {
protected:
    // The members are built in declaration order (dir, controls, texts, record), not in the order
    // of this list. texts needs dir's path and record needs both controls and texts, so reordering
    // the member declarations would hand them objects not yet constructed.
    MachineSettingsTest() : texts(dir.filePath("texts.txt")), record(controls, texts) {
        // The template items of the four option combos, nothing selected yet.
        controls.setComboItems(ctl::AuxOutMode, {"MainsOk", "BackStop"}, -1);
        // Each combo gets two items with nothing selected. A reply index of 2 or more therefore
        // has no item and ends as -1.
        controls.setComboItems(ctl::AuxInMode, {"Panic", "SAI"}, -1);
        controls.setComboItems(ctl::MainFaultMode, {"No Mains", "Normal"}, -1);
        controls.setComboItems(ctl::TrigRelayMode, {"Smoke Active", "BackStop"}, -1);
    }

    // Writes each struct field into its box. The field order is the contact byte's bit order, not
    // the order of the control ids.
    void setContactBoxes(const ContactBoxes& b) {
        controls.setChecked(ctl::AuxOutNormallyClosed, b.auxOutNc);
        controls.setChecked(ctl::TrigRelayNormallyClosed, b.trigRelayNc);
        controls.setChecked(ctl::MainFaultNormallyClosed, b.mainFaultNc);
        controls.setChecked(ctl::AuxOutLatching, b.auxOutLatch);
        controls.setChecked(ctl::TrigRelayLatching, b.trigRelayLatch);
        controls.setChecked(ctl::MainFaultLatching, b.mainFaultLatch);
    }

    // Reads the six boxes back in the struct's field order, so the result can be compared as a
    // whole with operator== below.
    ContactBoxes contactBoxes() const {
        return {controls.isChecked(ctl::AuxOutNormallyClosed),
                controls.isChecked(ctl::TrigRelayNormallyClosed),
                controls.isChecked(ctl::MainFaultNormallyClosed),
                controls.isChecked(ctl::AuxOutLatching),
                controls.isChecked(ctl::TrigRelayLatching),
                controls.isChecked(ctl::MainFaultLatching)};
    }

    // The five numeric boxes in the order address, retrig, run, port, back-stop.
    void typeNumbers(const QString& address, const QString& retrig, const QString& run,
                     const QString& port, const QString& backStop) {
        // Only the box texts change. record.values stays as it was until collectFromControls or a
        // change handler reads the boxes.
        controls.setText(ctl::MachineAddress, address);
        controls.setText(ctl::RetrigTime, retrig);
        controls.setText(ctl::RunTime, run);
        controls.setText(ctl::PortNumber, port);
        controls.setText(ctl::BackStopTime, backStop);
    }

    QTemporaryDir dir;  // holds no texts.txt: every text is its fallback
    FakeControls controls;
    TextTable texts;
    // Declared last, so controls and texts already exist when its constructor runs.
    MachineSettingsRecord record;
};

// EXPECT_EQ on two ContactBoxes needs this operator. It sits in the struct's own namespace so that
// argument-dependent lookup finds it.
bool operator==(const ContactBoxes& a, const ContactBoxes& b) {
    return a.auxOutNc == b.auxOutNc && a.trigRelayNc == b.trigRelayNc &&
           a.mainFaultNc == b.mainFaultNc && a.auxOutLatch == b.auxOutLatch &&
           a.trigRelayLatch == b.trigRelayLatch && a.mainFaultLatch == b.mainFaultLatch;
}

// GoogleTest finds PrintTo by argument-dependent lookup and uses it to print a failed ContactBoxes
// comparison field by field instead of as raw bytes.
void PrintTo(const ContactBoxes& b, std::ostream* os) {
    *os << "{auxOutNc " << b.auxOutNc << ", trigRelayNc " << b.trigRelayNc << ", mainFaultNc "
        << b.mainFaultNc << ", auxOutLatch " << b.auxOutLatch << ", trigRelayLatch "
        << b.trigRelayLatch << ", mainFaultLatch " << b.mainFaultLatch << "}";
}

// ---------------------------------------------------------------------------------------------
// Wire images

TEST_F(MachineSettingsTest, DefaultsGiveTheKnownWireImages) {
    // applyDefaults runs first so every control has a known value. The address byte below is 0x02
    // because applyDefaults keeps the record's own address, which starts at 2.
    record.applyDefaults();

    Frame settings = untouchedFrame();
    record.buildSettingsBlock(settings);
    EXPECT_EQ(slice(settings, 0, 2), (Bytes{kUntouched, kUntouched, kUntouched}))
        << "bytes 0..2 belong to the engine";
    // Bytes 3..6 are the AUX OUT, AUX IN, MAIN FAULT and TRIG RELAY combo indices; AUX IN defaults
    // to its second item. Byte 7 is the contact byte 0x0F, with every N/C box checked and every
    // latching box clear. Byte 8 is the option byte 0x02, with only voltage applied checked, and
    // bytes 9..11 are zero.
    EXPECT_EQ(slice(settings, 3, 11),
              (Bytes{0x00, 0x01, 0x00, 0x00, 0x0F, 0x02, 0x00, 0x00, 0x00}));

    Frame timers = untouchedFrame();
    record.buildTimerBlock(timers);
    EXPECT_EQ(slice(timers, 0, 2), (Bytes{kUntouched, kUntouched, kUntouched}));
    // Bytes 3..6 are address 2, retrigger 0, back-stop 15 and run 10, in the field order of the
    // values. Bytes 7..11 are zero; the port number is not sent.
    EXPECT_EQ(slice(timers, 3, 11), (Bytes{0x02, 0x00, 0x0F, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}));

    // Without a default name in the table the name box is empty: two halves of blanks.
    for (int half : {1, 2}) {
        // Each half fills bytes 3..10 with eight characters and leaves bytes 0..2 and 11 as they
        // were.
        Frame name = untouchedFrame();
        record.buildNameHalf(name, half);
        EXPECT_EQ(slice(name, 0, 11), (Bytes{kUntouched, kUntouched, kUntouched, 0x20, 0x20, 0x20,
                                             0x20, 0x20, 0x20, 0x20, 0x20, kUntouched}))
            << "half " << half;
    }
}

TEST_F(MachineSettingsTest, ContactByteSetsABitForEachOpenOrNonLatchingOutput) {
    struct Case {
        const char* what;
        ContactBoxes boxes;
        uint8_t expected;
    };
    // A bit is set when its box is unchecked. From bit 7 down, the bits are AUX OUT N/C, TRIG
    // RELAY N/C, MAIN FAULT N/C twice (bits 5 and 4), AUX OUT latching, TRIG RELAY latching and
    // MAIN FAULT latching twice (bits 1 and 0). The defaults leave only the latching boxes
    // unchecked: 0x08 | 0x04 | 0x03 = 0x0F.
    const Case cases[] = {
        {"all six checked", {true, true, true, true, true, true}, 0x00},
        {"none checked", {false, false, false, false, false, false}, 0xFF},
        {"defaults: N/C checked, latching not", {true, true, true, false, false, false}, 0x0F},
        {"only MAIN FAULT N/C unchecked", {true, true, false, true, true, true}, 0x30},
        {"only MAIN FAULT Latching unchecked", {true, true, true, true, true, false}, 0x03},
        {"only AUX OUT N/C unchecked", {false, true, true, true, true, true}, 0x80},
        {"only TRIG RELAY N/C unchecked", {true, false, true, true, true, true}, 0x40},
        {"only AUX OUT Latching unchecked", {true, true, true, false, true, true}, 0x08},
        {"only TRIG RELAY Latching unchecked", {true, true, true, true, false, true}, 0x04},
    };
    for (const Case& c : cases) {
        // Every case sets all six boxes, so nothing from the previous case leaks into the byte.
        setContactBoxes(c.boxes);
        Frame f = untouchedFrame();
        record.buildSettingsBlock(f);
        EXPECT_EQ(f[7], c.expected) << c.what;
    }
}

TEST_F(MachineSettingsTest, OptionByteSetsABitForEachCheckedOption) {
    struct Case {
        bool powerSave, voltageApplied, faultSuppress;
        uint8_t expected;
    };
    // Power save is bit 0, voltage applied bit 1 and fault suppress bit 2. Bits 3..7 stay clear,
    // so all three checked gives 0x07.
    const Case cases[] = {
        {false, false, false, 0x00}, {true, false, false, 0x01}, {false, true, false, 0x02},
        {false, false, true, 0x04},  {true, true, true, 0x07},
    };
    for (const Case& c : cases) {
        controls.setChecked(ctl::PowerSaveOn, c.powerSave);
        controls.setChecked(ctl::VoltageApplied, c.voltageApplied);
        controls.setChecked(ctl::FaultSuppressOn, c.faultSuppress);
        Frame f = untouchedFrame();
        record.buildSettingsBlock(f);
        EXPECT_EQ(f[8], c.expected) << c.powerSave << c.voltageApplied << c.faultSuppress;
    }
}

TEST_F(MachineSettingsTest, ComboIndicesGoOutInByteOrderAuxOutAuxInMainFaultTrigRelay) {
    // Bytes 3..6 take the combo indices in the fixed byte order, whatever order the controls are
    // set in.
    controls.setComboIndex(ctl::AuxOutMode, 1);
    controls.setComboIndex(ctl::AuxInMode, 0);
    controls.setComboIndex(ctl::MainFaultMode, 1);
    controls.setComboIndex(ctl::TrigRelayMode, -1);  // user typed own text: no selection
    Frame f = untouchedFrame();
    record.buildSettingsBlock(f);
    // -1 goes out as its low byte 0xFF rather than being turned into an item index.
    EXPECT_EQ(slice(f, 3, 6), (Bytes{0x01, 0x00, 0x01, 0xFF}));
}

TEST_F(MachineSettingsTest, TimerBlockSendsLowBytesOfTheIntegers) {
    // Each value fits one byte, sent in the order address, retrig, back-stop, run: 16 = 0x10, 250
    // = 0xFA, 60 = 0x3C, 59 = 0x3B. Port 7 must appear nowhere in bytes 7..11.
    record.values = {.address = 16,
                     .retrigSeconds = 250,
                     .backStopMinutes = 60,
                     .runSeconds = 59,
                     .portNumber = 7};
    Frame f = untouchedFrame();
    record.buildTimerBlock(f);
    EXPECT_EQ(slice(f, 3, 11), (Bytes{0x10, 0xFA, 0x3C, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(MachineSettingsTest, NameHalvesAreBlankPaddedAndCutAfterSixteenCharacters) {
    struct Case {
        QString name;
        Bytes half1, half2;
    };
    // Half 1 carries characters 1..8 in bytes 3..10 and half 2 carries characters 9..16. A short
    // name is padded with 0x20, and anything past the sixteenth character is dropped, so
    // "ABCDEFGHI" puts only 'I' (0x49) at the start of half 2.
    const Case cases[] = {
        {"ABC",
         {0x41, 0x42, 0x43, 0x20, 0x20, 0x20, 0x20, 0x20},
         {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
        {"ABCDEFGH",
         {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48},
         {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
        {"ABCDEFGHI",
         {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48},
         {0x49, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
        {"ABCDEFGHIJKLMNOPQRST",  // 20 characters: Q..T never go out
         {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48},
         {0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50}},
        // Windows-1252 bytes; a character without one goes out as '?'.
        {QString::fromUtf8("\xC3\xA9\xE2\x82\xAC\xCE\xA9x"),  // e-acute, euro, omega, x
         {0xE9, 0x80, 0x3F, 0x78, 0x20, 0x20, 0x20, 0x20},
         {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
    };
    for (const Case& c : cases) {
        // buildNameHalf reads the name box itself, and the held name is taken from the box at the
        // same time.
        controls.setText(ctl::MachineName, c.name);
        Frame f1 = untouchedFrame();
        Frame f2 = untouchedFrame();
        record.buildNameHalf(f1, 1);
        record.buildNameHalf(f2, 2);
        EXPECT_EQ(slice(f1, 3, 10), c.half1) << c.name.toStdString();
        EXPECT_EQ(slice(f2, 3, 10), c.half2) << c.name.toStdString();
        EXPECT_EQ(f1[11], kUntouched) << "byte 11 is not part of the name block";
        EXPECT_EQ(f2[11], kUntouched);
        EXPECT_EQ(record.heldName, c.name) << "the held name follows the box when sending";
    }
}

// ---------------------------------------------------------------------------------------------
// Replies into the controls

TEST_F(MachineSettingsTest, ReceivedComboBytesSelectByTheirLowFourBits) {
    struct Case {
        uint8_t byte;
        int index;
        QString text;
    };
    // Only the low four bits select, so 0x11 picks item 1 and 0xF0 picks item 0. An index with no
    // item, such as 2 or 15 with two items present, clears the selection to -1 with empty text
    // instead of keeping the old one.
    const Case cases[] = {
        {0x00, 0, "MainsOk"}, {0x01, 1, "BackStop"}, {0x11, 1, "BackStop"},
        {0xF0, 0, "MainsOk"}, {0x02, -1, ""},        {0x0F, -1, ""},
    };
    for (const Case& c : cases) {
        // Starting at index 0 each time makes a -1 result visible as a change caused by the reply.
        controls.setComboIndex(ctl::AuxOutMode, 0);
        // The payload maps to frame bytes 3..8: the four combo bytes, the contact byte and the
        // option byte. These hold the default image except for the byte under test.
        record.applySettingsBlock(replyFrame(3, {c.byte, 0x01, 0x00, 0x00, 0x0F, 0x02}));
        EXPECT_EQ(controls.comboIndex(ctl::AuxOutMode), c.index) << int(c.byte);
        EXPECT_EQ(controls.text(ctl::AuxOutMode), c.text) << int(c.byte);
    }
}

TEST_F(MachineSettingsTest, ReceivedSettingsReachTheRightCombos) {
    // The same low-nibble rule applies to each combo. 0x10 gives AUX IN index 0, 0x21 gives MAIN
    // FAULT index 1, and 0x02 is past TRIG RELAY's two items and leaves it at -1.
    record.applySettingsBlock(replyFrame(3, {0x01, 0x10, 0x21, 0x02, 0x0F, 0x02}));
    EXPECT_EQ(controls.comboIndex(ctl::AuxOutMode), 1);
    EXPECT_EQ(controls.comboIndex(ctl::AuxInMode), 0);
    EXPECT_EQ(controls.comboIndex(ctl::MainFaultMode), 1);
    EXPECT_EQ(controls.comboIndex(ctl::TrigRelayMode), -1);
}

TEST_F(MachineSettingsTest, ReceivedContactByteChecksTheBoxesWhoseBitIsClear) {
    struct Case {
        uint8_t byte;
        ContactBoxes expected;
    };
    // The reverse of the send rule: a clear bit checks the box and a set bit unchecks it. MAIN
    // FAULT N/C is read from bit 4 and MAIN FAULT latching from bit 0, so 0x20 and 0x02 alone
    // change nothing and every box stays checked.
    const Case cases[] = {
        {0x00, {true, true, true, true, true, true}},
        {0xFF, {false, false, false, false, false, false}},
        {0x0F, {true, true, true, false, false, false}},
        // MAIN FAULT is read from bits 4 and 0 only.
        {0x20, {true, true, true, true, true, true}},
        {0x10, {true, true, false, true, true, true}},
        {0x02, {true, true, true, true, true, true}},
        {0x01, {true, true, true, true, true, false}},
        {0x80, {false, true, true, true, true, true}},
        {0x40, {true, false, true, true, true, true}},
        {0x08, {true, true, true, false, true, true}},
        {0x04, {true, true, true, true, false, true}},
    };
    for (const Case& c : cases) {
        // A mixed pattern of checked and unchecked boxes, so each expected state must be written
        // by the reply rather than left standing.
        setContactBoxes({true, false, true, false, true, false});  // something to overwrite
        record.applySettingsBlock(replyFrame(3, {0x00, 0x01, 0x00, 0x00, c.byte, 0x02}));
        EXPECT_EQ(contactBoxes(), c.expected) << "contact byte " << int(c.byte);
    }
}

TEST_F(MachineSettingsTest, ReceivedOptionByteChecksTheBoxesWhoseBitIsSet) {
    struct Case {
        uint8_t byte;
        bool powerSave, voltageApplied, faultSuppress;
    };
    // Only bits 0..2 count. 0xF8 has none of them and unchecks all three boxes; 0xFA keeps just
    // bit 1 and checks only voltage applied.
    const Case cases[] = {
        {0xF8, false, false, false}, {0x07, true, true, true},   {0x01, true, false, false},
        {0x02, false, true, false},  {0x04, false, false, true}, {0xFA, false, true, false},
    };
    for (const Case& c : cases) {
        // Each box starts opposite to its expected state, so every assertion proves the reply
        // wrote it.
        controls.setChecked(ctl::PowerSaveOn, !c.powerSave);
        controls.setChecked(ctl::VoltageApplied, !c.voltageApplied);
        controls.setChecked(ctl::FaultSuppressOn, !c.faultSuppress);
        record.applySettingsBlock(replyFrame(3, {0x00, 0x01, 0x00, 0x00, 0x0F, c.byte}));
        EXPECT_EQ(controls.isChecked(ctl::PowerSaveOn), c.powerSave) << int(c.byte);
        EXPECT_EQ(controls.isChecked(ctl::VoltageApplied), c.voltageApplied) << int(c.byte);
        EXPECT_EQ(controls.isChecked(ctl::FaultSuppressOn), c.faultSuppress) << int(c.byte);
    }
}

TEST_F(MachineSettingsTest, ReceivedTimersAreTakenWithoutRangeChecksAndShown) {
    record.values.portNumber = 4;
    // Bytes 3..6 go to address, retrig, back-stop and run as they are, even values outside the box
    // limits: 0 for address and back-stop, 255 for run. Bytes 7 and 8, set to 0x99, change
    // nothing, and the port number keeps its 4.
    record.applyTimerBlock(replyFrame(7, {0x00, 0x32, 0x00, 0xFF, 0x99, 0x99}));
    EXPECT_EQ(record.values.address, 0);
    EXPECT_EQ(record.values.retrigSeconds, 50);
    EXPECT_EQ(record.values.backStopMinutes, 0);
    EXPECT_EQ(record.values.runSeconds, 255);
    EXPECT_EQ(record.values.portNumber, 4) << "the port number is not on the wire";
    // All five boxes are refreshed from the values, the port box included, and no range warning is
    // raised.
    EXPECT_EQ(controls.text(ctl::MachineAddress), "0");
    EXPECT_EQ(controls.text(ctl::RetrigTime), "50");
    EXPECT_EQ(controls.text(ctl::BackStopTime), "0");
    EXPECT_EQ(controls.text(ctl::RunTime), "255");
    EXPECT_EQ(controls.text(ctl::PortNumber), "4");
    EXPECT_TRUE(controls.warnings.empty());
}

TEST_F(MachineSettingsTest, ReceivedNameIsShownWhenTheSecondHalfArrives) {
    struct Case {
        const char* what;
        Bytes half1, half2;
        QString expected;
    };
    // Half 1 is only stored; the name appears when half 2 arrives. The sixteen bytes are cut at
    // the first zero, decoded as Windows-1252, and each control character becomes '?'. A zero as
    // the first byte of half 1 makes the name empty even though half 2 holds 'X'.
    const Case cases[] = {
        {"sixteen characters",
         {'K', 'E', 'L', 'O', ' ', 'U', 'N', 'I'},
         {'T', ' ', '1', '2', '3', '4', '5', '6'},
         "KELO UNIT 123456"},
        {"trailing blanks stay",
         {'A', 'B', 'C', ' ', ' ', ' ', ' ', ' '},
         {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
         "ABC             "},
        {"a zero byte in the second half cuts the name",
         {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'},
         {'I', 'J', 0x00, 'K', 'L', 'M', 'N', 'O'},
         "ABCDEFGHIJ"},
        {"a zero byte in the first half cuts the name",
         {'A', 'B', 0x00, 'D', 'E', 'F', 'G', 'H'},
         {'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'},
         "AB"},
        {"a name of zeros is empty", {0, 0, 0, 0, 0, 0, 0, 0}, {'X', 0, 0, 0, 0, 0, 0, 0}, ""},
        {"Windows-1252 bytes",
         {0x80, 0xE9, 0xFC, 'x', 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0},
         QString::fromUtf8("\xE2\x82\xAC\xC3\xA9\xC3\xBCx")},
        // A control character would break out of the name's field: a line feed made the rest a
        // line of its own in the settings report.
        {"control characters are question marks",
         {'A', 'B', '\n', 'S', 'y', 's', 't', 'e'},
         {'m', ' ', 'O', 'k', '%', '1', '<', 'b'},
         "AB?System Ok%1<b"},
        {"every control character",
         {0x01, '\t', '\r', 0x1B, 0x1F, 0x7F, 0x81, 0x8D},
         {0x8F, 0x90, 0x9D, ' ', '~', 0xA0, 0x85, 0},
         QString::fromUtf8("??????????? ~\u00A0\u2026")},
    };
    // In the last case, the eleven bytes 0x01, tab, CR, 0x1B, 0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90
    // and 0x9D each give '?'. Blank, '~', 0xA0 and 0x85 come through as blank, tilde, no-break
    // space and ellipsis, and the final zero ends the name.
    for (const Case& c : cases) {
        // The box and the held name both start as "old", so the checks after half 1 can show that
        // neither was touched yet.
        controls.setText(ctl::MachineName, "old");
        record.heldName = "old";
        record.applyNameHalf(replyFrame(9, c.half1), 1);
        EXPECT_EQ(controls.text(ctl::MachineName), "old") << c.what << ": half 1 shows nothing";
        EXPECT_EQ(record.heldName, "old") << c.what;
        record.applyNameHalf(replyFrame(11, c.half2), 2);
        EXPECT_EQ(controls.text(ctl::MachineName), c.expected) << c.what;
        EXPECT_EQ(record.heldName, c.expected) << c.what;
        // Element 17 of the assembly buffer, past the sixteen name bytes, must read zero after
        // every full name, whatever the halves held.
        EXPECT_EQ(record.nameBuffer[17], 0);
    }
}

TEST_F(MachineSettingsTest, SecondNameHalfUsesWhateverTheLastFirstHalfLeft) {
    // "FIRST---" fills all eight bytes of half 1, so the name continues into half 2 and stops at
    // the zero after "ONE".
    record.applyNameHalf(replyFrame(9, {'F', 'I', 'R', 'S', 'T', '-', '-', '-'}), 1);
    record.applyNameHalf(replyFrame(11, {'O', 'N', 'E', 0, 0, 0, 0, 0}), 2);
    EXPECT_EQ(record.heldName, "FIRST---ONE");
    // A lost half-1 reply: the next half 2 is joined to the older first half.
    record.applyNameHalf(replyFrame(11, {'T', 'W', 'O', 0, 0, 0, 0, 0}), 2);
    // The stored first half is still there after half 2 is used, so it is joined again to the new
    // second half.
    EXPECT_EQ(record.heldName, "FIRST---TWO");
    EXPECT_EQ(controls.text(ctl::MachineName), "FIRST---TWO");
}

TEST_F(MachineSettingsTest, TwentyCharacterNameComesBackAsItsFirstSixteen) {
    controls.setText(ctl::MachineName, "ABCDEFGHIJKLMNOPQRST");
    Frame f1{};
    Frame f2{};
    record.buildNameHalf(f1, 1);
    record.buildNameHalf(f2, 2);
    // buildNameHalf writes bytes 3..10 of the zeroed frames. The reply codes go into byte 2 by
    // hand.
    f1[2] = 9;  // a machine echoing what it stored
    f2[2] = 11;
    record.applyNameHalf(f1, 1);
    record.applyNameHalf(f2, 2);
    // The sent halves held only the first sixteen characters, so Q..T are lost on the round trip.
    EXPECT_EQ(controls.text(ctl::MachineName), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(record.heldName, "ABCDEFGHIJKLMNOP");
}

// ---------------------------------------------------------------------------------------------
// Held name and defaults

TEST_F(MachineSettingsTest, HeldNameStartsAsInsertNameHereWithoutATable) {
    // Without a table the held name is this fallback text, yet applyDefaults empties the name box
    // (see below), so the held name and the box can differ.
    EXPECT_EQ(record.heldName, "Insert Name Here");
}

TEST_F(MachineSettingsTest, DefaultsSetEveryControlButKeepAddressAndPort) {
    record.values = {.address = 9,
                     .retrigSeconds = 200,
                     .backStopMinutes = 40,
                     .runSeconds = 30,
                     .portNumber = 5};
    controls.setText(ctl::MachineName, "Old Name");
    controls.setComboIndex(ctl::AuxInMode, 0);
    controls.setComboIndex(ctl::AuxOutMode, 1);
    controls.setComboIndex(ctl::MainFaultMode, 1);
    controls.setComboIndex(ctl::TrigRelayMode, 1);
    // PowerSave is checked and the rest cleared. That is the opposite of the defaults for
    // PowerSave, voltage applied and the three N/C boxes, but equal to them for the latching boxes
    // and fault suppress.
    for (int id : {ctl::VoltageApplied, ctl::PowerSaveOn, ctl::MainFaultNormallyClosed,
                   ctl::MainFaultLatching, ctl::TrigRelayNormallyClosed, ctl::TrigRelayLatching,
                   ctl::AuxOutNormallyClosed, ctl::AuxOutLatching, ctl::FaultSuppressOn})
        controls.setChecked(id, id == ctl::PowerSaveOn);  // the opposite of the defaults, mostly

    record.applyDefaults();

    EXPECT_EQ(controls.text(ctl::MachineName), "") << "no text 104: the box is emptied";
    // AUX IN is checked by its text SAI, its second item. The other three combos go back to index
    // 0.
    EXPECT_EQ(controls.text(ctl::AuxInMode), "SAI");
    EXPECT_EQ(controls.comboIndex(ctl::AuxOutMode), 0);
    EXPECT_EQ(controls.comboIndex(ctl::MainFaultMode), 0);
    EXPECT_EQ(controls.comboIndex(ctl::TrigRelayMode), 0);
    EXPECT_TRUE(controls.isChecked(ctl::VoltageApplied));
    EXPECT_FALSE(controls.isChecked(ctl::PowerSaveOn));
    EXPECT_FALSE(controls.isChecked(ctl::FaultSuppressOn));
    EXPECT_EQ(contactBoxes(), (ContactBoxes{true, true, true, false, false, false}));
    // The three timers take fixed defaults: 15 minutes back-stop, 10 seconds run and 0 retrigger.
    // Address 9 and port 5 stay and are still written back to their boxes.
    EXPECT_EQ(record.values.backStopMinutes, 15);
    EXPECT_EQ(record.values.runSeconds, 10);
    EXPECT_EQ(record.values.retrigSeconds, 0);
    EXPECT_EQ(record.values.address, 9);
    EXPECT_EQ(record.values.portNumber, 5);
    EXPECT_EQ(controls.text(ctl::BackStopTime), "15");
    EXPECT_EQ(controls.text(ctl::RunTime), "10");
    EXPECT_EQ(controls.text(ctl::RetrigTime), "0");
    EXPECT_EQ(controls.text(ctl::MachineAddress), "9");
    EXPECT_EQ(controls.text(ctl::PortNumber), "5");
}

// Has no record of its own, so each test can write texts.txt into dir before building the
// TextTable and the record that read it.
class MachineSettingsWithTableTest : public ::testing::Test {
protected:
    void writeTable(const QByteArray& content) {
        QFile f(dir.filePath("texts.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The QFile closes, flushing its content, when f leaves scope at the end of this helper,
        // before any TextTable opens the file.
        f.write(content);
    }
    QTemporaryDir dir;
    FakeControls controls;
};

TEST_F(MachineSettingsWithTableTest, DefaultNameComesFromText104) {
    // A language line, a names line, then text 104 holding the raw byte 0xE9.
    writeTable(
        "Languages:English 09;\n"
        "Names:English;\n"
        "104;default name;Smoke Unit \xE9;\n");
    TextTable texts(dir.filePath("texts.txt"));
    MachineSettingsRecord record(controls, texts);
    // The table byte 0xE9 comes back as é. Text 104 becomes both the starting held name and the
    // name applyDefaults writes into the box.
    EXPECT_EQ(record.heldName, QString::fromUtf8("Smoke Unit \xC3\xA9"));
    controls.setText(ctl::MachineName, "something");
    record.applyDefaults();
    EXPECT_EQ(controls.text(ctl::MachineName), QString::fromUtf8("Smoke Unit \xC3\xA9"));
}

TEST_F(MachineSettingsWithTableTest, NumericBoxMessagesComeInTheTablesLanguage) {
    // Texts 2146 and 2147 take the place of the English messages seen in the other tests. %1 and
    // %2 are filled with the port box's limits, 1 and 9.
    writeTable(
        "Languages:English 09;\n"
        "Names:English;\n"
        "2146;no number;Ganze Zahl!;\n"
        "2147;range;Von %1 bis %2!;\n");
    TextTable texts(dir.filePath("texts.txt"));
    MachineSettingsRecord record(controls, texts);
    const std::pair<const char*, const char*> cases[] = {
        {"COM", "Ganze Zahl!"},
        {"12", "Von 1 bis 9!"},
    };
    // The other four boxes hold valid numbers, so the only message can come from the port box.
    controls.setText(ctl::MachineAddress, "2");
    controls.setText(ctl::RetrigTime, "0");
    controls.setText(ctl::RunTime, "10");
    controls.setText(ctl::BackStopTime, "15");
    for (const auto& [typed, message] : cases) {
        // Warnings are cleared per case, so each case must produce exactly one message.
        controls.warnings.clear();
        controls.setText(ctl::PortNumber, QString::fromLatin1(typed));
        record.OnPortNumberChanged();
        EXPECT_EQ(controls.warnings, std::vector<QString>{QString::fromLatin1(message)}) << typed;
    }
}

// ---------------------------------------------------------------------------------------------
// Numeric boxes

TEST(ScanInteger, ReadsLeadingBlanksSignAndDigitsAndIgnoresTheRest) {
    // scanInteger skips leading blanks and tabs, takes one optional sign, then digits, and stops
    // at the first other character, so "12 34", "1e5" and "0x10" read 12, 1 and 0. A value past
    // the int32 range is clamped to the nearest limit and reported OutOfRange; leading zeros do
    // not count toward it. Without a digit right after the sign, the result is NoNumber, as for "-
    // 5" and "+-5".
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        QString text;
        ScanResult result;
        int32_t value;  // when not NoNumber
    };
    const Case cases[] = {
        {"12", ScanResult::Ok, 12},
        {"12s", ScanResult::Ok, 12},
        {"  \t7", ScanResult::Ok, 7},
        {"+15", ScanResult::Ok, 15},
        {"-3", ScanResult::Ok, -3},
        {"12 34", ScanResult::Ok, 12},
        {"1e5", ScanResult::Ok, 1},
        {"0x10", ScanResult::Ok, 0},
        {"0000000000000000000012", ScanResult::Ok, 12},
        {"2147483647", ScanResult::Ok, kMax},
        {"-2147483648", ScanResult::Ok, kMin},
        {"2147483648", ScanResult::OutOfRange, kMax},
        {"-2147483649", ScanResult::OutOfRange, kMin},
        {"99999999999999999999999999", ScanResult::OutOfRange, kMax},
        {"-99999999999999999999999999", ScanResult::OutOfRange, kMin},
        {"", ScanResult::NoNumber, 0},
        {"   ", ScanResult::NoNumber, 0},
        {"abc", ScanResult::NoNumber, 0},
        {"s12", ScanResult::NoNumber, 0},
        {"-", ScanResult::NoNumber, 0},
        {"- 5", ScanResult::NoNumber, 0},
        {"+-5", ScanResult::NoNumber, 0},
    };
    for (const Case& c : cases) {
        // The starting value 4242 shows that NoNumber leaves the output untouched, while Ok and
        // OutOfRange overwrite it.
        int32_t value = 4242;
        EXPECT_EQ(c.result, scanInteger(c.text, value)) << c.text.toStdString();
        if (c.result == ScanResult::NoNumber)
            EXPECT_EQ(value, 4242) << c.text.toStdString() << ": left alone";
        else
            EXPECT_EQ(value, c.value) << c.text.toStdString();
    }
}

TEST_F(MachineSettingsTest, CollectReadsAllFiveBoxes) {
    // Each text has something scanInteger skips or ignores: a leading blank, a sign or trailing
    // letters. All five still count as valid.
    typeNumbers(" 3", "+100", "20s", "4", "30 min");
    EXPECT_TRUE(record.collectFromControls());
    EXPECT_EQ(record.values.address, 3);
    EXPECT_EQ(record.values.retrigSeconds, 100);
    EXPECT_EQ(record.values.runSeconds, 20);
    EXPECT_EQ(record.values.portNumber, 4);
    EXPECT_EQ(record.values.backStopMinutes, 30);
    EXPECT_TRUE(controls.warnings.empty());
    // A successful collect neither warns nor moves the focus.
    EXPECT_TRUE(controls.focused.empty());
}

// One bad box per case, in each position of the fixed order. The boxes before it are taken,
// the bad one keeps its old value (no number) or holds the typed value (out of range), the ones
// after it keep their old values.
TEST_F(MachineSettingsTest, CollectStopsAtTheFirstBadBoxInTheFixedOrder) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        QString address, retrig, run, port, backStop;
        QString message;
        int focus;
        MachineSettings expected;
    };
    // Every old value differs from the numbers typed in the cases, so a kept value can be told
    // from a taken one.
    const MachineSettings old{.address = 5,
                              .retrigSeconds = 150,
                              .backStopMinutes = 20,
                              .runSeconds = 30,
                              .portNumber = 3};
    const QString kInt = "Enter an integer.";
    // The boxes are read in the order address (1..16), retrig (0..65000), run (6..59), port
    // (1..9), back-stop (2..60). An out-of-range entry is still stored as scanned, so
    // "99999999999" leaves run at the int32 maximum with the range message rather than "Enter an
    // integer.".
    const Case cases[] = {
        {"17",
         "100",
         "20",
         "4",
         "40",
         "Enter an integer between 1 and 16.",
         ctl::MachineAddress,
         {.address = 17,
          .retrigSeconds = 150,
          .backStopMinutes = 20,
          .runSeconds = 30,
          .portNumber = 3}},
        {"0",
         "100",
         "20",
         "4",
         "40",
         "Enter an integer between 1 and 16.",
         ctl::MachineAddress,
         {.address = 0,
          .retrigSeconds = 150,
          .backStopMinutes = 20,
          .runSeconds = 30,
          .portNumber = 3}},
        {"x",
         "100",
         "20",
         "4",
         "40",
         kInt,
         ctl::MachineAddress,
         {.address = 5,
          .retrigSeconds = 150,
          .backStopMinutes = 20,
          .runSeconds = 30,
          .portNumber = 3}},
        {"3",
         "65001",
         "20",
         "4",
         "40",
         "Enter an integer between 0 and 65000.",
         ctl::RetrigTime,
         {.address = 3,
          .retrigSeconds = 65001,
          .backStopMinutes = 20,
          .runSeconds = 30,
          .portNumber = 3}},
        {"3",
         "-1",
         "20",
         "4",
         "40",
         "Enter an integer between 0 and 65000.",
         ctl::RetrigTime,
         {.address = 3,
          .retrigSeconds = -1,
          .backStopMinutes = 20,
          .runSeconds = 30,
          .portNumber = 3}},
        {"3",
         "abc",
         "20",
         "4",
         "40",
         kInt,
         ctl::RetrigTime,
         {.address = 3,
          .retrigSeconds = 150,
          .backStopMinutes = 20,
          .runSeconds = 30,
          .portNumber = 3}},
        {"3",
         "100",
         "5",
         "4",
         "40",
         "Enter an integer between 6 and 59.",
         ctl::RunTime,
         {.address = 3,
          .retrigSeconds = 100,
          .backStopMinutes = 20,
          .runSeconds = 5,
          .portNumber = 3}},
        {"3",
         "100",
         "99999999999",
         "4",
         "40",
         "Enter an integer between 6 and 59.",
         ctl::RunTime,
         {.address = 3,
          .retrigSeconds = 100,
          .backStopMinutes = 20,
          .runSeconds = kMax,
          .portNumber = 3}},
        {"3",
         "100",
         "-99999999999",
         "4",
         "40",
         "Enter an integer between 6 and 59.",
         ctl::RunTime,
         {.address = 3,
          .retrigSeconds = 100,
          .backStopMinutes = 20,
          .runSeconds = kMin,
          .portNumber = 3}},
        {"3",
         "100",
         "20",
         "10",
         "40",
         "Enter an integer between 1 and 9.",
         ctl::PortNumber,
         {.address = 3,
          .retrigSeconds = 100,
          .backStopMinutes = 20,
          .runSeconds = 20,
          .portNumber = 10}},
        {"3",
         "100",
         "20",
         "",
         "40",
         kInt,
         ctl::PortNumber,
         {.address = 3,
          .retrigSeconds = 100,
          .backStopMinutes = 20,
          .runSeconds = 20,
          .portNumber = 3}},
        {"3",
         "100",
         "20",
         "4",
         "61",
         "Enter an integer between 2 and 60.",
         ctl::BackStopTime,
         {.address = 3,
          .retrigSeconds = 100,
          .backStopMinutes = 61,
          .runSeconds = 20,
          .portNumber = 4}},
        {"3",
         "100",
         "20",
         "4",
         "1",
         "Enter an integer between 2 and 60.",
         ctl::BackStopTime,
         {.address = 3,
          .retrigSeconds = 100,
          .backStopMinutes = 1,
          .runSeconds = 20,
          .portNumber = 4}},
        {"3",
         "100",
         "20",
         "4",
         "min",
         kInt,
         ctl::BackStopTime,
         {.address = 3,
          .retrigSeconds = 100,
          .backStopMinutes = 20,
          .runSeconds = 20,
          .portNumber = 4}},
    };
    for (const Case& c : cases) {
        const std::string what =
            (c.address + "|" + c.retrig + "|" + c.run + "|" + c.port + "|" + c.backStop)
                .toStdString();
        // Each case starts from the same old values and empty warning and focus lists, so one case
        // cannot carry state into the next.
        record.values = old;
        controls.warnings.clear();
        controls.focused.clear();
        typeNumbers(c.address, c.retrig, c.run, c.port, c.backStop);

        EXPECT_FALSE(record.collectFromControls()) << what;
        EXPECT_EQ(controls.warnings, std::vector<QString>{c.message}) << what;
        // A failed collect gives exactly one warning and one focus move, both for the first bad
        // box.
        EXPECT_EQ(controls.focused, std::vector<int>{c.focus}) << what;
        EXPECT_EQ(record.values.address, c.expected.address) << what;
        EXPECT_EQ(record.values.retrigSeconds, c.expected.retrigSeconds) << what;
        EXPECT_EQ(record.values.runSeconds, c.expected.runSeconds) << what;
        EXPECT_EQ(record.values.portNumber, c.expected.portNumber) << what;
        EXPECT_EQ(record.values.backStopMinutes, c.expected.backStopMinutes) << what;
    }
}

TEST_F(MachineSettingsTest, CollectLeavesTheBoxTextsAlone) {
    // "12s" scans as 12 and "abc" fails, yet neither box text is rewritten; collect only reads the
    // boxes.
    typeNumbers("3", "12s", "abc", "4", "40");
    record.collectFromControls();
    EXPECT_EQ(controls.text(ctl::RetrigTime), "12s");
    EXPECT_EQ(controls.text(ctl::RunTime), "abc");
}

TEST_F(MachineSettingsTest, ShowInControlsWritesPlainDecimal) {
    // Negative numbers and the int32 minimum go into the boxes unchanged.
    record.values = {.address = -4,
                     .retrigSeconds = 0,
                     .backStopMinutes = 60,
                     .runSeconds = std::numeric_limits<int32_t>::min(),
                     .portNumber = 9};
    record.showInControls();
    EXPECT_EQ(controls.text(ctl::MachineAddress), "-4");
    EXPECT_EQ(controls.text(ctl::RetrigTime), "0");
    EXPECT_EQ(controls.text(ctl::BackStopTime), "60");
    EXPECT_EQ(controls.text(ctl::RunTime), "-2147483648");
    EXPECT_EQ(controls.text(ctl::PortNumber), "9");
    EXPECT_TRUE(controls.warnings.empty()) << "no range check in this direction";
}

// The window asks the record whether a text change is its own doing.
class RecordingControls : public FakeControls {
public:
    // When a record is attached, stores the record's flag before each text write, then lets the
    // fake keep the text.
    void setText(int id, const QString& text) override {
        if (record)
            updatingSeen.push_back(record->isUpdatingControls());
        FakeControls::setText(id, text);
    }
    void showWarning(const QString& text) override {
        if (record)
            updatingSeen.push_back(record->isUpdatingControls());
        FakeControls::showWarning(text);
    }
    // Null until the test attaches a record, so writes made while the record is being constructed
    // are not recorded.
    const MachineSettingsRecord* record = nullptr;
    std::vector<bool> updatingSeen;
};

TEST(MachineSettingsUpdating, FlagIsSetOnlyWhileTheRecordTalksToTheBoxes) {
    QTemporaryDir dir;
    TextTable texts(dir.filePath("texts.txt"));
    RecordingControls controls;
    MachineSettingsRecord record(controls, texts);
    // Attached only after construction, so updatingSeen starts with showInControls.
    controls.record = &record;

    record.showInControls();
    controls.setText(ctl::RunTime, "x");  // the user
    record.collectFromControls();         // fails on the run box with a message

    // Five trues come from showInControls writing the five boxes, then false for the user's write,
    // then one true for the warning collect raises on the run box. Collect writes no box text, so
    // nothing else appears.
    EXPECT_EQ(controls.updatingSeen,
              (std::vector<bool>{true, true, true, true, true, false, true}));
    // The flag is off again once collect returns, even though collect failed.
    EXPECT_FALSE(record.isUpdatingControls());
}

// ---------------------------------------------------------------------------------------------
// Write's limits

TEST_F(MachineSettingsTest, WriteLimitsBringEveryTimerIntoItsRange) {
    struct Case {
        MachineSettings in;
        bool accepted;
        MachineSettings out;
    };
    // An address outside 1..16 becomes 2, a back-stop outside 2..60 becomes 2, and a run time
    // outside 6..59 becomes 6; even 61 and 60 drop to these low values. A retrigger time must be 0
    // or within 100..250. Anything else is refused, set to 0 and warned about.
    const Case cases[] = {
        {{.address = 3, .retrigSeconds = 0, .backStopMinutes = 2, .runSeconds = 6, .portNumber = 1},
         true,
         {.address = 3,
          .retrigSeconds = 0,
          .backStopMinutes = 2,
          .runSeconds = 6,
          .portNumber = 1}},
        {{.address = 16,
          .retrigSeconds = 100,
          .backStopMinutes = 60,
          .runSeconds = 59,
          .portNumber = 9},
         true,
         {.address = 16,
          .retrigSeconds = 100,
          .backStopMinutes = 60,
          .runSeconds = 59,
          .portNumber = 9}},
        {{.address = 1,
          .retrigSeconds = 250,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 2},
         true,
         {.address = 1,
          .retrigSeconds = 250,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 2}},
        {{.address = 0, .retrigSeconds = 0, .backStopMinutes = 1, .runSeconds = 5, .portNumber = 2},
         true,
         {.address = 2,
          .retrigSeconds = 0,
          .backStopMinutes = 2,
          .runSeconds = 6,
          .portNumber = 2}},
        {{.address = 17,
          .retrigSeconds = 0,
          .backStopMinutes = 61,
          .runSeconds = 60,
          .portNumber = 2},
         true,
         {.address = 2,
          .retrigSeconds = 0,
          .backStopMinutes = 2,
          .runSeconds = 6,
          .portNumber = 2}},
        // The port number is not Write's business.
        {{.address = 4,
          .retrigSeconds = 0,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 0},
         true,
         {.address = 4,
          .retrigSeconds = 0,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 0}},
        // A refused retrigger time: back-stop and run are already limited, the address is not.
        {{.address = 0,
          .retrigSeconds = 50,
          .backStopMinutes = 0,
          .runSeconds = 0,
          .portNumber = 2},
         false,
         {.address = 0,
          .retrigSeconds = 0,
          .backStopMinutes = 2,
          .runSeconds = 6,
          .portNumber = 2}},
        {{.address = 3,
          .retrigSeconds = 99,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 2},
         false,
         {.address = 3,
          .retrigSeconds = 0,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 2}},
        {{.address = 3,
          .retrigSeconds = 251,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 2},
         false,
         {.address = 3,
          .retrigSeconds = 0,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 2}},
        {{.address = 3,
          .retrigSeconds = 65000,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 2},
         false,
         {.address = 3,
          .retrigSeconds = 0,
          .backStopMinutes = 15,
          .runSeconds = 10,
          .portNumber = 2}},
    };
    for (const Case& c : cases) {
        const std::string what = "retrig " + std::to_string(c.in.retrigSeconds) + " address " +
                                 std::to_string(c.in.address);
        controls.warnings.clear();
        // Every box holds "typed" beforehand, so an accepted limit shows as the box rewritten with
        // the number and a refusal shows as the text left in place.
        typeNumbers("typed", "typed", "typed", "typed", "typed");
        record.values = c.in;

        // The return value reports only whether the retrigger time was accepted. Back-stop and run
        // are limited in both outcomes.
        EXPECT_EQ(record.applyWriteLimits(), c.accepted) << what;
        EXPECT_EQ(record.values.address, c.out.address) << what;
        EXPECT_EQ(record.values.retrigSeconds, c.out.retrigSeconds) << what;
        EXPECT_EQ(record.values.backStopMinutes, c.out.backStopMinutes) << what;
        EXPECT_EQ(record.values.runSeconds, c.out.runSeconds) << what;
        EXPECT_EQ(record.values.portNumber, c.out.portNumber) << what;
        if (c.accepted) {
            EXPECT_TRUE(controls.warnings.empty()) << what;
            // On acceptance the address, retrig, back-stop and run boxes are refreshed from the
            // limited values. The port box is not checked here.
            EXPECT_EQ(controls.text(ctl::RetrigTime), QString::number(c.out.retrigSeconds)) << what;
            EXPECT_EQ(controls.text(ctl::BackStopTime), QString::number(c.out.backStopMinutes));
            EXPECT_EQ(controls.text(ctl::RunTime), QString::number(c.out.runSeconds)) << what;
            EXPECT_EQ(controls.text(ctl::MachineAddress), QString::number(c.out.address)) << what;
        } else {
            EXPECT_EQ(controls.warnings, std::vector<QString>{"Retrig range is \n 100s to 250s"})
                << what;
            EXPECT_EQ(controls.text(ctl::RetrigTime), "typed") << what << ": boxes not refreshed";
            EXPECT_EQ(controls.text(ctl::RunTime), "typed") << what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Change rules of the address and port-number boxes

TEST_F(MachineSettingsTest, PortNumberBoxFallsBackToTwoOutsideOneToNine) {
    struct Case {
        QString typed;
        int32_t before;
        std::vector<QString> messages;
        int32_t after;
        QString shown;  // the box's text afterwards
    };
    // Values 1..9 are taken and shown. An out-of-range number warns and puts 2 into both the value
    // and the box. Text without a number warns and leaves both the value and the text as they
    // were.
    const Case cases[] = {
        {"1", 2, {}, 1, "1"},
        {"9", 2, {}, 9, "9"},
        {"12", 1, {"Enter an integer between 1 and 9."}, 2, "2"},
        {"0", 5, {"Enter an integer between 1 and 9."}, 2, "2"},
        {"", 5, {"Enter an integer."}, 5, ""},  // deleted before typing a new number
        {"COM", 7, {"Enter an integer."}, 7, "COM"},
    };
    for (const Case& c : cases) {
        typeNumbers("2", "0", "10", c.typed, "15");
        // The value before the change differs from the typed one, so the cases show whether the
        // handler took, replaced or kept it.
        record.values.portNumber = c.before;
        controls.warnings.clear();
        record.OnPortNumberChanged();
        EXPECT_EQ(controls.warnings, c.messages) << c.typed.toStdString();
        EXPECT_EQ(record.values.portNumber, c.after) << c.typed.toStdString();
        EXPECT_EQ(controls.text(ctl::PortNumber), c.shown) << c.typed.toStdString();
    }
}

TEST_F(MachineSettingsTest, AddressBoxFallsBackToTwoAndSelectsItsText) {
    // Address 0 is outside 1..16. The handler warns, puts 2 into both the value and the box, and
    // moves the focus back to the address box.
    typeNumbers("0", "0", "10", "3", "15");
    record.values.address = 7;
    record.OnAddressChanged();
    EXPECT_EQ(controls.warnings, std::vector<QString>{"Enter an integer between 1 and 16."});
    EXPECT_EQ(record.values.address, 2);
    EXPECT_EQ(controls.text(ctl::MachineAddress), "2");
    ASSERT_FALSE(controls.focused.empty());
    EXPECT_EQ(controls.focused.back(), ctl::MachineAddress);

    controls.warnings.clear();
    // A valid number is then taken without any message.
    controls.setText(ctl::MachineAddress, "12");
    record.OnAddressChanged();
    EXPECT_TRUE(controls.warnings.empty());
    EXPECT_EQ(record.values.address, 12);
}

}  // namespace
}  // namespace kelo
