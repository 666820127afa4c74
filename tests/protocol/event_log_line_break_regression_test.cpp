// Found by fuzzing: a list line that holds a line feed (a translated text with the \n escape
// puts one there) reached the event log file as a bare LF, although every line break of that
// file is CR LF.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "protocol/event_decoder.h"
#include "protocol/event_list.h"
#include "tests/support/scoped_time_zone.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

TEST(EventLogLineBreakRegression, LineFeedInsideALineIsWrittenAsCrLf) {
    const QByteArray blanks(10, ' ');
    struct Case {
        const char* name;
        QStringList lines;
        QByteArray bytes;
    } cases[] = {
        {"inside a line", {"Event = A\nB"}, "Event = A\r\nB\r\n"},
        {"a line of only a line feed", {"\n"}, "\r\n\r\n"},
        {"at the start and twice in a row", {"\n\nX"}, "\r\n\r\nX\r\n"},
        {"already CR LF stays as it is", {"A\r\nB"}, "A\r\nB\r\n"},
        {"a lone CR is no line feed", {"A\rB"}, "A\rB\r\n"},
        {"event line joined to its detail line",
         {"Event = X\n", "***Inputs = y\n"},
         "Event = X\r\n" + blanks + "***Inputs = y\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatEventLog(c.lines), c.bytes);
    }
}

// The way a user gets there: a texts.txt whose event prefix holds the \n escape.
TEST(EventLogLineBreakRegression, TranslatedPrefixWithEscapeGivesCrLfInTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.path() + "/texts.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Languages:English 09\nNames:English\n119;;Event\\n= ;\n");
    file.close();
    const TextTable texts(dir.path() + "/texts.txt", [] { return QStringLiteral("0409"); });
    const test::ScopedTimeZone utc("UTC");

    // System Set at 2010-03-05 14:07:09 UTC.
    const Frame frame{0, 0, 21, 0x0D, 0x10, 0x91, 0x4B, 1, 0, 0, 0, 0};
    const DecodedEvent event = DecodeEventRecord(frame, texts);
    ASSERT_EQ(event.eventLine, "Event\n= System Set at             03/05/10 14:07:09");

    EXPECT_EQ(formatEventLog({event.eventLine}),
              QByteArray("Event\r\n= System Set at             03/05/10 14:07:09\r\n"));
}

}  // namespace
}  // namespace kelo
