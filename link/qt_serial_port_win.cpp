// The Windows parts of QtSerialPortDevice: QSerialPort's own exclusive open, reads and writes
// through Qt.
#include <QSerialPort>

#include "link/qt_serial_port.h"

namespace kelo {

namespace {

// How long a byte may wait to leave. The engine stops a frame at the first byte not written,
// so a stuck line costs at most this per exchange tick.
constexpr int kWriteRoomWaitMs = 100;

}  // namespace

QString QtSerialPortDevice::devicePath(const QString& name) {
    return name;
}

// Windows opens a COM port exclusively by itself.
bool QtSerialPortDevice::lockDevice(const QString&) {
    return true;
}

void QtSerialPortDevice::unlockDevice() {}

QIODeviceBase::OpenMode QtSerialPortDevice::qtOpenMode() {
    return QIODevice::ReadWrite;
}

bool QtSerialPortDevice::prepareOpenDevice(const QString&) {
    return true;
}

void QtSerialPortDevice::takeFromDevice() {
    m_received += m_port->readAll();
    if (m_received.isEmpty() && m_port->waitForReadyRead(0))
        m_received += m_port->readAll();
}

bool QtSerialPortDevice::writeToDevice(char byte) {
    if (m_port->write(&byte, 1) != 1)
        return false;
    if (m_port->waitForBytesWritten(kWriteRoomWaitMs))
        return true;
    m_port->clear(QSerialPort::Output);  // never let a byte reported as unwritten go out later
    return false;
}

// Qt reports a vanished device through its errors.
bool QtSerialPortDevice::deviceHungUp() const {
    return !m_port->isOpen();
}

}  // namespace kelo
