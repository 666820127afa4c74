#pragma once

#include <QByteArray>
#include <QString>

namespace kelo {

class IControlAccess;
class TextTable;
struct MachineSettings;

// The settings report as the bytes of the file: Windows-1252, CR LF, nothing after the last
// line. Labels are looked up as each line is built; values come from the integers and the
// controls as they stand (no data exchange first).
QByteArray buildSettingsReport(const IControlAccess& controls, const TextTable& texts,
                               const MachineSettings& values, const QString& heldName);

// Writes `bytes` to `path`. On failure nothing that pretends to be complete is left behind,
// an existing file is left as it was, and `message` tells the user the path and the reason.
bool writeReportFile(const QString& path, const QByteArray& bytes, QString& message);

}  // namespace kelo
