// A texts.txt in the folder the program starts in that is empty, binary, enormous or made of
// megabyte lines: the main window still starts, applies what it can of the language, fills the
// option boxes, saves a settings report and closes, in a bounded time.

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <iostream>
#include <random>

#include "tests/app/app_test_support.h"
#include "tests/app/files_test_support.h"

namespace kelo::test {
namespace {

// English (09) and German (07); the user's locale is German, so language 1 is current.
const QByteArray kHeader = "Languages:English 09;Deutsch 07;\r\nNames:English;Deutsch;\r\n";

// Translations, in the order of a sorted file, each in a column of its own.
const QByteArray kTranslations =
    "104;machine name;KELO EN;KELO DE;\r\n"
    "1026;Connect;Connect EN;Verbinden;\r\n"
    "131;address;Machine Address = ;Adresse = ;\r\n"
    "132;name;Machine Name = ;Maschinenname = ;\r\n"
    "181;banner;KELO CONFIGURATION SETTINGS\\n;KELO EINSTELLUNGEN\\n;\r\n"
    "2000;trig relay;Smoke A\xA4"
    "BackStop A;Rauch\xA4Nachlauf;\r\n";

// The report of a freshly started window with kTranslations in German.
QByteArray germanReport() {
    QByteArray report = kDefaultReport;
    report.replace("KELO CONFIGURATION SETTINGS", "KELO EINSTELLUNGEN");
    report.replace("Machine Name = Insert Name Here", "Maschinenname = KELO DE");
    report.replace("Machine Address = ", "Adresse = ");
    report.replace("Trig Relay = Smoke Active", "Trig Relay = Rauch");
    return report;
}

QByteArray randomBytes(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return char(random() & 0xFF); });
    return bytes;
}

// At least `size` bytes of text lines that name no text and no control, with the translations
// after them: every lookup reads the whole file.
QByteArray enormousTexts(qint64 size) {
    const QByteArray filler = "3000;" + QByteArray(1000, 'f') + ";x;y;\r\n";
    QByteArray bytes = kHeader;
    bytes.reserve(size + filler.size() + kTranslations.size());
    while (bytes.size() < size)
        bytes += filler;
    return bytes + kTranslations;
}

// Lines of a megabyte everywhere, each before a line that is read: a comment, a line without a
// key, a huge free field, a huge text, and an unfinished last line. None of them is read.
QByteArray megabyteLines() {
    const QByteArray mega(1 << 20, 'm');
    return kHeader + "# " + mega + "\r\n" +              //
           mega + "\r\n" +                               // no key
           "1026;" + mega + ";M;x;Verbinden;\r\n" +      // a huge free field
           "1026;;Connect;Verbinden;\r\n" +              //
           "181;;a;" + mega + ";\r\n" +                  // a huge text
           "2000;;a\xA4" + "b;Rauch\xA4Nachlauf;\r\n" +  //
           "203;;manual.pdf;" + mega;                    // no line end
}

QStringList items(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

class FilesTextsTest : public ::testing::Test {
protected:
    void TearDown() override {
        h.destroy();  // the window goes before the table it uses
        TextTable::resetInstanceForTesting(QStringLiteral("/nonexistent"));
    }

    // Starts the window as the program does: the process-wide text table on texts.txt in the
    // folder it starts in, the user's locale German. Returns the milliseconds until the window
    // has been shown.
    qint64 startWith(const QByteArray& texts) {
        h.writeTexts(texts);
        QElapsedTimer timer;
        timer.start();
        TextTable::resetInstanceForTesting(h.dir.path(), [] { return QStringLiteral("0407"); });
        h.start(QStringLiteral("0407"), [](CKeloConfigurationDlg::Environment& env) {
            env.texts = nullptr;  // TextTable::instance()
        });
        h.dlg->show();
        return timer.elapsed();
    }

    // Save All into the test folder; the report's bytes, and the milliseconds it took.
    QByteArray saveAll(qint64* ms = nullptr) {
        h.savePath = h.path(QStringLiteral("report.txt"));
        QElapsedTimer timer;
        timer.start();
        h.widget<QPushButton>(ctl::SaveAllButton)->click();
        if (ms != nullptr)
            *ms = timer.elapsed();
        return fileBytes(h.savePath);
    }

    QComboBox* combo(int id) const { return h.widget<QComboBox>(id); }

    ModalAnswerer answerer;
    WindowHarness h;
};

TEST_F(FilesTextsTest, EmptyFileGivesTheBuiltInTexts) {
    startWith(QByteArray());
    EXPECT_EQ(&h.dlg->texts(), &TextTable::instance());
    EXPECT_EQ(combo(ctl::Language)->count(), 0);
    EXPECT_EQ(items(combo(ctl::TrigRelayMode)), (QStringList{"Smoke Active", "BackStop"}));
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(), QStringLiteral("Connect"));
    EXPECT_EQ(saveAll(), kDefaultReport);
    EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();
}

