// Writing the settings report file: what is left on disk when things go wrong.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "controls/control_ids.h"
#include "protocol/machine_settings.h"
#include "reports/settings_report.h"
#include "tests/support/fake_controls.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

// Twelve bytes, much shorter than report(), so a test can tell whether the old content survived or
// was replaced.
const QByteArray kOld = "old report\r\n";

// Forty lines of 33 bytes each make 1320 bytes, far more than the 64-byte FileSizeLimit used
// below, so a limited write always fails part way.
QByteArray report() {
    QByteArray bytes;
    for (int i = 0; i < 40; ++i)
        bytes += "Machine Name = Insert Name Here\r\n";
    return bytes;
}

// On an open failure this returns a marker instead of empty bytes, so a missing file can never
// match an expected empty or short content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Succeeds only if the open works and the whole buffer is written; a short write counts as
// failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hidden and system entries are included so that a leftover dot-named temporary file or the fifo
// still shows up; "." and ".." are left out so an empty folder gives an empty list.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// This is the built-in English text; the tests match only this prefix because the system's reason
// follows it and varies.
QString messagePrefix(const QString& path) {
    return QStringLiteral("Could not save the settings report to %1:\n").arg(path);
}

// Makes every write beyond `bytes` of a file fail, as a full disk would (EFBIG instead of
// the signal that would end the process).
class FileSizeLimit {
public:
    // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
    // again without privilege. SIGXFSZ is set to ignored before the limit takes effect.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor's two steps in reverse order.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

// Runs `body` as a user to whom permissions apply: in this process when the tests do not
// run as root, else in a child process that gives up root first.
template <typename Body>
void asUnprivileged(Body body) {
    // Root passes permission checks regardless of mode bits, so the chmod-based tests would not
    // fail as intended when run as root.
    if (geteuid() != 0) {
        body();
        return;
    }
    // EXPECT_EXIT runs the block in a child process. setgroups must come before setuid, because
    // once root is dropped it is no longer allowed. Exit code 2 marks a failed drop and 1 a failed
    // check, and both differ from the expected 0. _Exit skips destructors and atexit handlers in
    // the child.
    EXPECT_EXIT(
        {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                std::_Exit(2);
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Every test gets a fresh temporary folder that is removed afterwards, so entries() starts out
// empty.
class ReportFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// The message starts as "stale" so that clearing it on success is actually checked.
TEST_F(ReportFile, NewFileHoldsExactlyTheBytesAndNothingElseIsLeft) {
    const QString path = dir.filePath("settings.txt");
    QString message = "stale";
    ASSERT_TRUE(writeReportFile(path, report(), message));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(readAll(path), report());
    EXPECT_EQ(entries(dir.path()), QStringList{"settings.txt"});  // no temporary file
}

// The old content is 2640 bytes and the new one 12, so a result equal to kOld proves that no tail
// of the old file remains.
TEST_F(ReportFile, ExistingFileIsReplacedWhole) {
    const QString path = dir.filePath("settings.txt");
    ASSERT_TRUE(writeFile(path, report() + report()));
    QString message;
    ASSERT_TRUE(writeReportFile(path, kOld, message)) << message.toStdString();
    EXPECT_EQ(readAll(path), kOld);
    EXPECT_EQ(entries(dir.path()), QStringList{"settings.txt"});
}

// The folder is created first because the writer does not create missing folders (see the
// missing-folder case below).
TEST_F(ReportFile, PathWithCharactersBeyondAscii) {
    ASSERT_TRUE(
        QDir(dir.path()).mkdir(QString::fromUtf8("Berichte \u00e4\u00f6\u00fc \u8bbe\u7f6e")));
    const QString path = dir.filePath(
        QString::fromUtf8("Berichte \u00e4\u00f6\u00fc \u8bbe\u7f6e/Einstellungen \u00df.txt"));
    QString message;
    ASSERT_TRUE(writeReportFile(path, report(), message)) << message.toStdString();
    EXPECT_EQ(readAll(path), report());
}

// The link must stay a link while the target gets the new bytes, so the writer follows the link
// instead of replacing the link's own entry.
TEST_F(ReportFile, WriteThroughSymlinkReplacesTheTarget) {
    const QString target = dir.filePath("target.txt");
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(writeFile(target, kOld));
    ASSERT_TRUE(QFile::link(target, link));
    QString message;
    ASSERT_TRUE(writeReportFile(link, report(), message)) << message.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), report());
}

// Paths that cannot take the report: each fails with a message naming the path, and creates
// nothing.
TEST_F(ReportFile, UnwritablePathsFailWithMessageAndCreateNothing) {
    // The folder and the fifo are part of `before`, so each failed attempt must leave even those
    // entries unchanged.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    const QStringList before = entries(dir.path());
    const QString paths[] = {
        dir.filePath("missing/settings.txt"),  // a folder that does not exist
        dir.filePath("folder"),                // a folder, not a file
        dir.filePath("fifo"),                  // nobody reading: must fail, not hang
        QString(),                             // no path at all
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QString message;
        EXPECT_FALSE(writeReportFile(path, report(), message));
        EXPECT_TRUE(message.startsWith(messagePrefix(path))) << message.toStdString();
        EXPECT_GT(message.size(), messagePrefix(path).size());  // the reason follows
        EXPECT_EQ(entries(dir.path()), before);
        // When the path is the folder itself, nothing may be created inside it either.
        EXPECT_TRUE(entries(dir.filePath("folder")).isEmpty());
    }
}

// /dev/full refuses every write with ENOSPC; systems without it skip this test.
TEST_F(ReportFile, DeviceWithoutSpaceFailsWithMessage) {
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const QStringList devBefore = entries("/dev");
    QString message;
    EXPECT_FALSE(writeReportFile("/dev/full", report(), message));
    EXPECT_TRUE(message.startsWith(messagePrefix("/dev/full"))) << message.toStdString();
    EXPECT_GT(message.size(), messagePrefix("/dev/full").size());
    // No temporary file beside the device, and the device is still a device.
    EXPECT_EQ(entries("/dev"), devBefore);
    // A regular file here would mean the device entry had been replaced through a temporary file
    // and a rename.
    EXPECT_FALSE(QFileInfo("/dev/full").isFile());
}

// The limit lives only in the inner scope, so it applies to writeReportFile alone and is lifted
// before the checks.
TEST_F(ReportFile, FailedWriteKeepsTheExistingFile) {
    const QString path = dir.filePath("settings.txt");
    ASSERT_TRUE(writeFile(path, kOld));
    QString message;
    {
        FileSizeLimit limit(64);
        EXPECT_FALSE(writeReportFile(path, report(), message));
    }
    EXPECT_TRUE(message.startsWith(messagePrefix(path))) << message.toStdString();
    EXPECT_EQ(readAll(path), kOld);
    EXPECT_EQ(entries(dir.path()), QStringList{"settings.txt"});
}

// Not even a partial settings.txt may remain when no file existed before.
TEST_F(ReportFile, FailedWriteOfNewFileLeavesNoFile) {
    const QString path = dir.filePath("settings.txt");
    QString message;
    {
        FileSizeLimit limit(64);
        EXPECT_FALSE(writeReportFile(path, report(), message));
    }
    EXPECT_TRUE(message.startsWith(messagePrefix(path))) << message.toStdString();
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// The table has one language, and entry 2020 overrides the built-in message. The check shows %1
// replaced by the path and %2 by the reason, inside the parentheses.
TEST_F(ReportFile, MessageIsTakenFromTheTextTable) {
    ASSERT_TRUE(writeFile(dir.filePath("texts.txt"),
                          "Languages:English 09;\nNames:English;\n"
                          "2020;save failed;Kein Bericht in %1 (%2);\n"));
    const TextTable texts(dir.filePath("texts.txt"));
    const QString path = dir.filePath("missing/settings.txt");
    QString message;
    EXPECT_FALSE(writeReportFile(path, report(), message, &texts));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Kein Bericht in %1 (").arg(path)))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(')'));
}

// Permissions: a folder where no temporary file can be created.
TEST(ReportFileReadOnlyFolder, NewFileIsRefusedAndNothingCreated) {
    // With mode 0555 no new entry can be made in the folder, so a new file cannot be created at
    // all.
    asUnprivileged([] {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
        const QString path = dir.filePath("settings.txt");
        QString message;
        EXPECT_FALSE(writeReportFile(path, report(), message));
        EXPECT_TRUE(message.startsWith(messagePrefix(path))) << message.toStdString();
        EXPECT_TRUE(entries(dir.path()).isEmpty());
        // Write permission is given back so that the temporary folder can be removed.
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
    });
}

// The file is writable but the folder is not, so no temporary file can be created beside it; the
// writer must then rewrite the file in place and truncate it from 2640 to 1320 bytes.
TEST(ReportFileReadOnlyFolder, ExistingWritableFileIsRewrittenInPlace) {
    asUnprivileged([] {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("settings.txt");
        ASSERT_TRUE(writeFile(path, report() + report()));
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
        QString message;
        EXPECT_TRUE(writeReportFile(path, report(), message)) << message.toStdString();
        EXPECT_EQ(readAll(path), report());  // shorter than before: no old tail remains
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
    });
}

// The in-place rewrite fails after it has started, so the old 12 bytes can only be there
// afterwards if the writer put them back.
TEST(ReportFileReadOnlyFolder, FailedInPlaceWriteRestoresTheOldContent) {
    asUnprivileged([] {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("settings.txt");
        ASSERT_TRUE(writeFile(path, kOld));
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
        QString message;
        {
            FileSizeLimit limit(64);
            EXPECT_FALSE(writeReportFile(path, report(), message));
        }
        EXPECT_TRUE(message.startsWith(messagePrefix(path))) << message.toStdString();
        EXPECT_EQ(readAll(path), kOld);
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
    });
}

// The folder stays writable here, so a temporary file and a rename would be possible; the writer
// must still refuse because the file itself is read-only.
TEST(ReportFileReadOnlyFolder, ReadOnlyFileIsLeftAlone) {
    asUnprivileged([] {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("settings.txt");
        ASSERT_TRUE(writeFile(path, kOld));
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
        QString message;
        EXPECT_FALSE(writeReportFile(path, report(), message));
        EXPECT_TRUE(message.startsWith(messagePrefix(path))) << message.toStdString();
        EXPECT_EQ(readAll(path), kOld);
        EXPECT_EQ(entries(dir.path()), QStringList{"settings.txt"});
    });
}

// Save All after the file dialog.
class SaveAll : public ::testing::Test {
protected:
    // Index 1 selects "SAI", which the success case looks for in the report.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        controls.setComboItems(ctl::AuxInMode, {"Panic", "SAI"}, 1);
    }
    QTemporaryDir dir;
    test::FakeControls controls;
    MachineSettings values;
    // This path does not exist, so the built-in English texts are used.
    const TextTable texts{QStringLiteral("/nonexistent/texts.txt")};
};

// An empty path stands for a cancelled dialog: the result is false, with no warning and no file.
TEST_F(SaveAll, CancelledDialogWritesNothingAndSaysNothing) {
    EXPECT_FALSE(OnSaveAll(controls, texts, values, "Insert Name Here", QString()));
    EXPECT_TRUE(controls.warnings.empty());
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// The bytes checked are the banner at the start, the Aux In line taken from the combo set in
// SetUp, and the Trig Relay line's last word at the end.
TEST_F(SaveAll, SuccessWritesTheReportSilently) {
    const QString path = dir.filePath("report.txt");
    EXPECT_TRUE(OnSaveAll(controls, texts, values, "Insert Name Here", path));
    EXPECT_TRUE(controls.warnings.empty());
    const QByteArray bytes = readAll(path);
    EXPECT_TRUE(bytes.startsWith("KELO CONFIGURATION SETTINGS\r\n***************************\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nAux In = SAI\r\n"));
    EXPECT_TRUE(bytes.endsWith(" Non Latching\r\n"));
}

// Exactly one warning is shown for the failed save, and it begins with the same message
// writeReportFile produces.
TEST_F(SaveAll, FailureIsShownAsWarningNamingThePath) {
    const QString path = dir.filePath("missing/report.txt");
    EXPECT_FALSE(OnSaveAll(controls, texts, values, "Insert Name Here", path));
    ASSERT_EQ(controls.warnings.size(), 1u);
    EXPECT_TRUE(controls.warnings[0].startsWith(messagePrefix(path)));
}

}  // namespace
}  // namespace kelo
