// Several texts looked up in one pass over texts.txt (getTexts): each id ends exactly as its own
// getText would leave it, whatever the others in the same pass.

#include <optional>
#include <vector>

#include "tests/texts/text_test_support.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::systemLanguage;
using test::TextsFile;
using Request = TextTable::TextRequest;

// The header makes column 0 English with code 09 and column 1 Deutsch with code 07; each text line
// is key, free field, then one field per language, so a case with "0407" reads the fourth field.
const QByteArray kHeader =
    "# texts for the configuration tool\n"
    "Language:English 09;Deutsch 07;\n"
    "Names:English;Deutsch;\n";

// One getTexts pass per case: ids and expected are parallel, entry i being what request i must
// hold afterwards.
struct BatchCase {
    const char* name;
    QByteArray textLines;
    const char* system;  // "0409": language 0, "0407": language 1
    std::vector<int> ids;
    std::vector<std::optional<QString>> expected;  // nothing: the fallback stands
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.name;
}

// In the prefix case, 104 and 10 get the 1041 text because that line comes first and its key
// begins with their digits. In the case with an empty first 201 line, that line still settles 201
// on its fallback while 202 is found.
const BatchCase kCases[] = {
    {"each id its own line, in any order",
     "119;;Event = ;Ereignis = ;\n126;;Input at ;Eingang um ;\n159;;smoke on,;Rauch an,;\n",
     "0407",
     {159, 119, 126},
     {QStringLiteral("Rauch an,"), QStringLiteral("Ereignis = "), QStringLiteral("Eingang um ")}},
    {"the prefix rule holds for each id",
     "1041;;Get All;x;\n104;;Machine;x;\n",
     "0409",
     {104, 1041, 10},
     {QStringLiteral("Get All"), QStringLiteral("Get All"), QStringLiteral("Get All")}},
    {"a first line without text settles only its own id",
     "201;;;x;\n201;;Confirm;x;\n202;;Yes;x;\n",
     "0409",
     {201, 202},
     {std::nullopt, QStringLiteral("Yes")}},
    {"the same id twice",
     "201;;Confirm;x;\n",
     "0409",
     {201, 201},
     {QStringLiteral("Confirm"), QStringLiteral("Confirm")}},
    {"absent ids keep their fallback among found ones",
     "110;;Bat off,;x;\n",
     "0409",
     {111, 110, 2020},
     {std::nullopt, QStringLiteral("Bat off,"), std::nullopt}},
    {"comments, empty lines, CR LF and the escape",
     "#190;;Comment;x;\n\n190;;***Inputs = \\n;x;\r\n191;;***Status = ;x;\r\n",
     "0409",
     {191, 190},
     {QStringLiteral("***Status = "), QStringLiteral("***Inputs = \n")}},
    {"a column missing for one id only",
     "147;;PIR on,;\n146;;PIR off;PIR aus;\n",
     "0407",
     {147, 146},
     {std::nullopt, QStringLiteral("PIR aus")}},
};

class BatchLookup : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchLookup, EachIdAsItsOwnLookup) {
    const BatchCase& c = GetParam();
    TextsFile file;
    file.write(kHeader + c.textLines);
    TextTable table(file.path(), systemLanguage(c.system));

    std::vector<Request> requests;
    // Every request starts with its own fallback text, so an id that nothing matches shows that
    // text unchanged.
    for (int id : c.ids)
        requests.push_back({id, QStringLiteral("fallback %1").arg(id), true});
    table.getTexts(requests);

    // Guards the index loop below against a case whose ids and expected differ in length.
    ASSERT_EQ(requests.size(), c.expected.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE("id " + std::to_string(c.ids[i]));
        const QString fallback = QStringLiteral("fallback %1").arg(c.ids[i]);
        EXPECT_EQ(requests[i].found, c.expected[i].has_value());
        EXPECT_EQ(requests[i].text, c.expected[i].value_or(fallback));
        // The same as the lookup of that id alone.
        QString alone = fallback;
        // getText on a fresh copy of the fallback must agree with the batch on both found and
        // text, so the other ids in the same pass changed nothing.
        EXPECT_EQ(table.getText(c.ids[i], alone), requests[i].found);
        EXPECT_EQ(alone, requests[i].text);
    }
}

// gtest accepts only letters, digits and underscores in parameter names; each other character
// becomes '_', e.g. "the same id twice" gives "the_same_id_twice". The cast keeps negative char
// values away from std::isalnum.
INSTANTIATE_TEST_SUITE_P(TextTable, BatchLookup, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(TextTableBatchLookup, WithoutUsableFileEveryFallbackStands) {
    TextsFile file;
    const QByteArray contents[] = {
        {},                                        // no texts.txt at all
        "Language:English 09;\n",                  // only one header line
        "Language:English 09;\nNames:English;\n",  // headers, no text lines
    };
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        // Removing the file, rather than writing nothing, models a texts.txt that is not there at
        // all.
        if (content.isEmpty())
            QFile::remove(file.path());
        else
            file.write(content);
        TextTable table(file.path(), systemLanguage("0409"));
        // Whatever the file state, both fallbacks must survive and found must come back false for
        // each request.
        std::vector<Request> requests{{201, QStringLiteral("Confirm Exit"), true},
                                      {126, QStringLiteral("Input Change at"), true}};
        table.getTexts(requests);
        EXPECT_FALSE(requests[0].found);
        EXPECT_EQ(requests[0].text, QStringLiteral("Confirm Exit"));
        EXPECT_FALSE(requests[1].found);
        EXPECT_EQ(requests[1].text, QStringLiteral("Input Change at"));
        table.getTexts({});  // nothing asked: nothing read, nothing breaks
    }
}

// The same table sees the rewritten file on its second pass, so getTexts reads the file each pass
// instead of keeping texts from the first.
TEST(TextTableBatchLookup, AnEditedFileIsSeenAtTheNextPass) {
    TextsFile file;
    file.write(kHeader + "201;;First;x;\n");
    TextTable table(file.path(), systemLanguage("0409"));
    std::vector<Request> requests{{201, {}, false}};
    table.getTexts(requests);
    EXPECT_EQ(requests[0].text, QStringLiteral("First"));

    file.write(kHeader + "201;;Second;x;\n");
    table.getTexts(requests);
    EXPECT_EQ(requests[0].text, QStringLiteral("Second"));
}

}  // namespace
}  // namespace kelo
