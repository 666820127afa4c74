#include "link/qt_serial_port.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <cstdint>

#include "link/qt_serial_port_texts.h"

namespace kelo {

namespace {

// Read errors in a row, with no data between, after which the device counts as gone even
// though the driver reports no hang-up. Qt's notifier repeats them within microseconds.
constexpr int kReadErrorsBeforeRelease = 8;

}  // namespace

QtSerialPortDevice::QtSerialPortDevice(const TextTable* texts)
    : m_texts(texts != nullptr ? texts : &TextTable::instance()),
      m_port(std::make_unique<QSerialPort>()) {
    QObject::connect(m_port.get(), &QSerialPort::errorOccurred, m_port.get(),
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
    QObject::connect(m_port.get(), &QSerialPort::readyRead, m_port.get(),
                     [this] { m_readErrorsInARow = 0; });
}

QtSerialPortDevice::~QtSerialPortDevice() {
    ClosePort();
}

bool QtSerialPortDevice::OpenPort(const QString& name) {
    const QString deviceName = devicePath(name);
    ClosePort();
    m_lastError.clear();
    if (deviceName.isEmpty()) {
        m_lastError = m_texts->text(txt::PortNumberOutOfRange);
        return false;
    }
    if (!lockDevice(deviceName)) {
        releaseDevice();
        return false;
    }

    m_port->setPortName(deviceName);
    if (!m_port->open(qtOpenMode())) {
        switch (m_port->error()) {
            case QSerialPort::DeviceNotFoundError:
                m_lastError = port_texts::missing(*m_texts, deviceName);
                break;
            case QSerialPort::PermissionError:
                // Where the platform took its own hold, access itself was proven, so this is
                // EBUSY or Qt's lock file of another holder (on Windows: the port is open
                // elsewhere).
                m_lastError = port_texts::busy(*m_texts, deviceName);
                break;
            default:
                m_lastError = port_texts::other(*m_texts, deviceName, m_port->errorString());
                break;
        }
        releaseDevice();
        return false;
    }
    m_state = DeviceState::Open;
    if (!prepareOpenDevice(deviceName)) {
        releaseDevice();
        return false;
    }
    // Whatever the driver still holds from before the open is not ours.
    m_port->clear(QSerialPort::AllDirections);
    m_readErrorsInARow = 0;
    return true;
}

bool QtSerialPortDevice::ConfigurePort() {
    if (m_state != DeviceState::Open || !m_port->isOpen())
        return false;
    // Stops at the first failing step. Qt's open already put the line into raw mode with
    // reads that never wait; the driver's queue sizes have no counterpart here.
    return m_port->setBaudRate(2400) && m_port->setDataBits(QSerialPort::Data8) &&
           m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::TwoStop) &&
           m_port->setFlowControl(QSerialPort::NoFlowControl);
}

void QtSerialPortDevice::ClosePort() {
    releaseDevice();
    m_received.clear();
}

bool QtSerialPortDevice::isOpen() const {
    return m_state == DeviceState::Open || m_state == DeviceState::Gone;
}

int QtSerialPortDevice::ReadByte() {
    if (m_received.isEmpty() && m_state == DeviceState::Open && m_port->isOpen())
        takeFromDevice();
    if (m_received.isEmpty())
        return kNoByte;
    const auto byte = uint8_t(m_received.front());
    m_received.remove(0, 1);
    return byte;
}

bool QtSerialPortDevice::WriteByte(int byte) {
    if (m_state != DeviceState::Open || !m_port->isOpen())
        return false;
    return writeToDevice(char(byte & 0xFF));
}

bool QtSerialPortDevice::PurgeTx() {
    if (m_state != DeviceState::Open)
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
    m_received.clear();
    if (m_state != DeviceState::Open)
        return false;
    if (deviceHungUp() || !m_port->clear(QSerialPort::Input)) {
        releaseAfterFailure();
        m_received.clear();
        return false;
    }
    return true;
}

void QtSerialPortDevice::SetBreak() {
    if (m_state == DeviceState::Open && m_port->isOpen())
        m_port->setBreakEnabled(true);
}

void QtSerialPortDevice::ClearBreak() {
    if (m_state == DeviceState::Open && m_port->isOpen())
        m_port->setBreakEnabled(false);
}

void QtSerialPortDevice::onPortError(int error) {
    // Where Qt reads the port (Windows): after a hang-up Qt's read notifier keeps firing, reporting
    // an error each time at full CPU: give the device up at the first report that it has really
    // gone. Qt also reports a read error when its notifier finds nothing because ReadByte took the
    // bytes first (both in one event loop turn); that one is harmless, unless such errors keep
    // coming.
    if (error == QSerialPort::ResourceError ||
        (error == QSerialPort::ReadError &&
         (deviceHungUp() || ++m_readErrorsInARow >= kReadErrorsBeforeRelease)))
        releaseAfterFailure();
}

void QtSerialPortDevice::releaseDevice() {
    if (m_state == DeviceState::Releasing)
        return;
    m_state = DeviceState::Releasing;
    if (m_port->isOpen())
        m_port->close();
    unlockDevice();
    m_state = DeviceState::Closed;
}

void QtSerialPortDevice::releaseAfterFailure() {
    if (m_state != DeviceState::Open)
        return;
    // What was taken from the driver before the hang-up was seen (on Windows Qt's read
    // notifier takes it) is read by the engine at its reading tick as if the device were
    // still there.
    if (m_port->isOpen())
        m_received += m_port->read(m_port->bytesAvailable());
    releaseDevice();
    m_state = DeviceState::Gone;
}

}  // namespace kelo
