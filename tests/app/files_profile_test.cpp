// The profile that keeps the COM port number between runs, when it is damaged or cannot be
// written: the window starts with what can be read (0 otherwise), closes without harm, leaves
// a profile it cannot write as it was, and tells the user when the number they chose could not
// be kept.

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <random>

#include "tests/app/app_test_support.h"
#include "tests/app/files_test_support.h"

namespace kelo::test {
namespace {

const QString kSection = QStringLiteral("Kelo Config");
const QString kCommPort = QStringLiteral("Comm Port");

QString notStoredMessage(int port, const QString& path) {
    return QStringLiteral("The COM port number %1 could not be stored in %2.").arg(port).arg(path);
}

class FilesProfileTest : public ::testing::Test {
protected:
    // Starts the window on the profile file at `path`.
    void startOn(const QString& path) {
        profile = std::make_unique<Profile>(path);
        h.start(QStringLiteral("0409"),
                [this](CKeloConfigurationDlg::Environment& env) { env.profile = profile.get(); });
    }

    QString portBox() const { return h.widget<QLineEdit>(ctl::PortNumber)->text(); }

    // The user types a port number into the box.
    void typePort(const QString& digits) {
        auto* box = h.widget<QLineEdit>(ctl::PortNumber);
        box->selectAll();
        QTest::keyClicks(box, digits);
    }

