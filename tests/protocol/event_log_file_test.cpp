// The event log file written by Save: its exact bytes, and what happens when the file cannot
// be created or a write fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "controls/control_ids.h"
#include "link/msg_stack.h"
#include "protocol/event_list.h"
#include "protocol/exchange_engine.h"
#include "tests/support/fake_controls.h"
#include "tests/support/fake_serial_port.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using test::FakeClock;
using test::FakeControls;
using test::FakeSerialPort;

constexpr int kList = ctl::EventList;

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
    void setList(const QStringList& lines) {
        controls.clearList(kList);
        for (const QString& l : lines)
            controls.addListLine(kList, l);
    }
    QByteArray fileBytes(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return f.readAll();
    }

    QTemporaryDir dir;
    TextTable texts{dir.path() + "/texts.txt"};
    FakeControls controls;
    FakeClock millis;
    FakeSerialPort port{&millis};
    MsgStack stack;
    ExchangeHooks hooks;
    ExchangeEngine engine{port, stack, millis, controls, texts, hooks};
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatEventLog(c.lines), c.bytes);

        const QString path = dir.path() + "/events.txt";
        {
            QFile old(path);  // an existing file is replaced
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(500, 'o'));
        }
        setList(c.lines);
        QString message = "untouched";
        EXPECT_TRUE(events.saveToFile(path, message));
        EXPECT_EQ(message, "untouched");
        EXPECT_EQ(fileBytes(path), c.bytes);
        EXPECT_EQ(controls.listLines(kList), c.lines);
    }
}

TEST_F(EventLogFileTest, FileThatCannotBeCreatedIsNamedWithTheReason) {
    setList({kPlain});
    const QString path = dir.path() + "/no such folder/events.txt";
    QString message;
    EXPECT_FALSE(events.saveToFile(path, message));
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_TRUE(message.contains("No such file or directory")) << message.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(controls.listLines(kList), QStringList{kPlain});
}

TEST_F(EventLogFileTest, WriteFailureReportsADiskFull) {
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    setList({kPlain, kInput, kInputDetail});
    QString message;
    EXPECT_FALSE(events.saveToFile("/dev/full", message));
    EXPECT_EQ(message.toStdString(), "Disk full while accessing /dev/full.");
    EXPECT_EQ(controls.listCount(kList), 3);
}

// A file size limit makes the second text line fail part-way: the file keeps the first line
// whole and nothing of the one that failed.
TEST_F(EventLogFileTest, WriteFailureKeepsTheLinesWrittenBeforeIt) {
    setList({kPlain, kUnset, kPlain});
    const QString path = dir.path() + "/events.txt";
    const qint64 firstLine = qint64(strlen(kPlain)) + 2;

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit limit = saved;
    limit.rlim_cur = rlim_t(firstLine + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    QString message;
    const bool savedOk = events.saveToFile(path, message);

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(savedOk);
    EXPECT_EQ(message, "Disk full while accessing " + path + ".");
    EXPECT_EQ(fileBytes(path), QByteArray(kPlain) + "\r\n");
}

TEST_F(EventLogFileTest, SaveShowsAWarningOnlyWhenTheFileFails) {
    setList({kPlain});
    events.OnSaveEvents(QString());  // the dialog was cancelled
    EXPECT_TRUE(controls.warnings.empty());

    const QString good = dir.path() + "/saved.txt";
    events.OnSaveEvents(good);
    EXPECT_TRUE(controls.warnings.empty());
    EXPECT_EQ(fileBytes(good), QByteArray(kPlain) + "\r\n");

    const QString bad = dir.path() + "/missing/saved.txt";
    events.OnSaveEvents(bad);
    ASSERT_EQ(controls.warnings.size(), 1u);
    EXPECT_TRUE(controls.warnings[0].contains(bad));
}

}  // namespace
}  // namespace kelo
