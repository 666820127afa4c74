#pragma once

#include <QString>

// Why a serial device could not be opened, for the user: the device path and the likely cause.
// Shared by the platform parts of QtSerialPortDevice.
namespace kelo::port_texts {

inline QString missing(const QString& device) {
    return QStringLiteral(
               "%1: no such device. Check that the USB adapter is plugged in and that the port "
               "number is right.")
        .arg(device);
}

inline QString busy(const QString& device) {
    return QStringLiteral("%1: busy, held by another program. Close that program and try again.")
        .arg(device);
}

inline QString permission(const QString& device) {
    return QStringLiteral(
               "%1: permission denied. Add your user to the dialout group and log in again.")
        .arg(device);
}

inline QString other(const QString& device, const QString& reason) {
    return QStringLiteral("%1: cannot be opened (%2).").arg(device, reason);
}

}  // namespace kelo::port_texts
