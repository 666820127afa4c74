// The POSIX parts of QtSerialPortDevice: a descriptor of its own on the device, which holds
// an advisory lock and carries the bytes straight to and from the driver. QSerialPort opens
// the device for writing only, so that it sets up no read notifier: that would wake the
// process for every byte that arrives, while the engine reads only at its tick.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QSerialPort>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "link/qt_serial_port.h"
#include "link/qt_serial_port_texts.h"

namespace kelo {

namespace {

// What one read takes from the driver at most; a reply is 12 bytes.
constexpr size_t kReadChunk = 256;

// How long a byte may wait for room in the driver's transmit queue. The engine stops a frame
// at the first byte not written, so a stuck line costs at most this per exchange tick.
constexpr int kWriteRoomWaitMs = 100;

QString textForErrno(const TextTable& texts, const QString& device, int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
        case EIO:  // a serial node without hardware behind it
            return port_texts::missing(texts, device);
        case EBUSY:  // TIOCEXCL of another holder
        case EWOULDBLOCK:
            return port_texts::busy(texts, device);
        case EACCES:
        case EPERM:
            return port_texts::permission(texts, device);
        default:
            return port_texts::other(texts, device, QString::fromLocal8Bit(std::strerror(err)));
    }
}

}  // namespace

QString QtSerialPortDevice::devicePath(const QString& name) {
    // A bare name ("ttyUSB0") is a node in /dev, as QSerialPort reads it; the lock must take
    // the same file.
    const bool bare = !name.isEmpty() && !name.startsWith('/') && !name.startsWith("./") &&
                      !name.startsWith("../");
    return bare ? QStringLiteral("/dev/") + name : name;
}

bool QtSerialPortDevice::lockDevice(const QString& path) {
    // A descriptor of our own, opened before QSerialPort's, carries an advisory lock on the
    // device itself: TIOCEXCL does not stop root, nor Qt's lock file a second path (a symlink)
    // to the same device. Non-blocking, so a serial line without carrier does not hang here.
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = textForErrno(*m_texts, path, errno);
        return false;
    }
    m_fd = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !::isatty(fd)) {
        m_lastError = port_texts::notSerial(*m_texts, path);
        return false;
    }
#ifdef TIOCGEXCL
    // Another program holds the terminal in exclusive mode. The kernel refuses everybody else
    // but root, who would share the line with it unnoticed.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        m_lastError = port_texts::busy(*m_texts, path);
        return false;
    }
#endif
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_lastError = textForErrno(*m_texts, path, errno);
        return false;
    }
    return true;
}

void QtSerialPortDevice::unlockDevice() {
    if (m_hangUpWatch)
        m_hangUpWatch->setEnabled(false);  // before its descriptor goes
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

QIODeviceBase::OpenMode QtSerialPortDevice::qtOpenMode() {
    return QIODevice::WriteOnly;
}

bool QtSerialPortDevice::prepareOpenDevice(const QString& path) {
    // Qt enables the receiver only for a port it reads itself.
    termios line{};
    bool set = ::tcgetattr(m_fd, &line) == 0;
    if (set) {
        line.c_cflag |= CREAD;
        set = ::tcsetattr(m_fd, TCSANOW, &line) == 0;
    }
    if (!set) {
        m_lastError = textForErrno(*m_texts, path, errno);
        return false;
    }
    // A hang-up or error is reported as an exception, so this wakes only then: received
    // bytes wake nobody (the kernel passes the kind of event to the waiters it wakes).
    if (!m_hangUpWatch) {
        m_hangUpWatch = std::make_unique<QSocketNotifier>(QSocketNotifier::Exception);
        QObject::connect(m_hangUpWatch.get(), &QSocketNotifier::activated, m_hangUpWatch.get(),
                         [this] {
                             if (deviceHungUp())
                                 releaseAfterFailure();
                         });
    }
    m_hangUpWatch->setSocket(m_fd);
    m_hangUpWatch->setEnabled(true);
    return true;
}

void QtSerialPortDevice::takeFromDevice() {
    // Everything the driver holds in one call; the engine reads the bytes one by one.
    char buffer[kReadChunk];
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        m_received.append(buffer, qsizetype(n));
        return;
    }
    // With VMIN 0 an idle line reads 0, just as a hung-up one does: ask the driver.
    if (deviceHungUp())
        releaseAfterFailure();
}

bool QtSerialPortDevice::writeToDevice(char byte) {
    // Straight to the driver, bypassing Qt's write buffer: the byte leaves at once, and
    // "written" means the driver took it.
    bool waited = false;
    for (;;) {
        const ssize_t n = ::write(m_fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !waited) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, kWriteRoomWaitMs);
            waited = true;
            continue;
        }
        break;
    }
    if (deviceHungUp())
        releaseAfterFailure();
    return false;
}

bool QtSerialPortDevice::deviceHungUp() const {
    if (!m_port->isOpen() || m_fd < 0)
        return true;
    pollfd p{m_fd, 0, 0};  // POLLHUP, POLLERR and POLLNVAL are always reported
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace kelo
