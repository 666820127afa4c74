#include "files/safe_file_writer.h"

#include <QtGlobal>
#include <cerrno>

#include "texts/text_ids.h"
#include "texts/text_table.h"

// The platform's file calls live here and nowhere else outside link/.
#if defined(Q_OS_WIN)
#include <QFileInfo>
#include <QSaveFile>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <chrono>
#include <cstdlib>
#endif

namespace kelo {

namespace {

using Failure = FileWriteResult::Failure;

FileWriteResult failure(Failure stage, QString reason, bool diskFull = false) {
    FileWriteResult result;
    result.failure = stage;
    result.reason = std::move(reason);
    result.diskFull = diskFull;
    return result;
}

QString ownReason(const TextTable* texts, const txt::TextId& id) {
    return texts ? texts->text(id) : QString::fromUtf16(id.fallback);
}

#if defined(Q_OS_WIN)

// QSaveFile gives the temporary file and the replace; Windows has no FIFOs in the file system,
// and its devices (NUL, COM1) are written directly.
FileWriteResult writeToPath(const QString& path, const QByteArray& bytes, const TextTable*) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {  // a device such as NUL or COM1
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return failure(Failure::Create, device.errorString());
        if (device.write(bytes) != bytes.size())
            return failure(Failure::Write, device.errorString(),
                           device.error() == QFileDevice::ResourceError);
        return {};
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failure(Failure::Create, file.errorString());
    // The flush matters: commit() alone can report success after a short last write.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        FileWriteResult result =
            failure(Failure::Write, file.errorString(), file.error() == QFileDevice::ResourceError);
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        return failure(Failure::Write, file.errorString(),
                       file.error() == QFileDevice::ResourceError);
    return {};
}

#else

FileWriteResult systemFailure(Failure stage, int error) {
    const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
    return failure(stage, qt_error_string(error), stage == Failure::Write && full);
}

// A file descriptor that is closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes it now; the result counts, as close may report a write that failed.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isLink(const QByteArray& name) {
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isForeignLink(const QByteArray& name) {
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != ::geteuid();
}

// Writes all of `bytes` from `offset` on; false with errno set when a write fails.
bool writeAllAt(int fd, const QByteArray& bytes, off_t offset) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                   offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += qsizetype(n);
    }
    return true;
}

bool readAll(int fd, QByteArray& out) {
    out.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, off_t(out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(chunk, qsizetype(n));
    }
}

// While it lives, a write to a pipe whose reader has gone fails with EPIPE instead of ending
// the program with SIGPIPE.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        m_wasPending = pending();
        m_blocked = ::pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old) == 0;
    }
    ~SigpipeBlocked() {
        if (!m_blocked)
            return;
        if (!m_wasPending && pending()) {
            int taken = 0;
            ::sigwait(&m_pipe, &taken);  // ours, and pending: returns at once
        }
        ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    static bool pending() {
        sigset_t set;
        sigemptyset(&set);
        return ::sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
    }

    sigset_t m_pipe{};
    sigset_t m_old{};
    bool m_wasPending = false;
    bool m_blocked = false;
};

// A FIFO or device, opened without blocking: writes what it takes, waiting for room with
// poll, and gives up after kStreamTimeoutMs in all.
FileWriteResult writeStream(Fd& fd, const QByteArray& bytes, const TextTable* texts) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kStreamTimeoutMs);
    const SigpipeBlocked noSigpipe;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += qsizetype(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return systemFailure(Failure::Write, errno);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return failure(Failure::Write, ownReason(texts, txt::NotReadInTime));
        pollfd room{fd.get(), POLLOUT, 0};
        if (::poll(&room, 1, int(left)) < 0 && errno != EINTR)
            return systemFailure(Failure::Write, errno);
    }
    if (!fd.close())
        return systemFailure(Failure::Write, errno);
    return {};
}

// A name for the temporary file beside `target`: hidden, and short enough for any file name.
QByteArray temporaryName(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1).left(200) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
}

