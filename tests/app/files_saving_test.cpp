// Save (the event log) and Save All (the settings report) from the main window, to places
// that cannot take the file: a device without space, a read-only folder, a read-only file, a
// disk that fills up part-way, a FIFO nobody reads, a link of another user; and to a path with
// characters beyond ASCII. The user is told which file failed, the event list stays as it was,
// and an existing file survives a failed Save or Save All.

#include <fcntl.h>
#include <poll.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

#include "tests/app/app_test_support.h"
#include "tests/app/files_test_support.h"
#include "tests/support/child_process.h"

namespace kelo::test {
namespace {

const QByteArray kOldFile = "an older file the user keeps\r\n";

// The event list of the tests: an input change with its detail line, a plain event, and a
// line with characters of Windows-1252 beyond ASCII.
const QStringList kEventLines = {
    QStringLiteral("Event = Input Change at           03/05/10 14:07:09"),
    QStringLiteral("***Inputs = smoke off,set on,fire off,aux-in off,test off,Case closed,OS "
                   "off,PIR on,"),
    QStringLiteral("Event = System Set at             03/05/10 14:07:11"),
    QString::fromUtf8("Ereignis = \u00c4nderung \u20ac"),
};
const QByteArray kEventLog =
    "Event = Input Change at           03/05/10 14:07:09          ***Inputs = smoke off,set "
    "on,fire off,aux-in off,test off,Case closed,OS off,PIR on,\r\n"
    "Event = System Set at             03/05/10 14:07:11\r\n"
    "Ereignis = \xC4nderung \x80\r\n";

enum class Button { Save, SaveAll };

const char* nameOf(Button button) {
    return button == Button::Save ? "Save" : "Save All";
}

class FilesSavingTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.start();
        for (const QString& line : kEventLines)
            h.dlg->controls().addListLine(ctl::EventList, line);
    }

    // Presses the button with `path` as the answer of the save-file dialog.
    void press(Button button, const QString& path) {
        h.savePath = path;
        const int id = button == Button::Save ? ctl::SaveEventsButton : ctl::SaveAllButton;
        h.widget<QPushButton>(id)->click();
    }

    QStringList eventList() const {
        QStringList lines;
        for (int row = 0; row < h.dlg->controls().listCount(ctl::EventList); ++row)
            lines << h.dlg->controls().listLine(ctl::EventList, row);
        return lines;
    }

    // Exactly one warning since the last call, with OK only, naming `path` as the user would
    // type it.
    void expectOneWarningNaming(const QString& path) {
        ASSERT_EQ(answerer.seen.size(), 1u);
        const ModalAnswerer::Seen& seen = answerer.seen.front();
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_TRUE(seen.text.contains(QDir::toNativeSeparators(path))) << seen.text.toStdString();
        answerer.seen.clear();
    }

    ModalAnswerer answerer;
    WindowHarness h;
};

TEST_F(FilesSavingTest, DeviceWithoutSpaceIsReportedAndLeavesNothingBehind) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    const QStringList devBefore = QDir(QStringLiteral("/dev")).entryList(QDir::AllEntries);
    const struct {
        Button button;
        QString message;  // the start of the warning
    } cases[] = {
        {Button::Save, QStringLiteral("Disk full while accessing /dev/full.")},
        {Button::SaveAll, QStringLiteral("Could not save the settings report to /dev/full:\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.button));
        press(c.button, QStringLiteral("/dev/full"));
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_TRUE(answerer.seen[0].text.startsWith(c.message))
            << answerer.seen[0].text.toStdString();
        expectOneWarningNaming(QStringLiteral("/dev/full"));
        EXPECT_EQ(eventList(), kEventLines);
        EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile()) << "still a device";
        EXPECT_EQ(QDir(QStringLiteral("/dev")).entryList(QDir::AllEntries), devBefore)
            << "no temporary file beside the device";
    }
    // The window goes on working: the next Save to a proper file succeeds silently.
    press(Button::Save, h.path(QStringLiteral("events.txt")));
    EXPECT_TRUE(answerer.seen.empty());
    EXPECT_EQ(fileBytes(h.path(QStringLiteral("events.txt"))), kEventLog);
}

TEST_F(FilesSavingTest, PipeWithoutReaderFailsInsteadOfHangingTheWindow) {
    const QString fifo = h.path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (Button button : {Button::Save, Button::SaveAll}) {
        SCOPED_TRACE(nameOf(button));
        ::alarm(20);  // a window that waits for a reader forever ends the test program
        press(button, fifo);
        ::alarm(0);
        expectOneWarningNaming(fifo);
        EXPECT_EQ(eventList(), kEventLines);
        EXPECT_EQ(
            QDir(h.dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"pipe"});
    }
}

