#pragma once

#include <QString>

#include "texts/text_ids.h"
#include "texts/text_table.h"

// Why a serial device could not be opened, for the user: the device path and the likely cause,
// in the text table's language. Shared by the platform parts of QtSerialPortDevice.
namespace kelo::port_texts {

inline QString missing(const TextTable& texts, const QString& device) {
    return texts.text(txt::PortMissing).arg(device);
}

inline QString busy(const TextTable& texts, const QString& device) {
    return texts.text(txt::PortBusy).arg(device);
}

inline QString permission(const TextTable& texts, const QString& device) {
    return texts.text(txt::PortNoPermission).arg(device);
}

inline QString other(const TextTable& texts, const QString& device, const QString& reason) {
    return texts.text(txt::PortCannotOpen).arg(device, reason);
}

inline QString notSerial(const TextTable& texts, const QString& device) {
    return texts.text(txt::PortNotSerial).arg(device);
}

}  // namespace kelo::port_texts