TEST_F(FilesTextsTest, BinaryFileStartsTheWindowAndSaveAllWorks) {
    // Random bytes with NULs, carriage returns and every other byte; and the same with many
    // of the format's own separators sprinkled in.
    QByteArray structured = randomBytes(4 << 20, 7);
    for (qsizetype i = 0; i < structured.size(); i += 5)
        structured[i] = ";\n#:\xA4\r\x00"[i % 7];
    for (const QByteArray& bytes : {randomBytes(4 << 20, 12345), structured}) {
        h.destroy();
        answerer.seen.clear();
        startWith(bytes);
        EXPECT_LE(combo(ctl::Language)->count(), TextTable::kMaxLanguages);
        for (int id : {ctl::TrigRelayMode, ctl::MainFaultMode, ctl::AuxInMode, ctl::AuxOutMode})
            EXPECT_GT(combo(id)->count(), 0) << id;
        const QByteArray report = saveAll();
        EXPECT_GE(report.count("\r\n"), 16) << "every line of the report, possibly more";
        EXPECT_TRUE(report.endsWith("\r\n"));
        EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();
    }
}

TEST_F(FilesTextsTest, MegabyteLinesAreSteppedOver) {
    startWith(megabyteLines());
    EXPECT_EQ(TextTable::instance().currentLanguage(), 1);
    EXPECT_EQ(items(combo(ctl::Language)), (QStringList{"English", "Deutsch"}));
    EXPECT_EQ(combo(ctl::Language)->currentIndex(), 1);
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(), QStringLiteral("Verbinden"));
    EXPECT_EQ(items(combo(ctl::TrigRelayMode)), (QStringList{"Rauch", "Nachlauf"}));
    // The banner's line is too long to be read: its fallback is written.
    QByteArray expected = kDefaultReport;
    expected.replace("Trig Relay = Smoke Active", "Trig Relay = Rauch");
    EXPECT_EQ(saveAll(), expected);
    EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();
}

TEST_F(FilesTextsTest, LargestFileIsReadAndALargerOneIsNoFile) {
    // The same translations in a small file first, for comparison.
    const qint64 smallStart = startWith(kHeader + kTranslations);
    qint64 smallSave = 0;
    EXPECT_EQ(saveAll(&smallSave), germanReport());
    h.destroy();

    // Just within the limit, the translations at its very end.
    const QByteArray largest = enormousTexts(TextTable::kMaxFileBytes - 2 * 1024);
    ASSERT_LE(largest.size(), TextTable::kMaxFileBytes);
    const qint64 start = startWith(largest);
    EXPECT_EQ(items(combo(ctl::Language)), (QStringList{"English", "Deutsch"}));
    EXPECT_EQ(combo(ctl::Language)->currentIndex(), 1);
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(), QStringLiteral("Verbinden"));
    EXPECT_EQ(items(combo(ctl::TrigRelayMode)), (QStringList{"Rauch", "Nachlauf"}));
    EXPECT_EQ(h.widget<QLineEdit>(ctl::MachineName)->text(), QStringLiteral("KELO DE"));
    qint64 save = 0;
    EXPECT_EQ(saveAll(&save), germanReport());
    EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();

    // One lookup of a text that is not there reads the whole file: the unit of the cost.
    QElapsedTimer timer;
    timer.start();
    QString text;
    EXPECT_FALSE(TextTable::instance().getText(999, text));
    const qint64 scan = timer.elapsed();
    h.destroy();

    // Beyond the limit the file is not read at all: every text its fallback.
    const QByteArray larger = enormousTexts(30 * 1024 * 1024);
    const qint64 largerStart = startWith(larger);
    EXPECT_EQ(combo(ctl::Language)->count(), 0);
    EXPECT_EQ(h.widget<QPushButton>(ctl::ConnectButton)->text(), QStringLiteral("Connect"));
    EXPECT_EQ(items(combo(ctl::TrigRelayMode)), (QStringList{"Smoke Active", "BackStop"}));
    qint64 largerSave = 0;
    EXPECT_EQ(saveAll(&largerSave), kDefaultReport);
    EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();

    std::cout << "[ INFO     ] texts.txt of " << largest.size() / (1024 * 1024) << " MB: start-up "
              << start << " ms (small file " << smallStart << " ms), Save All " << save
              << " ms (small file " << smallSave << " ms), one full scan " << scan << " ms; of "
              << larger.size() / (1024 * 1024) << " MB: start-up " << largerStart
              << " ms, Save All " << largerSave << " ms\n";
    RecordProperty("startup_ms", int(start));
    RecordProperty("save_all_ms", int(save));
    RecordProperty("scan_ms", int(scan));
    // Generous bounds for a shared, busy machine; a few hundred milliseconds each are usual.
    EXPECT_LT(start, 20000);
    EXPECT_LT(save, 20000);
}

TEST_F(FilesTextsTest, EnormousFileWithoutALineFeedIsOneUselessLine) {
    // 15 MB of random bytes and not one line feed: one overlong line, so no languages and no
    // texts, however long each lookup reads.
    QByteArray bytes = randomBytes(15 * 1024 * 1024, 99);
    bytes.replace('\n', 'x');
    const qint64 start = startWith(bytes);
    EXPECT_EQ(combo(ctl::Language)->count(), 0);
    qint64 save = 0;
    EXPECT_EQ(saveAll(&save), kDefaultReport);
    EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();
    std::cout << "[ INFO     ] texts.txt of 15 MB without a line feed: start-up " << start
              << " ms, Save All " << save << " ms\n";
    EXPECT_LT(start, 20000);
    EXPECT_LT(save, 20000);
}

}  // namespace
}  // namespace kelo::test
