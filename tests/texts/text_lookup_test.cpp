// Looking up texts by id: the text line format, the columns, the escape and the prefix rule.

#include <optional>

#include "tests/texts/text_test_support.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::systemLanguage;
using test::TextsFile;

// Two languages; the system language picks the column ("0409" English, "0407" German).
const QByteArray kHeader =
    "# texts for the configuration tool\n"
    "Language:English 09;Deutsch 07;\n"
    "Names:English;Deutsch;\n";

// One row of the parameterized table: the text lines appended after kHeader, the system language
// code that picks the column, the id to look up, and the expected text, or none when the lookup
// must fail.
struct LookupCase {
    const char* name;
    QByteArray textLines;
    const char* system;  // "0409": language 0, "0407": language 1
    int id;
    std::optional<QString> expected;  // nothing: the lookup fails
};

// gtest uses this to name a failing parameter, so a failure shows the case name rather than the
// struct's raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

// A text line is key;free field;language 0;language 1; with each text ending in ';'. Blanks are
// kept, and only backslash-n becomes a line feed; a backslash before another backslash stays.
// Bytes decode as Windows-1252. An empty or unterminated field fails. A line matches when it
// begins with the id's digits, so "1041" answers 104 when it comes first. Only the first matching
// line counts.
const LookupCase kCases[] = {
    {"language 0", "201;Exit box;Confirm leaving;Beenden?;\n", "0409", 201,
     QStringLiteral("Confirm leaving")},
    {"language 1", "201;Exit box;Confirm leaving;Beenden?;\n", "0407", 201,
     QStringLiteral("Beenden?")},
    {"blanks are kept", "105;; Aux In =  ;x;\n", "0409", 105, QStringLiteral(" Aux In =  ")},
    {"escape becomes line feed", "193;;Error \\nNo port open;x;\n", "0409", 193,
     QStringLiteral("Error \nNo port open")},
    {"escape scanned left to right", "193;;a\\\\nb\\tc\\N;x;\n", "0409", 193,
     QStringLiteral("a\\\nb\\tc\\N")},
    {"Windows-1252 text", "142;;Gr\xFC\xDF \x80 \x9C;x;\n", "0409", 142,
     QStringLiteral("Gr\u00FC\u00DF \u20AC \u0153")},
    {"empty field is missing", "201;;;Beenden?;\n", "0409", 201, std::nullopt},
    {"empty field of language 0 does not hide language 1", "201;;;Beenden?;\n", "0407", 201,
     QStringLiteral("Beenden?")},
    {"last text without ';' is missing", "201;;Confirm;Beenden?\n", "0407", 201, std::nullopt},
    {"earlier text of that line still found", "201;;Confirm;Beenden?\n", "0409", 201,
     QStringLiteral("Confirm")},
    {"free field missing", "201;Confirm;\n", "0409", 201, std::nullopt},
    {"key only", "201\n", "0409", 201, std::nullopt},
    {"empty key never matches", ";;Confirm;\n", "0409", 201, std::nullopt},
    {"id absent", "200;;Wait;x;\n", "0409", 201, std::nullopt},
    {"longer key before shorter one wins", "1041;;Get All;x;\n104;;Machine;x;\n", "0409", 104,
     QStringLiteral("Get All")},
    {"shorter key before longer one", "104;;Machine;x;\n1041;;Get All;x;\n", "0409", 104,
     QStringLiteral("Machine")},
    {"longer key found by its own id", "104;;Machine;x;\n1041;;Get All;x;\n", "0409", 1041,
     QStringLiteral("Get All")},
    {"letters after the digits", "104 name;;Machine;x;\n", "0409", 104, QStringLiteral("Machine")},
    {"leading blank is no match", " 104;;Machine;x;\n", "0409", 104, std::nullopt},
    {"only the first matching line counts", "201;;;x;\n201;;Confirm;x;\n", "0409", 201,
     std::nullopt},
    {"comment lines are skipped", "#201;;Comment;x;\n201;;Confirm;x;\n", "0409", 201,
     QStringLiteral("Confirm")},
    {"empty lines are text lines", "\n\n201;;Confirm;x;\n", "0409", 201, QStringLiteral("Confirm")},
    {"line ends in carriage return and line feed", "201;;Confirm;Beenden;\r\n202;;x;\r\n", "0407",
     201, QStringLiteral("Beenden")},
    {"lone carriage return is part of the text", "201;;Con\rfirm;x;\n", "0409", 201,
     QStringLiteral("Con\rfirm")},
    {"last line without line feed", "201;;Confirm;", "0409", 201, QStringLiteral("Confirm")},
    {"list text keeps the currency sign", "2000;;Auto\xA4Manual\xA4;x;\n", "0409", 2000,
     QStringLiteral("Auto\u00A4Manual\u00A4")},
};

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, FindsTheTextOrFails) {
    const LookupCase& c = GetParam();
    TextsFile file;
    file.write(kHeader + c.textLines);
    // Each case writes a fresh texts.txt; the table gets the file path and a callable that returns
    // the case's system language.
    TextTable table(file.path(), systemLanguage(c.system));

    // Seeding with a fallback checks that a failed lookup leaves the text untouched and a
    // successful one overwrites it.
    QString text = QStringLiteral("fallback");
    const bool found = table.getText(c.id, text);
    EXPECT_EQ(found, c.expected.has_value());
    EXPECT_EQ(text, c.expected.value_or(QStringLiteral("fallback")));

    // appendText must agree with getText: it adds the found text, or the given fallback, after
    // what the line already holds, and returns the same result.
    QString line = QStringLiteral("> ");
    EXPECT_EQ(table.appendText(c.id, line, QStringLiteral("fallback")), found);
    EXPECT_EQ(line, QStringLiteral("> ") + c.expected.value_or(QStringLiteral("fallback")));
}

