#include "reports/settings_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

#include "controls/control_access.h"
#include "controls/control_ids.h"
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

QString failureMessage(const TextTable* texts, const QString& path, const QString& reason) {
    QString text = texts != nullptr ? texts->text(txt::ReportSaveFailed)
                                    : QString::fromUtf16(txt::ReportSaveFailed.fallback);
    return text.arg(QDir::toNativeSeparators(path), reason);
}

// A device or other non-regular file: there is nothing to replace atomically and no file to
// clean up; write straight into it. Opened without blocking so that a FIFO without a reader
// fails instead of hanging the window.
bool writeToDevice(const QString& path, const QByteArray& bytes, QString& reason) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = qt_error_string(errno);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFile::AutoCloseHandle)) {
        reason = file.errorString();
        ::close(fd);
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        reason = file.errorString();
        return false;
    }
    return true;
}

// An existing file in a folder where no temporary file can be created beside it: rewrite it
// in place. Should the write fail, its old content is put back, and if even that fails it is
// emptied, so that what remains never looks like a complete report.
bool rewriteInPlace(const QString& path, const QByteArray& bytes, QString& reason) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
    const QByteArray old = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return false;
    }
    auto replaceContent = [&file](const QByteArray& data) {
        return file.seek(0) && file.write(data) == data.size() && file.resize(data.size()) &&
               ::fsync(file.handle()) == 0;
    };
    if (replaceContent(bytes))
        return true;
    reason = file.errorString();
    if (reason.isEmpty() || file.error() == QFileDevice::NoError)
        reason = qt_error_string(errno);
    if (!replaceContent(old))
        file.resize(0);
    return false;
}

}  // namespace

QByteArray buildSettingsReport(const IControlAccess& controls, const TextTable& texts,
                               const MachineSettings& values, const QString& heldName) {
    // Each line is built, label looked up, in the order of the file.
    QString report;
    texts.appendText(txt::ReportTitle, report);
    report += QLatin1String("***************************\n");
    report += texts.text(txt::MachineNameLabel) + heldName + QLatin1Char('\n');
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
    bytes.replace("\n", "\r\n");
    return bytes;
}

bool writeReportFile(const QString& path, const QByteArray& bytes, QString& message,
                     const TextTable* texts) {
    message.clear();
    QString reason;
    bool ok = false;
    const QFileInfo info(path);
    if (path.isEmpty()) {
        reason = qt_error_string(ENOENT);
    } else if (info.exists() && !info.isFile() && !info.isDir()) {
        ok = writeToDevice(path, bytes, reason);
    } else {
        // A temporary file beside the target, renamed over it only once everything is on disk:
        // a failure leaves the old file (or no file) and never a truncated report.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            const QFileInfo target(info.isSymLink() ? info.canonicalFilePath() : path);
            if (target.isFile() && !QFileInfo(target.absolutePath()).isWritable())
                ok = rewriteInPlace(target.filePath(), bytes, reason);
            else
                reason = file.errorString();
        } else if (file.write(bytes) != bytes.size() || !file.flush() ||
                   file.error() != QFileDevice::NoError) {
            // The explicit flush matters: QSaveFile::commit() alone reports success when the
            // last buffered write to disk comes up short (a full disk), renaming a truncated
            // file into place.
            reason = file.errorString();
            file.cancelWriting();
        } else if (!file.commit()) {
            reason = file.errorString();
        } else {
            ok = true;
        }
    }
    if (!ok)
        message = failureMessage(texts, path, reason);
    return ok;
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
