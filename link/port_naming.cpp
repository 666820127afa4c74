#include "link/port_naming.h"

#include <QtGlobal>

#include "link/profile.h"

namespace kelo {

QString deviceNameForPort(int portNumber, const Profile& profile) {
    if (portNumber < kFirstPort || portNumber > kLastPort)
        return {};
#ifdef Q_OS_WIN
    Q_UNUSED(profile);
    return comPortName(portNumber);
#else
    const QString configured =
        profile.readString(kProfileSection, QStringLiteral("Port %1").arg(portNumber)).trimmed();
    // A bare name such as "ttyS0" means the node in /dev, as QSerialPort reads it.
    if (!configured.isEmpty())
        return configured.contains('/') ? configured : QStringLiteral("/dev/") + configured;
    // USB serial adapters enumerate from ttyUSB0, as COM ports do from COM1.
    return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 1);
#endif
}

QString comPortName(int portNumber) {
    // "COMx" with x the character '0' + n; numbers that have no single digit are written out
    // in full rather than as punctuation.
    if (portNumber >= 0 && portNumber <= 9)
        return QStringLiteral("COM") + QChar('0' + portNumber);
    return QStringLiteral("COM%1").arg(portNumber);
}

}  // namespace kelo
