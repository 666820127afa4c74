// The event log file written by Save: its exact bytes, and what happens when the file cannot
// be created or a write fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "controls/control_ids.h"
#include "link/msg_stack.h"
#include "protocol/event_list.h"
#include "protocol/exchange_engine.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_controls.h"
#include "tests/support/fake_serial_port.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::FakeClock;
using test::FakeControls;
using test::FakeSerialPort;

// The list control id that every test fills through setList and then checks again after saving, to
// show that saving leaves the list unchanged.
constexpr int kList = ctl::EventList;

// The detail constants start with "***", so in the file each one is joined to the event line
// before it with ten blanks instead of a line break.
const char* const kPlain = "Event = System Set at             03/05/10 14:07:09";
const char* const kStatus = "Event = Status Change at           03/05/10 14:07:10";
const char* const kStatusDetail =
    "***Status = Bat on,Mains on,Ready on,Temp-err off,Low flu off,No flu off,Sys ok,";
const char* const kUnset = "Event = System Unset at           03/05/10 14:07:11";
const char* const kInput = "Event = Input Change at           03/05/10 14:07:09";
const char* const kInputDetail =
    "***Inputs = smoke off,set on,fire off,aux-in off,test off,Case closed,OS off,PIR on,";

class EventLogFileTest : public ::testing::Test {
protected:
    // Clears the list first so that each case starts from exactly its own lines, with none left
    // over from the case before.
    void setList(const QStringList& lines) {
        controls.clearList(kList);
        for (const QString& l : lines)
            controls.addListLine(kList, l);
    }
    // "<missing>" lets a missing file be told apart from an empty one. The empty-list case expects
    // zero bytes in a file that does exist.
    QByteArray fileBytes(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return f.readAll();
    }

    // Members are built in the order they are declared: texts needs dir, engine needs port, stack,
    // millis, controls and texts, and events needs engine. Reordering these declarations would
    // hand a constructor an object that has not been built yet.
    QTemporaryDir dir;
    TextTable texts{dir.path() + "/texts.txt"};
    FakeControls controls;
    FakeClock millis;
    FakeSerialPort port{&millis};
    MsgStack stack;
    ExchangeEngine engine{port, stack, millis, controls, texts};
    EventList events{engine, controls, texts};
};

TEST_F(EventLogFileTest, WritesTheListInTheEventLogFormat) {
    struct Case {
        const char* name;
        QStringList lines;
        QByteArray bytes;
    } cases[] = {
        {"empty list", {}, QByteArray()},
        {"one line", {kPlain}, "Event = System Set at             03/05/10 14:07:09\r\n"},
        {"ends in an input change",
         {kPlain, kInput, kInputDetail},
         "Event = System Set at             03/05/10 14:07:09\r\n"
         "Event = Input Change at           03/05/10 14:07:09          "
         "***Inputs = smoke off,set on,fire off,aux-in off,test off,Case closed,OS off,PIR "
         "on,\r\n"},
        {"status change, then a plain event",
         {kStatus, kStatusDetail, kUnset},
         "Event = Status Change at           03/05/10 14:07:10          "
         "***Status = Bat on,Mains on,Ready on,Temp-err off,Low flu off,No flu off,Sys ok,\r\n"
         "Event = System Unset at           03/05/10 14:07:11\r\n"},
        // Only the second character of the following line counts.
        {"joining rule",
         {"***Inputs = a", "b", "x*y", "*", "z"},
         "***Inputs = a\r\nb          x*y\r\n*\r\nz\r\n"},
        {"Windows-1252", {QString::fromUtf8("Ereignis = Ä €")}, "Ereignis = \xC4 \x80\r\n"},
    };
    // Each case checks the pure formatter first, then the same bytes as they come back through
    // saveToFile.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatEventLog(c.lines), c.bytes);

        const QString path = dir.path() + "/events.txt";
        {
            // 500 bytes is longer than any expected output, so a write that did not truncate would
            // leave trailing 'o' bytes and fail the comparison.
            QFile old(path);  // an existing file is replaced
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(500, 'o'));
        }
        setList(c.lines);
        // A successful save must not touch the message.
        QString message = "untouched";
        EXPECT_TRUE(events.saveToFile(path, message));
        EXPECT_EQ(message, "untouched");
        EXPECT_EQ(fileBytes(path), c.bytes);
        EXPECT_EQ(controls.listLines(kList), c.lines);
    }
}

// The parent folder does not exist, so the file cannot be opened.
TEST_F(EventLogFileTest, FileThatCannotBeCreatedIsNamedWithTheReason) {
    setList({kPlain});
    const QString path = dir.path() + "/no such folder/events.txt";
    QString message;
    EXPECT_FALSE(events.saveToFile(path, message));
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains("No such file or directory")) << message.toStdString();
    // A failed create must leave no file behind.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(controls.listLines(kList), QStringList{kPlain});
}

