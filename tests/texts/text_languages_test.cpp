// The language header, matching the system language, switching the interface language and
// refilling the option combo boxes from list texts.

#include "controls/control_ids.h"
#include "tests/support/fake_controls.h"
#include "tests/texts/text_test_support.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::FakeControls;
using test::systemLanguage;
using test::TextsFile;

// Collects languageCode for each index below languageCount, in column order, so a header test
// compares a single list.
QStringList codesOf(const TextTable& table) {
    QStringList codes;
    for (int i = 0; i < table.languageCount(); ++i)
        codes << table.languageCode(i);
    return codes;
}

// loaded is what loadLanguages must return; codes are expected both from the constructor and after
// loadLanguages, and names as the combo's items.
struct HeaderCase {
    const char* name;
    QByteArray file;
    bool loaded;
    QStringList codes;
    QStringList names;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Literals are split after an \xNN escape that a hex digit follows, since C++ would read that
// digit into the escape; the expected names show the bytes are read as Latin-1. Each code is the
// last two characters of its piece ("E:09" gives "09", "9" stays "9"), the first field up to ':'
// or ';' is dropped, and an empty first line counts as the language line, pushing the real one
// into the names.
const HeaderCase kHeaders[] = {
    {"typical",
     "Language:English 09;Deutsch 07;Fran\xE7"
     "ais 0C;\nNames:English;Deutsch;Fran\xE7"
     "ais;\n",
     true,
     {"09", "07", "0C"},
     {"English", "Deutsch", QStringLiteral("Fran\u00E7ais")}},
    {"comment before the header lines",
     "# translators: keep sorted\nL:E 09;D 07;\nN:E;D;\n",
     true,
     {"09", "07"},
     {"E", "D"}},
    {"comment between the header lines",
     "L:E 09;D 07;\n#\nN:E;D;\n",
     true,
     {"09", "07"},
     {"E", "D"}},
    {"empty line is the header line", "\nL:E 09;D 07;\nN:E;D;\n", true, {}, {"E 09", "D 07"}},
    {"first field ends at ';'", "Languages;E 09;D 07\nNames;E;D\n", true, {"09", "07"}, {"E", "D"}},
    {"colon inside a later piece", "L:E:09;D:07;\nN:E:x;D;\n", true, {"09", "07"}, {"E:x", "D"}},
    {"empty pieces skipped", "L:;E 09;;;D 07;;\nN:;;E;;D;\n", true, {"09", "07"}, {"E", "D"}},
    {"short piece is its own code", "L:9;D 07;\nN:E;D;\n", true, {"9", "07"}, {"E", "D"}},
    {"no field separator at all", "Languages\nNames\n", true, {}, {}},
    {"carriage returns dropped", "L:E 09;D 07\r\nN:E;D\r\n", true, {"09", "07"}, {"E", "D"}},
    {"names may differ in number", "L:E 09;D 07;\nN:E;D;F;\n", true, {"09", "07"}, {"E", "D", "F"}},
    {"one data line only", "# comment\nL:E 09;D 07;\n", false, {}, {}},
    {"empty file", "", false, {}, {}},
};

class Header : public ::testing::TestWithParam<HeaderCase> {};

// The constructor already reads the codes, before any loadLanguages; loadLanguages reads the
// header again, must give the same codes and fills the combo. System language 0000 matches no code
// in these files.
TEST_P(Header, ReadsCodesAndNames) {
    const HeaderCase& c = GetParam();
    TextsFile file;
    file.write(c.file);
    TextTable table(file.path(), systemLanguage("0000"));
    EXPECT_EQ(codesOf(table), c.codes);

    FakeControls controls;
    EXPECT_EQ(table.loadLanguages(&controls, ctl::Language), c.loaded);
    EXPECT_EQ(codesOf(table), c.codes);
    EXPECT_EQ(controls.comboItems(ctl::Language), c.names);
}

// Turns each case name into a gtest-legal name by replacing every non-alphanumeric character with
// '_'.
INSTANTIATE_TEST_SUITE_P(TextTable, Header, ::testing::ValuesIn(kHeaders), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// With no file ever written, the table has no languages, stays on language 0 and leaves the combo
// empty.
TEST(TextTableLanguages, MissingFile) {
    TextsFile file;
    TextTable table(file.path(), systemLanguage("0407"));
    FakeControls controls;
    EXPECT_FALSE(table.loadLanguages(&controls, ctl::Language));
    EXPECT_EQ(table.languageCount(), 0);
    EXPECT_EQ(table.currentLanguage(), 0);
    EXPECT_TRUE(controls.comboItems(ctl::Language).isEmpty());
}

// Codes are matched from the first column on, so "0407" stops at Deutsch (1) and never reaches
// "Deutsch again" (3); an unmatched or empty system language leaves language 0.
TEST(TextTableLanguages, SystemLanguagePicksTheCurrentLanguage) {
    const struct {
        const char* system;
        int current;
    } cases[] = {
        {"0409", 0},  // English, the first column
        {"0407", 1},  // German, the second column
        {"0807", 1},  // Swiss German: only the last two digits count
        {"040C", 2},  // French
        {"040c", 0},  // compared case-sensitively: no match, language 0 stays
        {"0410", 0},  // Italian is not in the file
        {"07", 1},   {"", 0},
    };
    TextsFile file;
    file.write("L:English 09;Deutsch 07;Francais 0C;Deutsch again 07;\nN:E;D;F;DD;\n");
    for (const auto& c : cases) {
        TextTable table(file.path(), systemLanguage(c.system));
        EXPECT_EQ(table.currentLanguage(), c.current) << c.system;
    }
}

// A later match without a hit keeps the language chosen before instead of falling back to 0; a hit
// switches it.
TEST(TextTableLanguages, MatchingAgainKeepsTheLanguageWhenNothingMatches) {
    TextsFile file;
    file.write("L:English 09;Deutsch 07;\nN:E;D;\n");
    TextTable table(file.path(), systemLanguage("0407"));
    ASSERT_EQ(table.currentLanguage(), 1);
    table.setSystemLanguageSource(systemLanguage("0410"));
    table.matchSystemLanguage();
    EXPECT_EQ(table.currentLanguage(), 1);
    table.setSystemLanguageSource(systemLanguage("0409"));
    table.matchSystemLanguage();
    EXPECT_EQ(table.currentLanguage(), 0);
}

// A language line without a names line counts as no header: no languages, and 07 matches nothing.
TEST(TextTableLanguages, TooShortFileMatchesNothing) {
    TextsFile file;
    file.write("L:English 09;Deutsch 07;\n");  // no names line
    TextTable table(file.path(), systemLanguage("0407"));
    EXPECT_EQ(table.currentLanguage(), 0);
    EXPECT_EQ(table.languageCount(), 0);
}

// The table was built on the two-language file with Deutsch current; loadLanguages reads the
// rewritten file, where Deutsch is the only language, and language 0 is current.
TEST(TextTableLanguages, ReloadReadsTheFileAgain) {
    TextsFile file;
    file.write("L:English 09;Deutsch 07;\nN:E;D;\n");
    TextTable table(file.path(), systemLanguage("0407"));
    file.write("L:Deutsch 07;\nN:Deutsch;\n");
    FakeControls controls;
    ASSERT_TRUE(table.loadLanguages(&controls, ctl::Language));
    EXPECT_EQ(codesOf(table), QStringList{"07"});
    EXPECT_EQ(controls.comboItems(ctl::Language), QStringList{"Deutsch"});
    EXPECT_EQ(table.currentLanguage(), 0);
}

// The main window's captions as the fake holds them before the language is applied.
const QByteArray kCaptionsFile =
    "L:English 09;Deutsch 07;Cesky 05;\n"
    "N:English;Deutsch;Cesky;\n"
    "201;exit question;Confirm Exit;Beenden?;Konec?;\n"
    "1026;Connect button;Connect;Verbinden;Pripojit;\n"
    "1018;Write button;Write;Schreiben;\n"  // no Czech column
    "  +1020;Read button, key with blanks and sign;Read;Lesen;Cist;\n"
    "1060 Set Defaults;letters after the digits;Defaults;Standard;Vychozi;\n"
    "-1041;negative key;Minus;Minus;Minus;\n"
    "abc;key without digits;None;Kein;Zadny;\n"
    "99999999999;key too large;Big;Gross;Velky;\n"
    "1051;Help, empty German field;Help;;Napoveda;\n";

// restrict makes only these ids controls of the fake, and the built-in captions make untouched
// ones visible. The only Lesen line is keyed "  +1020" and the only Standard line "1060 Set
// Defaults", so leading blanks, a plus sign and trailing letters are accepted, while an empty
// field or a negative key leaves the caption.
TEST(TextTableApplyLanguage, RetitlesEveryControlWithAText) {
    TextsFile file;
    file.write(kCaptionsFile);
    TextTable table(file.path(), systemLanguage("0409"));
    FakeControls controls;
    controls.restrict({ctl::ConnectButton, ctl::WriteButton, ctl::ReadButton,
                       ctl::SetDefaultsButton, ctl::HelpButton, ctl::GetAllButton});
    for (int id : {ctl::ConnectButton, ctl::WriteButton, ctl::ReadButton, ctl::SetDefaultsButton,
                   ctl::HelpButton, ctl::GetAllButton})
        controls.setText(id, QStringLiteral("built-in"));

    table.applyLanguage(controls, 1);
    EXPECT_EQ(table.currentLanguage(), 1);
    EXPECT_EQ(controls.text(ctl::ConnectButton), QStringLiteral("Verbinden"));
    EXPECT_EQ(controls.text(ctl::WriteButton), QStringLiteral("Schreiben"));
    EXPECT_EQ(controls.text(ctl::ReadButton), QStringLiteral("Lesen"));
    EXPECT_EQ(controls.text(ctl::SetDefaultsButton), QStringLiteral("Standard"));
    EXPECT_EQ(controls.text(ctl::HelpButton), QStringLiteral("built-in"));    // empty field
    EXPECT_EQ(controls.text(ctl::GetAllButton), QStringLiteral("built-in"));  // key -1041

    // Lookups now read the new column.
    QString text;
    // getText now reads the German column, since applyLanguage also changed the current language.
    ASSERT_TRUE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Beenden?"));

    // The Write line has no Czech column: the German caption stays.
    table.applyLanguage(controls, 2);
    // In Czech, Write keeps its German caption because its line has no third language field, and
    // Help, empty only in German, gets its Czech text.
    EXPECT_EQ(controls.text(ctl::ConnectButton), QStringLiteral("Pripojit"));
    EXPECT_EQ(controls.text(ctl::WriteButton), QStringLiteral("Schreiben"));
    EXPECT_EQ(controls.text(ctl::HelpButton), QStringLiteral("Napoveda"));
}

// With every id a control, the histories show exactly which keys applyLanguage acts on: text key
// 201 is retitled like a button, "abc" and -1041 are not, and 99999999999 neither wraps to
// 1215752191 (its value modulo 2^32) nor is clamped to 2147483647 or -2147483647.
TEST(TextTableApplyLanguage, TouchesOnlyControlsNamedByAValidKey) {
    TextsFile file;
    file.write(kCaptionsFile);
    TextTable table(file.path(), systemLanguage("0409"));
    FakeControls controls;  // unrestricted: every id is a control
    table.applyLanguage(controls, 0);
    EXPECT_TRUE(controls.textHistory(0).isEmpty());  // "abc" has the value 0
    EXPECT_TRUE(controls.textHistory(-1041).isEmpty());
    EXPECT_EQ(controls.textHistory(ctl::ConnectButton), QStringList{"Connect"});
    // The id of a text is asked for like any control; the window has no control 201.
    EXPECT_EQ(controls.textHistory(201), QStringList{"Confirm Exit"});
    // A key whose value does not fit an integer names nothing.
    for (int id : {int(99999999999 % 4294967296), 2147483647, -2147483647})
        EXPECT_TRUE(controls.textHistory(id).isEmpty()) << id;
}

// A negative index and a missing file each leave language 1 current and the caption with only its
// entry from setText; unlike the short file below, a missing file does not even set the language.
TEST(TextTableApplyLanguage, NegativeIndexOrMissingFileChangesNothing) {
    TextsFile file;
    file.write(kCaptionsFile);
    TextTable table(file.path(), systemLanguage("0407"));
    ASSERT_EQ(table.currentLanguage(), 1);
    FakeControls controls;
    controls.setText(ctl::ConnectButton, QStringLiteral("Connect"));

    table.applyLanguage(controls, -1);
    EXPECT_EQ(table.currentLanguage(), 1);
    EXPECT_EQ(controls.textHistory(ctl::ConnectButton).size(), 1);

    ASSERT_TRUE(QFile::remove(file.path()));
    table.applyLanguage(controls, 0);
    EXPECT_EQ(table.currentLanguage(), 1);
    EXPECT_EQ(controls.textHistory(ctl::ConnectButton).size(), 1);
}

// A language line with no names line still lets applyLanguage make language 1 current, yet no
// caption is set.
TEST(TextTableApplyLanguage, ShortFileSetsTheLanguageButNoCaption) {
    TextsFile file;
    file.write("L:English 09;Deutsch 07;\n");
    TextTable table(file.path(), systemLanguage("0409"));
    FakeControls controls;
    table.applyLanguage(controls, 1);
    EXPECT_EQ(table.currentLanguage(), 1);
    EXPECT_TRUE(controls.textHistory(ctl::ConnectButton).isEmpty());
}

struct ComboCase {
    const char* name;
    QByteArray listLine;  // the text line for list text 2000, or nothing
    int selected;         // selection before the refill
    QStringList items;    // after
    int selectedAfter;
};

void PrintTo(const ComboCase& c, std::ostream* os) {
    *os << c.name;
}

// The combo's items before each refill; a case that expects them means the combo was left alone.
const QStringList kBuiltIn{"Fire", "Fault", "Set"};

// Items are split at the byte \xA4 and empty ones dropped. A selection below the new count
// survives (1 of 2 items stays 1), one at or beyond it becomes -1 (2 with 2 items); no line, an
// empty field or only separators leave the old items and selection.
const ComboCase kCombos[] = {
    {"two items and trailing separators",
     "2000;;Feuer\xA4St\xF6rung\xA4\xA4;x;\n",
     1,
     {"Feuer", QStringLiteral("St\u00F6rung")},
     1},
    {"empty items anywhere skipped",
     "2000;;\xA4\xA4"
     "A\xA4\xA4"
     "B\xA4"
     "C;x;\n",
     2,
     {"A", "B", "C"},
     2},
    {"selection beyond the new list",
     "2000;;A\xA4"
     "B;x;\n",
     2,
     {"A", "B"},
     -1},
    {"no selection before",
     "2000;;A\xA4"
     "B;x;\n",
     -1,
     {"A", "B"},
     -1},
    {"one item", "2000;;Only;x;\n", 0, {"Only"}, 0},
    {"no list text", "", 1, kBuiltIn, 1},
    {"empty field", "2000;;;x;\n", 1, kBuiltIn, 1},
    {"nothing but separators", "2000;;\xA4\xA4;x;\n", 1, kBuiltIn, 1},
    {"line feed escape inside an item",
     "2000;;A\\nB\xA4"
     "C;x;\n",
     0,
     {"A\nB", "C"},
     0},
};

class FillCombo : public ::testing::TestWithParam<ComboCase> {};

// The 2001 line comes before any 2000 line, so a case without a 2000 line shows that another
// list's text is not taken.
TEST_P(FillCombo, RefillsAndKeepsTheSelection) {
    const ComboCase& c = GetParam();
    TextsFile file;
    file.write("L:English 09;\nN:English;\n2001;;Other\xA4List;x;\n" + c.listLine);
    TextTable table(file.path(), systemLanguage("0409"));
    FakeControls controls;
    controls.setComboItems(ctl::TrigRelayMode, kBuiltIn, c.selected);

    fillComboFromText(controls, table, ctl::TrigRelayMode, 2000);
    EXPECT_EQ(controls.comboItems(ctl::TrigRelayMode), c.items);
    EXPECT_EQ(controls.comboIndex(ctl::TrigRelayMode), c.selectedAfter);
}

INSTANTIATE_TEST_SUITE_P(TextTable, FillCombo, ::testing::ValuesIn(kCombos), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// Without a file the combo keeps both its items and its selection.
TEST(TextTableFillCombo, MissingFileLeavesTheComboAlone) {
    TextsFile file;
    TextTable table(file.path(), systemLanguage("0409"));
    FakeControls controls;
    controls.setComboItems(ctl::AuxInMode, kBuiltIn, 1);
    fillComboFromText(controls, table, ctl::AuxInMode, 2002);
    EXPECT_EQ(controls.comboItems(ctl::AuxInMode), kBuiltIn);
    EXPECT_EQ(controls.comboIndex(ctl::AuxInMode), 1);
}

// The table starts in German from 0407, so the German list is used; with selection 0 kept, the
// combo shows its first new item.
TEST(TextTableFillCombo, UsesTheCurrentLanguage) {
    TextsFile file;
    file.write(
        "L:English 09;Deutsch 07;\nN:E;D;\n2003;;On\xA4Off;Ein\xA4"
        "Aus;\n");
    TextTable table(file.path(), systemLanguage("0407"));
    FakeControls controls;
    controls.setComboItems(ctl::AuxOutMode, kBuiltIn, 0);
    fillComboFromText(controls, table, ctl::AuxOutMode, 2003);
    EXPECT_EQ(controls.comboItems(ctl::AuxOutMode), (QStringList{"Ein", "Aus"}));
    EXPECT_EQ(controls.text(ctl::AuxOutMode), QStringLiteral("Ein"));
}

}  // namespace
}  // namespace kelo