TEST_F(FilesSavingTest, PathBeyondAsciiIsWrittenUnderItsExactName) {
    // The folder and the file names in UTF-8, as the file system must hold them.
    const char* const folderUtf8 = "Zpr\xC3\xA1vy \xE2\x80\x93 \xC4\x8C\xC3\x8DSLO 3";
    const char* const eventsUtf8 =
        "Zpr\xC3\xA1va \xE2\x80\x93 \xC4\x8C\xC3\x8DSLO 3 \xE2\x9C\x93.txt";
    const char* const reportUtf8 = "Nastaven\xC3\xAD \xE8\xA8\xAD\xE5\xAE\x9A \xE2\x9C\x93.txt";
    const QString folder = h.path(QString::fromUtf8(folderUtf8));
    ASSERT_TRUE(QDir().mkdir(folder));

    // A machine name with the same characters: those of Windows-1252 are written as its
    // bytes, the others as '?'.
    h.dlg->session().settings().heldName =
        QString::fromUtf8("Zpr\u00e1va \u2013 \u010c\u00cdSLO 3 \u2713");

    press(Button::Save, folder + QLatin1Char('/') + QString::fromUtf8(eventsUtf8));
    press(Button::SaveAll, folder + QLatin1Char('/') + QString::fromUtf8(reportUtf8));
    EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();

    EXPECT_EQ(rawNames(h.dir.path()), std::vector<std::string>{folderUtf8});
    const QByteArray rawFolder = QFile::encodeName(h.dir.path()) + '/' + folderUtf8;
    EXPECT_EQ(rawNames(QFile::decodeName(rawFolder)),
              (std::vector<std::string>{reportUtf8, eventsUtf8}));

    // The bytes, read back through the raw names.
    EXPECT_EQ(fileBytes(QFile::decodeName(rawFolder + '/' + eventsUtf8)), kEventLog);
    QByteArray report = kDefaultReport;
    report.replace("Insert Name Here", "Zpr\xE1va \x96 ?\xCDSLO 3 ?");
    EXPECT_EQ(fileBytes(QFile::decodeName(rawFolder + '/' + reportUtf8)), report);

    // A failure on such a path names it readably, not as mangled bytes.
    const QString missing = h.path(QString::fromUtf8("Slo\u017eka \u2713/Zpr\u00e1va.txt"));
    for (Button button : {Button::Save, Button::SaveAll}) {
        SCOPED_TRACE(nameOf(button));
        press(button, missing);
        expectOneWarningNaming(missing);
    }
}

