#include "link/qt_serial_port.h"

#include <QFile>
#include <QSerialPort>
#include <cstdint>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kelo {

namespace {

// How long a byte may wait for room in the driver's transmit queue. The engine stops a frame
// at the first byte not written, so a stuck line costs at most this per exchange tick.
constexpr int kWriteRoomWaitMs = 100;

// Read errors in a row, with no data between, after which the device counts as gone even
// though the driver reports no hang-up. Qt's notifier repeats them within microseconds.
constexpr int kReadErrorsBeforeRelease = 8;

QString missingText(const QString& device) {
    return QStringLiteral(
               "%1: no such device. Check that the USB adapter is plugged in and that the port "
               "number is right.")
        .arg(device);
}

QString busyText(const QString& device) {
    return QStringLiteral("%1: busy, held by another program. Close that program and try again.")
        .arg(device);
}

QString permissionText(const QString& device) {
    return QStringLiteral(
               "%1: permission denied. Add your user to the dialout group and log in again.")
        .arg(device);
}

QString otherText(const QString& device, const QString& reason) {
    return QStringLiteral("%1: cannot be opened (%2).").arg(device, reason);
}

#ifndef Q_OS_WIN
QString textForErrno(const QString& device, int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
        case EIO:  // a serial node without hardware behind it
            return missingText(device);
        case EBUSY:  // TIOCEXCL of another holder
        case EWOULDBLOCK:
            return busyText(device);
        case EACCES:
        case EPERM:
            return permissionText(device);
        default:
            return otherText(device, QString::fromLocal8Bit(std::strerror(err)));
    }
}
#endif

}  // namespace

QtSerialPortDevice::QtSerialPortDevice() : m_port(std::make_unique<QSerialPort>()) {
    QObject::connect(m_port.get(), &QSerialPort::errorOccurred, m_port.get(),
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
    QObject::connect(m_port.get(), &QSerialPort::readyRead, m_port.get(),
                     [this] { m_readErrorsInARow = 0; });
}

QtSerialPortDevice::~QtSerialPortDevice() {
    ClosePort();
}

bool QtSerialPortDevice::OpenPort(const QString& name) {
#ifndef Q_OS_WIN
    // A bare name ("ttyUSB0") is a node in /dev, as QSerialPort reads it; the lock below must
    // take the same file.
    const bool bare = !name.isEmpty() && !name.startsWith('/') && !name.startsWith("./") &&
                      !name.startsWith("../");
    const QString deviceName = bare ? QStringLiteral("/dev/") + name : name;
#else
    const QString& deviceName = name;
#endif
    ClosePort();
    m_lastError.clear();
    if (deviceName.isEmpty()) {
        m_lastError = QStringLiteral(
            "No serial device belongs to this port number. Enter a port number from 1 to 9.");
        return false;
    }

#ifndef Q_OS_WIN
    // A descriptor of our own, opened before QSerialPort's, carries an advisory lock on the
    // device itself: TIOCEXCL does not stop root, nor Qt's lock file a second path (a symlink)
    // to the same device. Non-blocking, so a serial line without carrier does not hang here.
    const QByteArray path = QFile::encodeName(deviceName);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = textForErrno(deviceName, errno);
        return false;
    }
    m_lockFd = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !::isatty(fd)) {
        m_lastError = QStringLiteral("%1: not a serial port.").arg(deviceName);
        releaseDevice();
        return false;
    }
#ifdef TIOCGEXCL
    // Another program holds the terminal in exclusive mode. The kernel refuses everybody else
    // but root, who would share the line with it unnoticed.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        m_lastError = busyText(deviceName);
        releaseDevice();
        return false;
    }
#endif
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_lastError = textForErrno(deviceName, errno);
        releaseDevice();
        return false;
    }
#endif

    m_port->setPortName(deviceName);
    if (!m_port->open(QIODevice::ReadWrite)) {
        switch (m_port->error()) {
            case QSerialPort::DeviceNotFoundError:
                m_lastError = missingText(deviceName);
                break;
            case QSerialPort::PermissionError:
                // Access itself was proven above, so this is EBUSY or Qt's lock file of another
                // holder (on Windows: the port is open elsewhere).
                m_lastError = busyText(deviceName);
                break;
            default:
                m_lastError = otherText(deviceName, m_port->errorString());
                break;
        }
        releaseDevice();
        return false;
    }
    // Qt keeps whatever the driver still holds from before the open; none of it is ours.
    m_port->clear(QSerialPort::AllDirections);
    m_readErrorsInARow = 0;
    return true;
}

bool QtSerialPortDevice::ConfigurePort() {
    if (!m_port->isOpen())
        return false;
    // Stops at the first failing step. Qt's open already put the line into raw mode with
    // reads that never wait; the driver's queue sizes have no counterpart here.
    return m_port->setBaudRate(2400) && m_port->setDataBits(QSerialPort::Data8) &&
           m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::TwoStop) &&
           m_port->setFlowControl(QSerialPort::NoFlowControl);
}