    ModalAnswerer answerer;
    WindowHarness h;
    std::unique_ptr<Profile> profile;  // outlives the window, which uses it to the end
};

TEST_F(FilesProfileTest, DamagedProfileStartsWithWhatIsReadableAndIsRepairedAtExit) {
    std::mt19937 random(2030);
    QByteArray junk(64 * 1024, '\0');
    std::generate(junk.begin(), junk.end(), [&] { return char(random() & 0xFF); });
    const QByteArray hugeLine(2 << 20, 'x');

    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;              // in the port box at start-up
        QStringList keptAfterExit;  // other entries still there after the exit
    } cases[] = {
        {"binary junk", junk, "0", {}},
        // Qt takes an unclosed section header up to the end of its line.
        {"section without closing bracket", "[Kelo Config\nComm Port=4\n", "4", {}},
        {"other section without closing bracket",
         "[Kelo Config]\nComm Port=4\nPort 4=/tmp/kelo-a\n[Other\nA=1\n",
         "4",
         {"Kelo Config/Port 4"}},
        {"huge line between the entries",
         "[Kelo Config]\nComm Port=6\nPort 6=/tmp/kelo-b\n" + hugeLine + "\n[Other]\nA=1\n",
         "6",
         {"Kelo Config/Port 6", "Other/A"}},
        {"huge number", "[Kelo Config]\nComm Port=" + QByteArray(1 << 20, '7') + "\n", "0", {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own per case: Qt keeps what it read of a file by its path.
        const QString path = h.path(QStringLiteral("profile%1.ini").arg(index++));
        writeBytes(path, c.bytes);
        QStringList before;
        for (const QString& key : c.keptAfterExit)
            before << Profile(path).readString(key.section('/', 0, 0), key.section('/', 1));

        startOn(path);
        EXPECT_EQ(portBox(), c.shown);
        typePort(QStringLiteral("5"));
        h.destroy();
        EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();
        EXPECT_EQ(Profile(path).readInt(kSection, kCommPort, -1), 5);
        for (int i = 0; i < c.keptAfterExit.size(); ++i) {
            const QString& key = c.keptAfterExit[i];
            EXPECT_EQ(Profile(path).readString(key.section('/', 0, 0), key.section('/', 1)),
                      before[i])
                << key.toStdString();
        }

        startOn(path);
        EXPECT_EQ(portBox(), QStringLiteral("5"));
        h.destroy();
        answerer.seen.clear();
    }
}

TEST_F(FilesProfileTest, NumberThatCannotBeStoredIsReportedAfterTheExit) {
    // A profile path below a plain file: no write gets through, not even for root.
    writeBytes(h.path(QStringLiteral("plain-file")), "x");
    const QString path = h.path(QStringLiteral("plain-file/kelo.ini"));
    h.writeTexts(
        "Languages:English 09;Deutsch 07;\r\nNames:English;Deutsch;\r\n"
        "2030;port not stored;Port %1 not kept in %2;COM%1 nicht gespeichert in %2;\r\n");

    // The number was never stored and stays 0: nothing is lost, nothing is said.
    startOn(path);
    EXPECT_EQ(portBox(), QStringLiteral("0"));
    h.destroy();
    EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();

    // The user chose 5 and leaves by Exit: after the confirmation and the end of the window
    // comes the warning, in the user's language, naming the number and the file.
    h.start(QStringLiteral("0407"),
            [&](CKeloConfigurationDlg::Environment& env) { env.profile = profile.get(); });
    h.dlg->show();
    typePort(QStringLiteral("5"));
    h.widget<QPushButton>(ctl::Exit)->click();
    EXPECT_FALSE(h.dlg->isVisible());
    ASSERT_EQ(answerer.seen.size(), 1u) << "only the exit confirmation so far";
    h.destroy();
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(answerer.seen[1].text, QStringLiteral("COM5 nicht gespeichert in %1").arg(path));
    EXPECT_EQ(answerer.seen[1].icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.seen[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(fileBytes(h.path(QStringLiteral("plain-file"))), "x");
}

// Where permissions stop the write. Run without root, where they apply.
TEST_F(FilesProfileTest, ReadOnlyProfileIsLeftAsItWasAndTheUserIsTold) {
    if (ranUnprivilegedElsewhere())
        return;
    const QByteArray text = "[Kelo Config]\nComm Port=3\nPort 3=/tmp/kelo-c\n";
    const struct {
        const char* name;
        mode_t fileMode;  // 0: no profile yet
        mode_t folderMode;
        QString typed;  // empty: the user leaves the number as it is
        QString shown;
        QString warning;  // the number in the warning; empty: no warning
    } cases[] = {
        {"read-only file, number changed", 0444, 0755, "5", "3", "5"},
        {"read-only file, number unchanged", 0444, 0755, "", "3", ""},
        {"read-only folder, number changed", 0644, 0555, "5", "3", "5"},
        {"read-only folder, number unchanged", 0644, 0555, "", "3", ""},
        {"read-only file and folder, number changed", 0444, 0555, "7", "3", "7"},
        {"first run in a read-only folder, number 0", 0, 0555, "", "0", ""},
        {"first run in a read-only folder, number chosen", 0, 0555, "5", "0", "5"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = h.path(QStringLiteral("config%1").arg(index++));
        ASSERT_TRUE(QDir().mkdir(folder));
        struct Writable {
            QString folder;
            ~Writable() { setMode(folder, 0755); }  // so that the temporary folder can go
        } writable{folder};
        const QString path = folder + QStringLiteral("/kelo.ini");
        if (c.fileMode != 0) {
            writeBytes(path, text);
            ASSERT_TRUE(setMode(path, c.fileMode));
        }
        ASSERT_TRUE(setMode(folder, c.folderMode));
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);

        startOn(path);
        EXPECT_EQ(portBox(), c.shown);
        if (!c.typed.isEmpty())
            typePort(c.typed);
        h.destroy();

        if (c.warning.isEmpty()) {
            EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();
        } else {
            ASSERT_EQ(answerer.seen.size(), 1u);
            EXPECT_EQ(answerer.seen[0].text, notStoredMessage(c.warning.toInt(), path));
            EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Warning);
        }
        answerer.seen.clear();
        if (c.fileMode != 0) {
            EXPECT_EQ(fileBytes(path), text);
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), entries);
    }
}

}  // namespace
}  // namespace kelo::test