// The bytes go to a new temporary file beside `target`, which is synced and renamed over it.
// `existing` is the file it replaces (its mode is kept), null for a new file. `noTemporary`
// tells that the temporary file could not even be created.
FileWriteResult replaceAtomically(const QByteArray& target, const QByteArray& bytes,
                                  const struct stat* existing, bool& noTemporary) {
    noTemporary = false;
    Fd temp;
    QByteArray tempName;
    for (int attempt = 0; attempt < 100 && !temp.valid(); ++attempt) {
        tempName = temporaryName(target);
        // O_EXCL: never an existing file or a link put there. A new file gets 0666 less the
        // umask, as any new file; one that replaces another starts private and takes its mode.
        temp.reset(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          existing != nullptr ? 0600 : 0666));
        if (!temp.valid() && errno != EEXIST)
            break;
    }
    if (!temp.valid()) {
        noTemporary = true;
        return systemFailure(Failure::Create, errno);
    }
    if (existing != nullptr) {
        ::fchmod(temp.get(), existing->st_mode & 07777);
        // Keeps the group of a shared file where the user may; otherwise it is the user's.
        [[maybe_unused]] const int kept = ::fchown(temp.get(), uid_t(-1), existing->st_gid);
    }
    int error = 0;
    if (!writeAllAt(temp.get(), bytes, 0) || ::fsync(temp.get()) != 0 || !temp.close() ||
        ::rename(tempName.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(tempName.constData());
        return systemFailure(Failure::Write, error);
    }
    // The rename itself reaches the disk with the folder; a failure here loses nothing.
    const QByteArray folder = target.left(qMax(target.lastIndexOf('/'), qsizetype(1)));
    const Fd dir(::open(target.contains('/') ? folder.constData() : ".",
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
    return {};
}

// `target`, the file `opened`, rewritten in place: its inode, owner and links stay. Should the
// write fail, the old content is put back; should even that fail, the file is emptied rather
// than left as a mix of the two that looks complete.
FileWriteResult rewriteInPlace(const QByteArray& target, const struct stat& opened,
                               const QByteArray& bytes) {
    const Fd fd(::open(target.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return systemFailure(Failure::Create, errno);
    struct stat now {};
    if (::fstat(fd.get(), &now) != 0)
        return systemFailure(Failure::Create, errno);
    if (!sameFile(now, opened))
        return systemFailure(Failure::Create, ENOENT);  // replaced since it was opened
    QByteArray old;
    if (!readAll(fd.get(), old))
        return systemFailure(Failure::Create, errno);
    if (writeAllAt(fd.get(), bytes, 0) && ::ftruncate(fd.get(), off_t(bytes.size())) == 0 &&
        ::fsync(fd.get()) == 0)
        return {};
    const int error = errno;
    if (!writeAllAt(fd.get(), old, 0) || ::ftruncate(fd.get(), off_t(old.size())) != 0 ||
        ::fsync(fd.get()) != 0) {
        [[maybe_unused]] const int emptied = ::ftruncate(fd.get(), 0);
    }
    return systemFailure(Failure::Write, error);
}

FileWriteResult writeToPath(const QString& path, const QByteArray& bytes, const TextTable* texts) {
    const QByteArray name = QFile::encodeName(path);
    const auto foreignLink = [texts] {
        return failure(Failure::Create, ownReason(texts, txt::ForeignLink));
    };
    if (isForeignLink(name))
        return foreignLink();

    // Opened by the kernel, which follows a link by its own rules; neither created nor
    // truncated, so that nothing changes yet; O_NONBLOCK, so that a FIFO without a reader fails
    // at once instead of waiting for one.
    Fd fd(::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        if (error != ENOENT || isLink(name))  // a link to nothing is not followed
            return systemFailure(Failure::Create, error);
        bool noTemporary = false;
        return replaceAtomically(name, bytes, nullptr, noTemporary);
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return systemFailure(Failure::Create, errno);
    if (isForeignLink(name))  // put there since the first look
        return foreignLink();
    if (!S_ISREG(opened.st_mode))
        return writeStream(fd, bytes, texts);
    fd.reset();

    // Through a link of the user's own: the file the kernel opened, found by its name.
    QByteArray target = name;
    if (isLink(name)) {
        char* real = ::realpath(name.constData(), nullptr);
        if (real == nullptr)
            return systemFailure(Failure::Create, errno);
        target = real;
        std::free(real);
        struct stat found {};
        if (::lstat(target.constData(), &found) != 0 || !sameFile(found, opened))
            return systemFailure(Failure::Create, ENOENT);  // the link changed meanwhile
    }
    if (opened.st_uid == ::geteuid()) {
        bool noTemporary = false;
        FileWriteResult result = replaceAtomically(target, bytes, &opened, noTemporary);
        if (!noTemporary)
            return result;
        // A folder where nothing new can be created: the file itself may still be written.
    }
    return rewriteInPlace(target, opened, bytes);
}

#endif

}  // namespace

FileWriteResult writeFileSafely(const QString& path, const QByteArray& bytes,
                                const TextTable* texts) {
    if (path.isEmpty())
        return failure(Failure::Create, qt_error_string(ENOENT));
    return writeToPath(path, bytes, texts);
}

}  // namespace kelo
