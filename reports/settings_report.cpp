/*
 * Turns the settings shown in the window into the Save All report and writes it to a file.
 * buildSettingsReport takes the name, address and timer numbers from its arguments and everything
 * else from the controls' current state. It builds one QString line by line, then encodes it as
 * Windows-1252 with CR LF line ends. writeReportFile hands the bytes to writeFileSafely and turns
 * a failure into a user message, and OnSaveAll chains the two and shows that message.
 */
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

QString onOff(const IControlAccess& controls, const TextTable& texts, int checkBox) {
    return texts.text(controls.isChecked(checkBox) ? txt::On : txt::Off);
}

// "<label><mode>  N/C|N/O  Latching|Non Latching\n" of the three outputs.
QString outputLine(const IControlAccess& controls, const TextTable& texts, const txt::TextId& label,
                   int modeCombo, int normallyClosedBox, int latchingBox) {
    // The combo text follows the label directly, so any space between them has to be part of the
    // label text.
    QString line = texts.text(label);
    line += controls.text(modeCombo);
    line += QLatin1String("  ");
    line +=
        texts.text(controls.isChecked(normallyClosedBox) ? txt::NormallyClosed : txt::NormallyOpen);
    line += QLatin1String("  ");
    line += texts.text(controls.isChecked(latchingBox) ? txt::Latching : txt::NonLatching);
    line += QLatin1Char('\n');
    return line;
}

// This works without a text table: with null `texts`, the built-in fallback of ReportSaveFailed is
// used. %1 gets the path with native separators, %2 the reason.
QString failureMessage(const TextTable* texts, const QString& path, const QString& reason) {
    QString text = texts != nullptr ? texts->text(txt::ReportSaveFailed)
                                    : QString::fromUtf16(txt::ReportSaveFailed.fallback);
    return text.arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

QByteArray buildSettingsReport(const IControlAccess& controls, const TextTable& texts,
                               const MachineSettings& values, const QString& heldName) {
    // Each line is built, label looked up, in the order of the file.
    QString report;
    texts.appendText(txt::ReportTitle, report);
    report += QLatin1String("***************************\n");
    // One line whatever the name holds: it may come from the machine or from texts.txt.
    report +=
        texts.text(txt::MachineNameLabel) + withoutControlCharacters(heldName) + QLatin1Char('\n');
    report +=
        texts.text(txt::MachineAddressLabel) + QString::number(values.address) + QLatin1Char('\n');
    report +=
        texts.text(txt::RetrigLabel) + QString::number(values.retrigSeconds) + QLatin1Char('\n');
    report += texts.text(txt::BackStopLabel) + QString::number(values.backStopMinutes) +
              QLatin1Char('\n');
    report += texts.text(txt::RunLabel) + QString::number(values.runSeconds) + QLatin1Char('\n');

    report += texts.text(txt::InputPolarityLabel);
    report += controls.isChecked(ctl::VoltageApplied) ? texts.text(txt::VoltageApplied)
                                                      : texts.text(txt::VoltageRemoved);
    report += QLatin1Char('\n');

    report += texts.text(txt::PowerSaveLabel) + onOff(controls, texts, ctl::PowerSaveOn) +
              QLatin1Char('\n');

    // System and fluid status are read from their check states as the window shows them, not from
    // a read of the machine at save time.
    report += texts.text(txt::SystemStatusLabel);
    report +=
        controls.isChecked(ctl::SysOk) ? texts.text(txt::SystemOk) : texts.text(txt::SystemFault);
    report += QLatin1Char('\n');

    report += texts.text(txt::FluidStatusLabel);
    report += controls.isChecked(ctl::LowOk) ? texts.text(txt::FluidOk) : texts.text(txt::FluidLow);
    report += QLatin1Char('\n');

    report += texts.text(txt::AuxInLabel) + controls.text(ctl::AuxInMode) + QLatin1Char('\n');

    report += texts.text(txt::FaultSuppressLabel) + onOff(controls, texts, ctl::FaultSuppressOn) +
              QLatin1Char('\n');

    report += outputLine(controls, texts, txt::AuxOutLabel, ctl::AuxOutMode,
                         ctl::AuxOutNormallyClosed, ctl::AuxOutLatching);
    report += outputLine(controls, texts, txt::MainFaultLabel, ctl::MainFaultMode,
                         ctl::MainFaultNormallyClosed, ctl::MainFaultLatching);
    report += outputLine(controls, texts, txt::TrigRelayLabel, ctl::TrigRelayMode,
                         ctl::TrigRelayNormallyClosed, ctl::TrigRelayLatching);

    // The file is text with CR LF line ends: every line feed becomes CR LF, those inside
    // translated texts and the machine name included, as a text-mode write would do.
    QByteArray bytes = toCp1252(report);
    // Replacing after encoding works because line feed and carriage return are single ASCII bytes
    // in Windows-1252.
    bytes.replace("\n", "\r\n");
    return bytes;
}

bool writeReportFile(const QString& path, const QByteArray& bytes, QString& message,
                     const TextTable* texts) {
    // The message is cleared first, so on success the caller finds it empty.
    message.clear();
    const FileWriteResult result = writeFileSafely(path, bytes, texts);
    if (!result.ok())
        message = failureMessage(texts, path, result.reason);
    return result.ok();
}

bool OnSaveAll(IControlAccess& controls, const TextTable& texts, const MachineSettings& values,
               const QString& heldName, const QString& path) {
    // A cancelled dialog returns false like a failed write, but shows no warning.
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
