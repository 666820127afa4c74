#pragma once

#include <QByteArray>
#include <QString>

namespace kelo {

class IControlAccess;
class TextTable;
struct MachineSettings;

// The settings report as the bytes of the file: Windows-1252, CR LF, nothing after the last
// line. Labels are looked up as each line is built; values come from the integers and the
// controls as they stand (no data exchange first). Every line feed of the report, including
// those inside translated texts (backslash-n in texts.txt), is written as CR LF.
QByteArray buildSettingsReport(const IControlAccess& controls, const TextTable& texts,
                               const MachineSettings& values, const QString& heldName);

// Writes `bytes` to `path`. On failure nothing that pretends to be complete is left behind,
// an existing file is left as it was, and `message` tells the user the path and the reason
// (text txt::ReportSaveFailed when `texts` is given, else its built-in fallback).
bool writeReportFile(const QString& path, const QByteArray& bytes, QString& message,
                     const TextTable* texts = nullptr);

// Save All after the file dialog: `path` is the chosen file, empty when the user cancelled
// (then nothing happens). Builds the report, writes it and shows a warning on failure;
// nothing is shown on success. Returns true when the file was written.
bool OnSaveAll(IControlAccess& controls, const TextTable& texts, const MachineSettings& values,
               const QString& heldName, const QString& path);

}  // namespace kelo
