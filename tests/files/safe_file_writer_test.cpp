// The one file writer: FIFOs that never block, files of other users left as theirs, links of
// other users refused.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <thread>

#include "files/safe_file_writer.h"
#include "texts/text_table.h"

namespace kelo {
namespace {

using Failure = FileWriteResult::Failure;

// The owner that chown and lchown give to the other user's file and link, checked back through
// st_uid.
constexpr uid_t kNobody = 65534;

// Returns a marker string when the file cannot be opened, so a missing or unreadable file fails
// the comparison instead of matching empty contents.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only when the open succeeded and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hidden and system entries are included, so a leftover temporary dot-file or special file beside
// the target would show in the comparisons.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// Uses lstat, so a symlink reports its own owner and inode, not its target's. If the call fails,
// the zeroed struct is returned.
struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// About 120 KB: more than a pipe holds.
QByteArray bigList() {
    QByteArray bytes;
    while (bytes.size() < 120 * 1024)
        bytes += "Event = System Set at             03/05/10 14:07:09\r\n";
    return bytes;
}

class SafeFileWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// Whatever the reader of a FIFO does, the write returns within a second.
TEST_F(SafeFileWriter, FifoNeverBlocks) {
    const QByteArray bytes = bigList();
    // What the reader does with its end (opened before the write; -1 when there is none).
    const struct Case {
        // Each case sets whether a read end is opened before the write, what a thread does with it
        // during the write, and the failure and reason the writer must report.
        const char* name;
        bool reader;
        std::function<void(int fd, QByteArray& got)> behaviour;
        Failure failure;
        QString reason;
    } cases[] = {
        {"no reader", false, nullptr, Failure::Create, qt_error_string(ENXIO)},
        {"reader that never reads", true, nullptr, Failure::Write,
         QStringLiteral("Nothing read the data in time.")},
        // Without SIGPIPE blocked, the write that follows would end this test program.
        {"reader that goes away", true,
         [](int fd, QByteArray&) {
             // The read end is closed 100 ms into the write, so the writer meets a FIFO whose
             // reader has left and must get EPIPE instead of a signal.
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             ::close(fd);
         },
         Failure::Write, qt_error_string(EPIPE)},
        {"reader that takes everything", true,
         [](int fd, QByteArray& got) {
             ::fcntl(fd, F_SETFL, 0);
             // With O_NONBLOCK cleared, read blocks until data comes and returns 0 once the writer
             // closes its end. The loop therefore collects the whole list.
             char chunk[4096];
             ssize_t n = 0;
             while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
                 got.append(chunk, qsizetype(n));
             ::close(fd);
         },
         Failure::None, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh FIFO for each case, so no data or open end carries over from the case before.
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The read end is opened non-blocking because a blocking open of a FIFO for reading would
        // wait for a writer. For the no-reader case, the writer's own open gets ENXIO.
        const int readEnd =
            c.reader ? ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK) : -1;
        ASSERT_EQ(readEnd >= 0, c.reader);
        QByteArray got;
        std::thread reader;
        if (c.behaviour)
            reader = std::thread(c.behaviour, readEnd, std::ref(got));

        QElapsedTimer timer;
        timer.start();
        const FileWriteResult result = writeFileSafely(fifo, bytes);
        EXPECT_LT(timer.elapsed(), 1000);

        // Both thread behaviours close their descriptor themselves. The reader that never reads
        // keeps its end open until after the write and is closed here.
        if (reader.joinable())
            reader.join();
        else if (readEnd >= 0)
            ::close(readEnd);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_FALSE(result.diskFull);
        // The bytes received are compared only when the write succeeded. A success must deliver
        // the whole 120 KB unchanged.
        if (c.failure == Failure::None) {
            EXPECT_EQ(got, bytes);
        }
        // Only the FIFO remains, so the writer made no temporary file beside it, even on failure.
        EXPECT_EQ(entries(dir.path()), QStringList{"pipe"});
    }
}

TEST_F(SafeFileWriter, ReplacedFileKeepsItsModeAndNothingElseIsLeft) {
    const QString path = dir.filePath(QStringLiteral("events.txt"));
    ASSERT_TRUE(writeFile(path, "older\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // The file is replaced, yet mode 0640 set on the old file must carry over, and no temporary
    // file may remain.
    const FileWriteResult result = writeFileSafely(path, "new\r\n");
    EXPECT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_EQ(readAll(path), "new\r\n");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path()), QStringList{"events.txt"});
}

// Files and links of another user: root makes them with chown.
class SafeFileWriterOtherUser : public SafeFileWriter {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give a file to another user";
        SafeFileWriter::SetUp();
    }
};

// Replacing it would make it the user's and break its owner's access: it is rewritten in place.
TEST_F(SafeFileWriterOtherUser, FileOfAnotherUserKeepsItsOwnerAndInode) {
    // The old contents are longer than the new ones. Reading back exactly "new\r\n" shows that the
    // in-place rewrite also cut off the old tail, while the same inode and owner show that the
    // file was not replaced.
    const QString path = dir.filePath(QStringLiteral("shared.txt"));
    ASSERT_TRUE(writeFile(path, "an older and longer file\r\n"));
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    const ino_t inode = statOf(path).st_ino;
    const FileWriteResult result = writeFileSafely(path, "new\r\n");
    EXPECT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_EQ(readAll(path), "new\r\n");
    EXPECT_EQ(statOf(path).st_uid, kNobody);
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(entries(dir.path()), QStringList{"shared.txt"});
}

TEST_F(SafeFileWriterOtherUser, LinkOfAnotherUserIsRefusedWithATranslatableReason) {
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(writeFile(target, "the user's own file\n"));
    ASSERT_TRUE(QFile::link(target, link));
    // lchown changes the link itself, so the target stays the test user's own and only the link
    // belongs to another user.
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), kNobody, kNobody), 0);

    const FileWriteResult plain = writeFileSafely(link, "new\r\n");
    EXPECT_EQ(plain.failure, Failure::Create);
    EXPECT_EQ(plain.reason, "It is a link owned by another user.");

    // Passing this texts table makes the writer return the table's text for this refusal instead
    // of the built-in English reason.
    const QString textsPath = dir.filePath(QStringLiteral("texts.txt"));
    ASSERT_TRUE(writeFile(textsPath,
                          "Languages:English 09;\nNames:English;\n"
                          "2071;;Fremder Link.;\n"));
    const TextTable texts(textsPath);
    const FileWriteResult translated = writeFileSafely(link, "new\r\n", &texts);
    EXPECT_EQ(translated.failure, Failure::Create);
    EXPECT_EQ(translated.reason, "Fremder Link.");

    // Both refusals leave the target untouched, the link still a link and no new entry in the
    // folder.
    EXPECT_EQ(readAll(target), "the user's own file\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(entries(dir.path()), (QStringList{"link.txt", "target.txt", "texts.txt"}));
}

}  // namespace
}  // namespace kelo