void QtSerialPortDevice::ClosePort() {
    releaseDevice();
    m_gone = false;
    m_receivedBeforeLoss.clear();
}

bool QtSerialPortDevice::isOpen() const {
    return m_port->isOpen() || m_gone;
}

int QtSerialPortDevice::ReadByte() {
    if (!m_receivedBeforeLoss.isEmpty()) {
        const auto byte = uint8_t(m_receivedBeforeLoss.front());
        m_receivedBeforeLoss.remove(0, 1);
        return byte;
    }
    if (!m_port->isOpen())
        return kNoByte;
    char c = 0;
    // Bytes that Qt's read notifier has already taken from the driver come first.
    if (m_port->bytesAvailable() > 0 && m_port->read(&c, 1) == 1)
        return uint8_t(c);
#ifndef Q_OS_WIN
    // Then straight from the driver, so a reply is complete at the next tick even when no
    // event loop turn has run since it arrived. Qt's buffer is empty, so order is kept.
    ssize_t n;
    do {
        n = ::read(m_port->handle(), &c, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
        m_readErrorsInARow = 0;  // the device is alive
        return uint8_t(c);
    }
    // With VMIN 0 an idle line reads 0, just as a hung-up one does: ask the driver.
    if (deviceHungUp())
        releaseAfterFailure();
#else
    if (m_port->waitForReadyRead(0) && m_port->read(&c, 1) == 1)
        return uint8_t(c);
#endif
    return kNoByte;
}

bool QtSerialPortDevice::WriteByte(int byte) {
    if (!m_port->isOpen())
        return false;
    const char c = char(byte & 0xFF);
#ifndef Q_OS_WIN
    // Straight to the driver, bypassing Qt's write buffer: the byte leaves at once, and
    // "written" means the driver took it.
    bool waited = false;
    for (;;) {
        const ssize_t n = ::write(m_port->handle(), &c, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !waited) {
            pollfd p{m_port->handle(), POLLOUT, 0};
            ::poll(&p, 1, kWriteRoomWaitMs);
            waited = true;
            continue;
        }
        break;
    }
    if (deviceHungUp())
        releaseAfterFailure();
    return false;
#else
    if (m_port->write(&c, 1) != 1)
        return false;
    if (m_port->waitForBytesWritten(kWriteRoomWaitMs))
        return true;
    m_port->clear(QSerialPort::Output);  // never let a byte reported as unwritten go out later
    return false;
#endif
}

bool QtSerialPortDevice::PurgeTx() {
    if (!m_port->isOpen())
        return false;
    // tcflush fails on a hung-up tty, but check first: the engine relies on this answer.
    if (deviceHungUp() || !m_port->clear(QSerialPort::Output)) {
        releaseAfterFailure();
        return false;
    }
    return true;
}

bool QtSerialPortDevice::PurgeRx() {
    // What was received is discarded, whether the device is still there or not.
    m_receivedBeforeLoss.clear();
    if (!m_port->isOpen())
        return false;
    if (deviceHungUp() || !m_port->clear(QSerialPort::Input)) {
        releaseAfterFailure();
        m_receivedBeforeLoss.clear();
        return false;
    }
    return true;
}

void QtSerialPortDevice::SetBreak() {
    if (m_port->isOpen())
        m_port->setBreakEnabled(true);
}

void QtSerialPortDevice::ClearBreak() {
    if (m_port->isOpen())
        m_port->setBreakEnabled(false);
}

void QtSerialPortDevice::onPortError(int error) {
    // After a hang-up Qt's read notifier keeps firing, reporting an error each time at full
    // CPU: give the device up at the first report that it has really gone. Qt also reports a
    // read error when its notifier finds nothing because ReadByte took the bytes first (both in
    // one event loop turn); that one is harmless, unless such errors keep coming.
    if (error == QSerialPort::ResourceError ||
        (error == QSerialPort::ReadError &&
         (deviceHungUp() || ++m_readErrorsInARow >= kReadErrorsBeforeRelease)))
        releaseAfterFailure();
}

void QtSerialPortDevice::releaseDevice() {
    if (m_releasing)
        return;
    m_releasing = true;
    if (m_port->isOpen())
        m_port->close();
#ifndef Q_OS_WIN
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
#endif
    m_releasing = false;
}

void QtSerialPortDevice::releaseAfterFailure() {
    if (m_releasing || !m_port->isOpen())
        return;
    m_gone = true;
    // Qt's read notifier may have taken a whole reply from the driver before the hang-up was
    // seen; the engine reads it at its reading tick as if the device were still there.
    m_receivedBeforeLoss = m_port->read(m_port->bytesAvailable());
    releaseDevice();
}

bool QtSerialPortDevice::deviceHungUp() const {
    if (!m_port->isOpen())
        return true;
#ifndef Q_OS_WIN
    pollfd p{m_port->handle(), 0, 0};  // POLLHUP, POLLERR and POLLNVAL are always reported
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return false;
#endif
}

}  // namespace kelo
