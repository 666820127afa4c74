#include "app/qt_shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include "reports/desktop_handler.h"

namespace kelo {

bool QtShell::openPath(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    // A document nothing can show counts as a failure, so that Help tells the user and shows
    // the folder; a folder always has the file manager (or nothing, which nobody checks).
    if (info.isFile()) {
        const QString type = QMimeDatabase().mimeTypeForFile(info).name();
        if (desktopHandlerFor(type) == DesktopHandler::Missing)
            return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace kelo