// Case names become test names, which allow only letters, digits and underscores, so every other
// character becomes '_': "key only" gives key_only.
INSTANTIATE_TEST_SUITE_P(TextTable, Lookup, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// Without kHeader the first two lines are header lines whatever they hold, so only the third is
// read; once just two lines remain, no text line is left.
TEST(TextTableLookup, TextLinesStartAfterTheTwoHeaderLines) {
    TextsFile file;
    // The header lines themselves are never text lines, even when they look like one.
    file.write("201;;Header;x;\n201;;Names;x;\n201;;Text;x;\n");
    TextTable table(file.path(), systemLanguage("0409"));
    QString text;
    EXPECT_TRUE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Text"));

    file.write("201;;Header;x;\n201;;Names;x;\n");
    EXPECT_FALSE(table.getText(201, text));
}

// With no file both calls fail. getText keeps its seeded text, and appendText adds exactly the
// fallback, so an empty fallback leaves the line as it was.
TEST(TextTableLookup, MissingFileKeepsEveryFallback) {
    TextsFile file;  // no texts.txt written
    TextTable table(file.path(), systemLanguage("0409"));
    QString text = QStringLiteral("Confirm Exit");
    EXPECT_FALSE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Confirm Exit"));
    QString line = QStringLiteral("Machine Address = ");
    EXPECT_FALSE(table.appendText(131, line, QStringLiteral("")));
    EXPECT_EQ(line, QStringLiteral("Machine Address = "));
    QString label;
    EXPECT_FALSE(table.appendText(126, label, QStringLiteral("Input Change at           ")));
    EXPECT_EQ(label, QStringLiteral("Input Change at           "));
}

// Each lookup reads the file as it is at that moment. A rewrite is seen, a deleted file makes the
// lookup fail without touching the output, and a new file is found again.
TEST(TextTableLookup, AnEditedFileIsSeenAtTheNextLookup) {
    TextsFile file;
    file.write(kHeader + "201;;First;x;\n");
    TextTable table(file.path(), systemLanguage("0409"));
    QString text;
    ASSERT_TRUE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("First"));

    file.write(kHeader + "201;;Second;x;\n");
    ASSERT_TRUE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Second"));

    ASSERT_TRUE(QFile::remove(file.path()));
    text = QStringLiteral("Confirm Exit");
    EXPECT_FALSE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Confirm Exit"));

    file.write(kHeader + "201;;Third;x;\n");
    ASSERT_TRUE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Third"));
}

// The sign is part of the key: -5 matches only the "-5" line and 5 only the "5" line.
TEST(TextTableLookup, NegativeIdMatchesItsSignedKey) {
    TextsFile file;
    file.write(kHeader + "-5;;Minus;x;\n5;;Plus;x;\n");
    TextTable table(file.path(), systemLanguage("0409"));
    QString text;
    ASSERT_TRUE(table.getText(-5, text));
    EXPECT_EQ(text, QStringLiteral("Minus"));
    ASSERT_TRUE(table.getText(5, text));
    EXPECT_EQ(text, QStringLiteral("Plus"));
}

}  // namespace
}  // namespace kelo