// Opening /dev/full succeeds but every write fails for lack of space. That is how this test
// reaches the write-failure path instead of the open-failure path.
TEST_F(EventLogFileTest, WriteFailureReportsADiskFull) {
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    setList({kPlain, kInput, kInputDetail});
    QString message;
    EXPECT_FALSE(events.saveToFile("/dev/full", message));
    EXPECT_EQ(message.toStdString(), "Disk full while accessing /dev/full.");
    EXPECT_EQ(controls.listCount(kList), 3);
}

// A disk that fills up during Save (a file size limit makes the second text line fail) must
// not cost the user an older log at that path: it stays byte for byte, and a new file is not
// left half-written. Run in a child process, which takes the limit with it, as a user to whom
// the read-only folder applies.
TEST_F(EventLogFileTest, FailedSaveKeepsTheOlderFileByteIdentical) {
    setList({kPlain, kUnset, kPlain});
    const QByteArray older = "an older log the user keeps\r\n";
    // The CR LF and the first kPlain line fit within the limit. The second line, kUnset, is longer
    // than the ten spare bytes, so that write goes past the limit.
    const rlim_t limit = rlim_t(strlen(kPlain)) + 2 + 10;
    const struct Case {
        const char* name;
        bool olderFile;
        bool readOnlyFolder;  // no temporary file can be created beside it
    } cases[] = {
        {"older file", true, false},
        {"older file in a read-only folder", true, true},
        {"new file", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ChildProcess child(
            [&](int out, int) {
                // The folder is created inside the child, so its path is only known there and is
                // sent back on the second output line.
                QTemporaryDir folder;
                const QString path = folder.filePath("events.txt");
                if (c.olderFile) {
                    QFile file(path);
                    // Return codes 2 and 3 mark a setup failure, which the parent catches with
                    // ASSERT_EQ(child.stop(), 0).
                    if (!file.open(QIODevice::WriteOnly) || file.write(older) != older.size())
                        return 2;
                }
                const QByteArray name = QFile::encodeName(folder.path());
                // With mode 0555, and the child running as Nobody, no new file can be created in
                // the folder.
                if (c.readOnlyFolder && chmod(name.constData(), 0555) != 0)
                    return 3;
                // Without this, going over RLIMIT_FSIZE would deliver SIGXFSZ and kill the child
                // instead of making the write fail.
                signal(SIGXFSZ, SIG_IGN);
                // Only the soft limit is lowered. The hard limit stays as getrlimit read it.
                struct rlimit small {};
                getrlimit(RLIMIT_FSIZE, &small);
                small.rlim_cur = limit;
                setrlimit(RLIMIT_FSIZE, &small);

                QString message;
                const bool saved = events.saveToFile(path, message);
                // Restores write permission so that QTemporaryDir can remove the folder and its
                // contents.
                chmod(name.constData(), 0700);
                // Four lines are written in a fixed order, and the parent reads them back with
                // readLine in the same order.
                test::ChildProcess::say(out, saved ? "saved" : message.toStdString());
                test::ChildProcess::say(out, (path + "|" + folder.path()).toStdString());
                // The bytes are sent as hex so that the CR LF inside them cannot split the
                // line-based reply.
                test::ChildProcess::say(out, fileBytes(path).toHex().toStdString());
                test::ChildProcess::say(out, QDir(folder.path())
                                                 .entryList(QDir::Files | QDir::Hidden)
                                                 .join(',')
                                                 .toStdString());
                return 0;
            },
            test::ChildProcess::User::Nobody);
        const std::string message = child.readLine();
        const QStringList paths = QString::fromStdString(child.readLine()).split('|');
        const std::string bytes = child.readLine();
        const std::string names = child.readLine();
        ASSERT_EQ(child.stop(), 0);
        ASSERT_EQ(paths.size(), 2);
        EXPECT_EQ(message, ("Disk full while accessing " + paths[0] + ".").toStdString());
        EXPECT_EQ(bytes, (c.olderFile ? older : QByteArray("<missing>")).toHex().toStdString());
        // Listing hidden files as well shows that no temporary file was left behind in either
        // outcome.
        EXPECT_EQ(names, c.olderFile ? "events.txt" : "") << "no temporary file left";
    }
    // The save ran in the child, so the parent's list must still hold its three lines.
    EXPECT_EQ(controls.listCount(kList), 3);
}

TEST_F(EventLogFileTest, SaveShowsAWarningOnlyWhenTheFileFails) {
    setList({kPlain});
    // An empty path stands for a cancelled dialog: no file is written and no warning is shown.
    events.OnSaveEvents(QString());  // the dialog was cancelled
    EXPECT_TRUE(controls.warnings.empty());

    const QString good = dir.path() + "/saved.txt";
    events.OnSaveEvents(good);
    EXPECT_TRUE(controls.warnings.empty());
    EXPECT_EQ(fileBytes(good), QByteArray(kPlain) + "\r\n");

    // The missing folder makes the save fail, which must give exactly one warning, and that
    // warning must name the path.
    const QString bad = dir.path() + "/missing/saved.txt";
    events.OnSaveEvents(bad);
    ASSERT_EQ(controls.warnings.size(), 1u);
    EXPECT_TRUE(controls.warnings[0].contains(bad));
}

}  // namespace
}  // namespace kelo
