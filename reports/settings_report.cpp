#include "reports/settings_report.h"

#include <QDir>

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "files/safe_file_writer.h"
#include "protocol/machine_settings.h"
#include "texts/cp1252.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

// The two forms of lookup: a label that replaces a string set to its fallback, and one that
// is appended. With one label per string the result is the same; we keep the form that each
// text uses elsewhere so that the two stay interchangeable.
QString replaced(const TextTable& texts, int id, const char* fallback) {
    QString text = QString::fromLatin1(fallback);
    texts.getText(id, text);
    return text;
}

QString appended(const TextTable& texts, int id, const char* fallback) {
    QString text;
    texts.appendText(id, text, QString::fromLatin1(fallback));
    return text;
}

QString onOff(const IControlAccess& controls, const TextTable& texts, int checkBox) {
    return controls.isChecked(checkBox) ? replaced(texts, 143, "On") : replaced(texts, 142, "Off");
}

// "<label><mode>  N/C|N/O  Latching|Non Latching\n" of the three outputs.
QString outputLine(const IControlAccess& controls, const TextTable& texts, int labelId,
                   const char* labelFallback, int modeCombo, int normallyClosedBox,
                   int latchingBox) {
    QString line = replaced(texts, labelId, labelFallback);
    line += controls.text(modeCombo);
    line += QLatin1String("  ");
    line += controls.isChecked(normallyClosedBox) ? replaced(texts, 136, "N/C")
                                                  : replaced(texts, 137, "N/O");
    line += QLatin1String("  ");
    line += controls.isChecked(latchingBox) ? replaced(texts, 128, "Latching")
                                            : replaced(texts, 141, "Non Latching");
    line += QLatin1Char('\n');
    return line;
}

QString failureMessage(const TextTable* texts, const QString& path, const QString& reason) {
    QString text = QString::fromLatin1(kReportSaveFailedFallback);
    if (texts != nullptr)
        texts->getText(kTextReportSaveFailed, text);
    return text.arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

QByteArray buildSettingsReport(const IControlAccess& controls, const TextTable& texts,
                               const MachineSettings& values, const QString& heldName) {
    // Each line is built, label looked up, in the order of the file.
    QString report;
    report += appended(texts, 181, "KELO CONFIGURATION SETTINGS\n");
    report += QLatin1String("***************************\n");
    report += appended(texts, 132, "Machine Name = ") + heldName + QLatin1Char('\n');
    report += appended(texts, 131, "Machine Address = ") + QString::number(values.address) +
              QLatin1Char('\n');
    report += appended(texts, 151, "Retrig Timer = ") + QString::number(values.retrigSeconds) +
              QLatin1Char('\n');
    report += appended(texts, 109, "BackStop Timer = ") + QString::number(values.backStopMinutes) +
              QLatin1Char('\n');
    report += appended(texts, 152, "Run Timer = ") + QString::number(values.runSeconds) +
              QLatin1Char('\n');

    report += replaced(texts, 127, "Input Polarity = ");
    report += controls.isChecked(ctl::VoltageApplied) ? replaced(texts, 182, "Voltage Applied")
                                                      : replaced(texts, 183, "Voltage Removed");
    report += QLatin1Char('\n');

    report += replaced(texts, 148, "Power Save = ") + onOff(controls, texts, ctl::PowerSaveOn) +
              QLatin1Char('\n');

    report += replaced(texts, 171, "System Status = ");
    report += controls.isChecked(ctl::SysOk) ? replaced(texts, 166, "System Ok")
                                             : replaced(texts, 165, "System Fault");
    report += QLatin1Char('\n');

    report += replaced(texts, 125, "Fluid Status = ");
    report += controls.isChecked(ctl::LowOk) ? replaced(texts, 124, "Fluid Ok")
                                             : replaced(texts, 123, "Fluid Low");
    report += QLatin1Char('\n');

    report += replaced(texts, 105, "Aux In = ") + controls.text(ctl::AuxInMode) + QLatin1Char('\n');

    report += replaced(texts, 120, "Fault Suppress = ") +
              onOff(controls, texts, ctl::FaultSuppressOn) + QLatin1Char('\n');

    report += outputLine(controls, texts, 106, "Aux Out = ", ctl::AuxOutMode,
                         ctl::AuxOutNormallyClosed, ctl::AuxOutLatching);
    report += outputLine(controls, texts, 133, "Main Fault = ", ctl::MainFaultMode,
                         ctl::MainFaultNormallyClosed, ctl::MainFaultLatching);
    report += outputLine(controls, texts, 179, "Trig Relay = ", ctl::TrigRelayMode,
                         ctl::TrigRelayNormallyClosed, ctl::TrigRelayLatching);

    // The file is text with CR LF line ends: every line feed becomes CR LF, those inside
    // translated texts and the machine name included, as a text-mode write would do.
    QByteArray bytes = toCp1252(report);
    bytes.replace("\n", "\r\n");
    return bytes;
}

bool writeReportFile(const QString& path, const QByteArray& bytes, QString& message,
                     const TextTable* texts) {
    message.clear();
    const FileWriteResult result = writeFileSafely(path, bytes, texts);
    if (!result.ok())
        message = failureMessage(texts, path, result.reason);
    return result.ok();
}

bool OnSaveAll(IControlAccess& controls, const TextTable& texts, const MachineSettings& values,
               const QString& heldName, const QString& path) {
    if (path.isEmpty())
        return false;  // dialog cancelled
    const QByteArray bytes = buildSettingsReport(controls, texts, values, heldName);
    QString message;
    if (writeReportFile(path, bytes, message, &texts))
        return true;
    controls.showWarning(message);
    return false;
}

}  // namespace kelo