TEST_F(FilesSavingTest, DiskFillingUpDuringSaveAllKeepsTheOlderReport) {
    const QString path = h.path(QStringLiteral("report.txt"));
    writeBytes(path, kOldFile);
    {
        FileSizeLimit limit(64);  // room for the first lines only
        press(Button::SaveAll, path);
    }
    expectOneWarningNaming(path);
    EXPECT_EQ(fileBytes(path), kOldFile);
    EXPECT_EQ(QDir(h.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.txt"})
        << "no temporary file left behind";

    // The same Save All with room to spare replaces it.
    press(Button::SaveAll, path);
    EXPECT_TRUE(answerer.seen.empty());
    EXPECT_EQ(fileBytes(path), kDefaultReport);
}

TEST_F(FilesSavingTest, DiskFillingUpDuringSaveKeepsTheListAndTheOlderLog) {
    const QString path = h.path(QStringLiteral("events.txt"));
    writeBytes(path, kOldFile);
    const qsizetype firstLine = kEventLog.indexOf("\r\n") + 2;
    {
        FileSizeLimit limit(rlim_t(firstLine + 10));
        press(Button::Save, path);
    }
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Disk full while accessing %1.").arg(path));
    expectOneWarningNaming(path);
    // A Save that failed destroys nothing: the older log stays as it was, and no temporary
    // file is left beside it.
    EXPECT_EQ(fileBytes(path), kOldFile);
    EXPECT_EQ(eventList(), kEventLines);
    EXPECT_EQ(QDir(h.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"events.txt"});
}

// Save into a FIFO whose reader takes nothing: a list of about 120 KB fills the pipe, and the
// window gives up within a second naming the file instead of waiting for the reader.
TEST_F(FilesSavingTest, PipeWhoseReaderTakesNothingFailsWithinASecond) {
    const QString fifo = h.path(QStringLiteral("pipe"));
    const QByteArray fifoName = QFile::encodeName(fifo);
    ASSERT_EQ(::mkfifo(fifoName.constData(), 0600), 0);
    for (int i = 0; i < 2400; ++i)
        h.dlg->controls().addListLine(ctl::EventList, kEventLines[2]);
    // The reader holds the pipe open and reads nothing for 3 s (or until the test ends), then
    // drains it: a window that waited for it would come back late rather than hang the test.
    ChildProcess reader([&fifoName](int out, int in) {
        const int fd = ::open(fifoName.constData(), O_RDONLY | O_NONBLOCK);
        ChildProcess::say(out, fd >= 0 ? "open" : "failed");
        pollfd end{in, POLLIN, 0};
        ::poll(&end, 1, 3000);
        ::fcntl(fd, F_SETFL, 0);
        char chunk[4096];
        while (::read(fd, chunk, sizeof chunk) > 0) {
        }
        return 0;
    });
    ASSERT_EQ(reader.readLine(), "open");

    QElapsedTimer timer;
    timer.start();
    press(Button::Save, fifo);
    EXPECT_LT(timer.elapsed(), 1000);
    expectOneWarningNaming(fifo);
    EXPECT_EQ(eventList().size(), kEventLines.size() + 2400);
}

// In a shared sticky folder another user's link may point at any file of the user's: neither
// button follows it, and the file it points at stays as it was.
TEST_F(FilesSavingTest, LinkOfAnotherUserInASharedFolderIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ASSERT_TRUE(setMode(base.path(), 0755));
    const QString shared = base.filePath(QStringLiteral("shared"));
    const QString victim = base.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkdir(shared) && setMode(shared, 01777));
    ASSERT_TRUE(QDir().mkdir(victim) && setMode(victim, 0700));
    const QString bashrc = victim + QStringLiteral("/bashrc");
    writeBytes(bashrc, kOldFile);
    ASSERT_TRUE(setMode(bashrc, 0600));

    const QString link = shared + QStringLiteral("/report.txt");
    ChildProcess other(
        [&](int, int) {
            return ::symlink(QFile::encodeName(bashrc).constData(),
                             QFile::encodeName(link).constData()) == 0
                       ? 0
                       : 1;
        },
        ChildProcess::User::Nobody);
    ASSERT_EQ(other.stop(), 0);
    ASSERT_TRUE(QFileInfo(link).isSymLink());
    struct stat linkStat {};
    ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &linkStat), 0);
    ASSERT_NE(linkStat.st_uid, 0u) << "the link is another user's";

    for (Button button : {Button::Save, Button::SaveAll}) {
        SCOPED_TRACE(nameOf(button));
        press(button, link);
        expectOneWarningNaming(link);
        EXPECT_EQ(fileBytes(bashrc), kOldFile);
        struct stat victimStat {};
        ASSERT_EQ(::stat(QFile::encodeName(bashrc).constData(), &victimStat), 0);
        EXPECT_EQ(victimStat.st_mode & 07777, 0600u);
        EXPECT_EQ(victimStat.st_uid, 0u);
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), bashrc);
        EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"bashrc"});
    }
}

// Where permissions stop the write. Run without root, where they apply.
class FilesSavingReadOnlyTest : public FilesSavingTest {};

TEST_F(FilesSavingReadOnlyTest, ReadOnlyFolderAndFileTakeNothingAndLoseNothing) {
    if (ranUnprivilegedElsewhere())
        return;
    const QString folder = h.path(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkdir(folder));
    struct Writable {
        QString folder;
        ~Writable() { setMode(folder, 0755); }  // so that the temporary folder can go
    } writable{folder};
    const QString existing = folder + QStringLiteral("/existing.txt");  // writable, 0644
    const QString locked = folder + QStringLiteral("/locked.txt");      // 0444
    writeBytes(existing, kOldFile);
    writeBytes(locked, kOldFile);
    ASSERT_TRUE(setMode(locked, 0444));
    ASSERT_TRUE(setMode(folder, 0555));
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);

    const struct {
        Button button;
        QString file;
    } refused[] = {
        {Button::Save, QStringLiteral("new.txt")},
        {Button::SaveAll, QStringLiteral("new.txt")},
        {Button::Save, QStringLiteral("locked.txt")},
        {Button::SaveAll, QStringLiteral("locked.txt")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(nameOf(c.button)) + " to " + c.file.toStdString());
        const QString path = folder + QLatin1Char('/') + c.file;
        press(c.button, path);
        expectOneWarningNaming(path);
        EXPECT_EQ(eventList(), kEventLines);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), before);
        EXPECT_EQ(fileBytes(locked), kOldFile);
        EXPECT_EQ(fileBytes(existing), kOldFile);
    }

    // A file the user may write, in a folder where nothing new may be created, is replaced
    // in place by either button.
    press(Button::SaveAll, existing);
    EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();
    EXPECT_EQ(fileBytes(existing), kDefaultReport);
    press(Button::Save, existing);
    EXPECT_TRUE(answerer.seen.empty()) << answerer.texts().join('|').toStdString();
    EXPECT_EQ(fileBytes(existing), kEventLog);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), before);
}

}  // namespace
}  // namespace kelo::test
