#include "files/regular_file.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <QFileInfo>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelo {

#if defined(Q_OS_WIN)

// Windows keeps no FIFOs or devices among the files of a folder.
bool openRegularFile(QFile& file, const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes)
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

#else

bool openRegularFile(QFile& file, const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening: opening a device can have effects of its own.
    struct stat seen {};
    if (::stat(name.constData(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_size > maxBytes)
        return false;
    // O_NONBLOCK: should a FIFO have been put there since, the open still returns at once.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size > maxBytes) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

#endif

}  // namespace kelo
