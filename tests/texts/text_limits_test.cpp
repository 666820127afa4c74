// The limits of the file format and files that are large, long-lined or not text at all.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <random>

#include "controls/control_ids.h"
#include "tests/support/fake_controls.h"
#include "tests/texts/text_test_support.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::FakeControls;
using test::systemLanguage;
using test::TextsFile;

const QByteArray kHeader = "L:English 09;Deutsch 07;\nN:English;Deutsch;\n";

// A header line and a names line with `count` languages; language i has the code "%02d".
QByteArray headerWithLanguages(int count) {
    QByteArray codes = "Languages:";
    QByteArray names = "Names:";
    for (int i = 0; i < count; ++i) {
        codes += "Language " + QByteArray::number(i).rightJustified(2, '0') + ';';
        names += "Name " + QByteArray::number(i) + ';';
    }
    return codes + '\n' + names + '\n';
}

TEST(TextTableLimits, LanguagesAfterTheFiftiethAreIgnored) {
    TextsFile file;
    QByteArray line = "201;free;";
    for (int i = 0; i < 60; ++i)
        line += "Text " + QByteArray::number(i) + ';';
    file.write(headerWithLanguages(60) + line + '\n');

    TextTable last(file.path(), systemLanguage("0449"));
    EXPECT_EQ(last.languageCount(), TextTable::kMaxLanguages);
    EXPECT_EQ(last.languageCode(49), QStringLiteral("49"));
    EXPECT_EQ(last.languageCode(50), QString());
    EXPECT_EQ(last.currentLanguage(), 49);
    QString text;
    ASSERT_TRUE(last.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Text 49"));

    // A system language that only a language past the limit has stays unmatched.
    TextTable beyond(file.path(), systemLanguage("0455"));
    EXPECT_EQ(beyond.currentLanguage(), 0);

    FakeControls controls;
    ASSERT_TRUE(beyond.loadLanguages(&controls, ctl::Language));
    const QStringList names = controls.comboItems(ctl::Language);
    ASSERT_EQ(names.size(), TextTable::kMaxLanguages);
    EXPECT_EQ(names.first(), QStringLiteral("Name 0"));
    EXPECT_EQ(names.last(), QStringLiteral("Name 49"));
}

TEST(TextTableLimits, ExactlyFiftyLanguages) {
    TextsFile file;
    file.write(headerWithLanguages(50));
    TextTable table(file.path(), systemLanguage("0449"));
    EXPECT_EQ(table.languageCount(), 50);
    EXPECT_EQ(table.currentLanguage(), 49);
}

TEST(TextTableLimits, TextOf254CharactersIsFoundButNot255) {
    const struct {
        const char* name;
        QByteArray text;
        bool found;
        QString expected;
    } cases[] = {
        {"254 characters", QByteArray(254, 'a'), true, QString(254, u'a')},
        {"255 characters", QByteArray(255, 'a'), false, {}},
        {"100 KB", QByteArray(100000, 'a'), false, {}},
        // Counted before the escape: 127 escapes are 254 characters and give 127 line feeds.
        {"254 characters of escapes", QByteArray("\\n").repeated(127), true, QString(127, u'\n')},
        {"255 characters with escapes", QByteArray("\\n").repeated(127) + 'x', false, {}},
    };
    for (const auto& c : cases) {
        TextsFile file;
        file.write(kHeader + "201;;" + c.text + ";x;\n");
        TextTable table(file.path(), systemLanguage("0409"));
        QString text = QStringLiteral("Confirm Exit");
        EXPECT_EQ(table.getText(201, text), c.found) << c.name;
        EXPECT_EQ(text, c.found ? c.expected : QStringLiteral("Confirm Exit")) << c.name;

        // applyLanguage applies the same rule to captions.
        FakeControls controls;
        controls.restrict({201});
        table.applyLanguage(controls, 0);
        EXPECT_EQ(controls.textHistory(201).size(), c.found ? 1 : 0) << c.name;
    }
}

TEST(TextTableLimits, KeyOf254CharactersIsReadButNot255) {
    const struct {
        const char* name;
        QByteArray key;
        bool found;
    } cases[] = {
        {"254 characters", "1026" + QByteArray(250, 'x'), true},
        {"255 characters", "1026" + QByteArray(251, 'x'), false},
        // Longer than any line that is read: no key matches it, so the next line is taken.
        {"1 MB without ';'", "1026" + QByteArray(1 << 20, 'x'), false},
        {"254 digits", "1026" + QByteArray(250, '0'), true},  // matched by prefix only
    };
    for (const auto& c : cases) {
        TextsFile file;
        // The line after it would match too, but only the first matching line counts.
        file.write(kHeader + c.key + ";;Verbinden;x;\n1026;;Second;x;\n");
        TextTable table(file.path(), systemLanguage("0409"));
        QString text = QStringLiteral("Connect");
        const bool overlong = c.key.size() > TextTable::kMaxLineLength;
        EXPECT_EQ(table.getText(1026, text), c.found || overlong) << c.name;
        EXPECT_EQ(text, c.found    ? QStringLiteral("Verbinden")
                        : overlong ? QStringLiteral("Second")
                                   : QStringLiteral("Connect"))
            << c.name;
    }

    // As a caption key, 254 characters still name control 1026; 255 name nothing, and the
    // next line retitles it.
    for (const auto& c : cases) {
        if (c.key.size() > 300)
            continue;
        TextsFile file;
        file.write(kHeader + c.key + ";;Verbinden;x;\n1026;;Second;x;\n");
        TextTable table(file.path(), systemLanguage("0409"));
        FakeControls controls;
        controls.restrict({ctl::ConnectButton});
        table.applyLanguage(controls, 0);
        const QStringList expected = c.key.startsWith("10260") ? QStringList{"Second"}
                                     // a value out of range
                                     : c.found ? QStringList{"Verbinden", "Second"}
                                               : QStringList{"Second"};
        EXPECT_EQ(controls.textHistory(ctl::ConnectButton), expected) << c.name;
    }
}

TEST(TextTableLimits, LongDirectoryPath) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // About 1000 characters, in components of 200.
    QString dir = base.path();
    while (dir.size() < 1000)
        dir += QLatin1Char('/') + QString(200, u'd');
    ASSERT_TRUE(QDir().mkpath(dir));
    {
        QFile file(dir + QStringLiteral("/texts.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kHeader + "201;;Confirm;Beenden?;\n");
    }
    TextTable table(dir + QStringLiteral("/texts.txt"), systemLanguage("0407"));
    EXPECT_EQ(table.currentLanguage(), 1);
    QString text;
    ASSERT_TRUE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Beenden?"));

    // The process-wide table started in that directory finds it as well.
    TextTable::resetInstanceForTesting(dir, systemLanguage("0409"));
    EXPECT_EQ(TextTable::instance().filePath(), dir + QStringLiteral("/texts.txt"));
    ASSERT_TRUE(TextTable::instance().getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Confirm"));
}

// A line longer than kMaxLineLength is stepped over as a data line that holds nothing: no
// key matches it and, as a header line, it names no language. The lines around it keep their
// places. Memory stays bounded however long the line is.
TEST(TextTableLimits, LinesBeyondTheLengthLimitHoldNothing) {
    const qsizetype limit = TextTable::kMaxLineLength;
    // A text line keyed 201 of exactly `length` bytes, its free field padded.
    auto line201 = [](qsizetype length) {
        const QByteArray ends = "201;;Confirm;Beenden?;";
        return "201;" + QByteArray(length - ends.size(), 'f') + ends.mid(4);
    };
    ASSERT_EQ(line201(limit).size(), limit);
    const QByteArray over(limit + 1, 'm');
    const QByteArray mega(1 << 20, 'm');
    const QByteArray second = "201;;Second;Zweite;\n";

    const struct {
        const char* name;
        QByteArray file;
        int languages;
        QStringList names;
        const char* text201;   // in German when there is German, nullptr for the fallback
        QStringList captions;  // what applyLanguage sets, line by line
    } cases[] = {
        {"text line of the longest length",
         kHeader + line201(limit) + "\n" + second,
         2,
         {"English", "Deutsch"},
         "Beenden?",
         {"Beenden?", "Zweite"}},
        {"its carriage return does not count",
         kHeader + line201(limit) + "\r\n" + second,
         2,
         {"English", "Deutsch"},
         "Beenden?",
         {"Beenden?", "Zweite"}},
        {"one byte more: the next line is taken",
         kHeader + line201(limit + 1) + "\n" + second,
         2,
         {"English", "Deutsch"},
         "Zweite",
         {"Zweite"}},
        {"a megabyte line keyed 201",
         kHeader + "201;;" + mega + ";x;\n" + second,
         2,
         {"English", "Deutsch"},
         "Zweite",
         {"Zweite"}},
        {"unfinished last line",
         kHeader + line201(limit + 1),
         2,
         {"English", "Deutsch"},
         nullptr,
         {}},
        {"overlong comment stays a comment",
         "#" + mega + "\n" + kHeader + second,
         2,
         {"English", "Deutsch"},
         "Zweite",
         {"Zweite"}},
        // The header line names no language: language 0 stays, and 201 reads its first text.
        {"overlong language line",
         "L:English 09;Deutsch 07;" + mega + "\nN:English;Deutsch;\n" + second,
         0,
         {"English", "Deutsch"},
         "Second",
         {"Second"}},
        {"overlong names line",
         "L:English 09;Deutsch 07;\nN:" + mega + "\n" + second,
         2,
         {},
         "Zweite",
         {"Zweite"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextsFile file;
        file.write(c.file);
        TextTable table(file.path(), systemLanguage("0407"));
        FakeControls controls;
        ASSERT_TRUE(table.loadLanguages(&controls, ctl::Language));
        EXPECT_EQ(table.languageCount(), c.languages);
        EXPECT_EQ(controls.comboItems(ctl::Language), c.names);
        QString text = QStringLiteral("Confirm Exit");
        EXPECT_EQ(table.getText(201, text), c.text201 != nullptr);
        EXPECT_EQ(text, c.text201 != nullptr ? QString::fromLatin1(c.text201)
                                             : QStringLiteral("Confirm Exit"));
        // The batch lookup and the captions read the same lines.
        std::array<TextTable::TextRequest, 1> batch{{{201, QStringLiteral("Confirm Exit")}}};
        table.getTexts(batch);
        EXPECT_EQ(batch[0].text, text);
        controls.restrict({201});
        table.applyLanguage(controls, table.currentLanguage());
        EXPECT_EQ(controls.textHistory(201), c.captions);
    }
}

TEST(TextTableLimits, LinesAcrossReadBoundaries) {
    // The file is read in large pieces; a line, or its carriage return and line feed, may be
    // split between two of them. Place the wanted line's end around the usual piece sizes.
    for (const qsizetype boundary : {qsizetype(4096), qsizetype(65536), qsizetype(262144)}) {
        for (int shift = -12; shift <= 12; ++shift) {
            const QByteArray wanted = "201;;Confirm;Beenden?;\r\n";
            const QByteArray head = "L:English 09;Deutsch 07\r\nN:English;Deutsch\r\n";
            const qsizetype padding = boundary + shift - head.size() - wanted.size() - 1;
            TextsFile file;
            file.write(head + QByteArray(padding, 'p') + '\n' + wanted + "202;;x;y;\r\n" +
                       QByteArray(boundary, 'q'));
            TextTable table(file.path(), systemLanguage("0407"));
            ASSERT_EQ(table.currentLanguage(), 1);
            QString text;
            EXPECT_TRUE(table.getText(201, text)) << boundary << ' ' << shift;
            EXPECT_EQ(text, QStringLiteral("Beenden?")) << boundary << ' ' << shift;
            EXPECT_TRUE(table.getText(202, text)) << boundary << ' ' << shift;
        }
    }
}

TEST(TextTableLimits, EmptyAndBinaryFilesFailQuietly) {
    std::mt19937 random(12345);
    QByteArray junk(4 << 20, '\0');
    std::generate(junk.begin(), junk.end(), [&] { return char(random() & 0xFF); });
    // Junk with a lot of structure characters, and junk without any line feed.
    QByteArray structured = junk;
    for (qsizetype i = 0; i < structured.size(); i += 7)
        structured[i] = ";\n#:\xA4\r"[i % 6];
    QByteArray noLineFeed = junk;
    noLineFeed.replace('\n', 'x');

    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"empty", QByteArray()},
        {"only line feeds", QByteArray(100000, '\n')},
        {"only comments", QByteArray("#\n#;;;\n")},
        {"random bytes", junk},
        {"structured junk", structured},
        {"no line feed", noLineFeed},
        {"NUL bytes", QByteArray(1 << 20, '\0')},
    };
    for (const auto& f : files) {
        TextsFile file;
        file.write(f.bytes);
        TextTable table(file.path(), systemLanguage("0409"));
        EXPECT_LE(table.languageCount(), TextTable::kMaxLanguages) << f.name;
        FakeControls controls;
        table.loadLanguages(&controls, ctl::Language);
        EXPECT_LE(controls.comboCount(ctl::Language), TextTable::kMaxLanguages) << f.name;
        for (int id : {104, 201, 2000}) {
            QString text;
            if (table.getText(id, text)) {
                EXPECT_LE(text.size(), TextTable::kMaxTextLength) << f.name;
            }
        }
        table.applyLanguage(controls, 0);
        fillComboFromText(controls, table, ctl::TrigRelayMode, 2000);
    }
}

TEST(TextTableLimits, TextsFileThatIsADirectory) {
    TextsFile file;
    ASSERT_TRUE(QDir().mkdir(file.path()));
    TextTable table(file.path(), systemLanguage("0409"));
    QString text = QStringLiteral("Confirm Exit");
    EXPECT_FALSE(table.getText(201, text));
    EXPECT_EQ(text, QStringLiteral("Confirm Exit"));
}

// A table of 50 languages and 2000 text lines, as a complete translation would be.
QByteArray largeTable(int languages, int lines) {
    QByteArray out = headerWithLanguages(languages);
    std::vector<int> keys;
    for (int id = 104; id <= 203; ++id)
        keys.push_back(id);
    for (int id = 1002; id <= 1097; ++id)
        keys.push_back(id);
    for (int id = 2000; id <= 2003; ++id)
        keys.push_back(id);
    for (int id = 3000; int(keys.size()) < lines; ++id)
        keys.push_back(id);
    std::sort(keys.begin(), keys.end(), [](int a, int b) {
        return QByteArray::number(a) < QByteArray::number(b);  // the order of a sorted file
    });
    for (int key : keys) {
        out += QByteArray::number(key) + ";description of text " + QByteArray::number(key) + ';';
        for (int l = 0; l < languages; ++l)
            out +=
                "Text " + QByteArray::number(key) + " in language " + QByteArray::number(l) + ';';
        out += '\n';
    }
    return out;
}

TEST(TextTablePerformance, ThirtyLookupsInAFullTable) {
    TextsFile file;
    file.write(largeTable(50, 2000));
    TextTable table(file.path(), systemLanguage("0449"));
    ASSERT_EQ(table.currentLanguage(), 49);

    // The ids a settings report looks up, the lists, and a few that are not in the file.
    const int ids[] = {181, 132, 131, 151, 109,  152,  127,  182,  148, 142,
                       143, 120, 179, 136, 128,  133,  137,  141,  105, 106,
                       125, 124, 171, 166, 2000, 2001, 2002, 2003, 99,  9999};
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 3; ++round) {  // the best round: the machine is shared
        QElapsedTimer timer;
        timer.start();
        int found = 0;
        for (int id : ids) {
            QString text;
            found += table.getText(id, text) ? 1 : 0;
        }
        best = std::min(best, timer.nsecsElapsed());
        EXPECT_EQ(found, 28);
    }
    EXPECT_LT(best, 50'000'000) << "ns for 30 lookups";

    QString text;
    ASSERT_TRUE(table.getText(2003, text));
    EXPECT_EQ(text, QStringLiteral("Text 2003 in language 49"));
}

// texts.txt is read only when it is a regular file of at most kMaxFileBytes; anything else
// counts as no file at all and is never opened in a way that could block: a FIFO without a
// writer used to hold up start-up for ever, a link to /dev/zero to grow the line buffer until
// the program aborted, a sparse file of a gigabyte to take seconds per lookup.
TEST(TextTableLimits, OnlyARegularFileOfBoundedSizeIsRead) {
    const QByteArray table201 = kHeader +
                                "201;;Confirm;Beenden?;\n2000;;A\xA4"
                                "B;C\xA4"
                                "D;\n";
    // A file of `size` bytes that starts with the table, the rest lines of padding.
    auto paddedTo = [&](qint64 size) {
        const QByteArray pad = "3000;" + QByteArray(1000, 'p') + ";x;\n";
        QByteArray bytes = table201;
        bytes.reserve(size);
        while (bytes.size() + pad.size() <= size)
            bytes += pad;
        return bytes + QByteArray(size - bytes.size(), '\n');
    };
    enum class Kind { Bytes, Sparse, Fifo, Link };
    const struct {
        const char* name;
        Kind kind;
        QByteArray bytes;  // the file's bytes; for Link the link target
        bool read;
    } cases[] = {
        {"regular file of the largest size", Kind::Bytes, paddedTo(TextTable::kMaxFileBytes), true},
        {"one byte more", Kind::Bytes, paddedTo(TextTable::kMaxFileBytes + 1), false},
        {"sparse file of a gigabyte", Kind::Sparse, table201, false},
        {"FIFO without a writer", Kind::Fifo, {}, false},
        {"link to /dev/zero", Kind::Link, "/dev/zero", false},
        {"link to /dev/urandom", Kind::Link, "/dev/urandom", false},
        {"link to a regular file", Kind::Link, "real.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextsFile file;
        const QByteArray path = QFile::encodeName(file.path());
        switch (c.kind) {
            case Kind::Bytes:
                file.write(c.bytes);
                break;
            case Kind::Sparse:
                file.write(c.bytes);
                ASSERT_EQ(::truncate(path.constData(), off_t(1) << 30), 0);
                break;
            case Kind::Fifo:
                ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
                break;
            case Kind::Link: {
                QFile real(QDir(file.dir()).filePath(QStringLiteral("real.txt")));
                ASSERT_TRUE(real.open(QIODevice::WriteOnly));
                real.write(table201);
                real.close();
                ASSERT_EQ(::symlink(c.bytes.constData(), path.constData()), 0);
                break;
            }
        }
        ::alarm(20);  // a table that waits for a writer ends the test program
        TextTable table(file.path(), systemLanguage("0407"));
        FakeControls controls;
        controls.setComboItems(ctl::TrigRelayMode, {"Smoke Active", "BackStop"}, 1);
        controls.restrict({ctl::Language, ctl::TrigRelayMode, 201});
        EXPECT_EQ(table.loadLanguages(&controls, ctl::Language), c.read);
        QString text = QStringLiteral("Confirm Exit");
        EXPECT_EQ(table.getText(201, text), c.read);
        table.applyLanguage(controls, 1);
        fillComboFromText(controls, table, ctl::TrigRelayMode, 2000);
        ::alarm(0);
        if (c.read) {
            EXPECT_EQ(text, QStringLiteral("Beenden?"));
            EXPECT_EQ(controls.textHistory(201), QStringList{"Beenden?"});
            EXPECT_EQ(controls.comboItems(ctl::TrigRelayMode), (QStringList{"C", "D"}));
        } else {
            EXPECT_EQ(table.languageCount(), 0);
            EXPECT_EQ(controls.comboCount(ctl::Language), 0);
            EXPECT_EQ(text, QStringLiteral("Confirm Exit"));
            EXPECT_TRUE(controls.textHistory(201).isEmpty());
            EXPECT_EQ(controls.comboItems(ctl::TrigRelayMode),
                      (QStringList{"Smoke Active", "BackStop"}));
        }
    }
}

}  // namespace
}  // namespace kelo
