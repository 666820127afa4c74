#include "reports/help.h"

#include <QFile>
#include <QMimeDatabase>

#include "controls/control_access.h"
#include "files/regular_file.h"
#include "texts/data_paths.h"
#include "texts/text_table.h"

namespace kelo {

QString manualPath(const QString& currentDir, const QString& name) {
    if (currentDir.isEmpty())
        return name;
    // The root folder already ends in a separator; do not double it.
    if (currentDir.endsWith(QLatin1Char('/')))
        return currentDir + name;
    return currentDir + QLatin1Char('/') + name;
}

bool isBareFileName(const QString& name) {
    // ':' too: on Windows "C:name" is relative to another folder, "name:x" a hidden stream.
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String("..")) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':'));
}

bool isManualDocument(const QString& path) {
    // The type by name is what the desktop goes by, the type by content what the file is: both
    // must be a document. Read through a non-blocking open of a regular file only, so that a
    // FIFO put there cannot hold up the window.
    static constexpr qint64 kAnySize = qint64(1) << 40;
    QFile file;
    if (!openRegularFile(file, path, kAnySize))
        return false;
    const QByteArray head = file.read(4096);
    const QMimeDatabase mime;
    const QString byName = mime.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    const QString byContent = mime.mimeTypeForData(head).name();
    const QString pdf = QStringLiteral("application/pdf");
    const QString html = QStringLiteral("text/html");
    const QString text = QStringLiteral("text/plain");
    if (byName == pdf)
        return byContent == pdf;
    if (byName == html || byName == text)
        return byContent == html || byContent == text;
    return false;
}

void OnHelp(IControlAccess& controls, const TextTable& texts, IShell& shell,
            const QString& currentDir, const QString& installedDir) {
    const QString name = texts.text(txt::ManualFileName);
    // Only a document in the folder is handed to the desktop: the name comes from texts.txt,
    // and the desktop would run a program or a launcher as readily as it shows a manual.
    const bool bare = isBareFileName(name);
    const QString manual = bare ? findDataFile(currentDir, installedDir, name) : QString();
    const QString folder =
        !bare || manual == manualPath(currentDir, name) ? currentDir : installedDir;
    if (bare && isManualDocument(manual) && shell.openPath(manual))
        return;

    controls.showWarning(texts.text(txt::HelpNotFound));
    // Show the folder so that the manual can be found by hand; nothing more if that fails.
    shell.openPath(folder);
}

}  // namespace kelo
