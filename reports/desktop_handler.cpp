/*
 * Asks the Linux desktop, through a blocking xdg-mime query, whether it has a default application
 * for a MIME type. Any failure to ask maps to Unknown, so only a timely, successful answer yields
 * Present or Missing.
 */
#include "reports/desktop_handler.h"

#include <QProcess>
#include <QStandardPaths>

namespace kelo {

DesktopHandler desktopHandlerFor(const QString& mimeType, int timeoutMs) {
#if defined(Q_OS_LINUX)
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return DesktopHandler::Unknown;
    QProcess query;
    // With input from the null device, xdg-mime cannot stall waiting on stdin; its error text is
    // discarded.
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(timeoutMs)) {
        // A query past the timeout is killed, then given up to a second to end, and the answer is
        // Unknown.
        query.kill();
        query.waitForFinished(1000);
        return DesktopHandler::Unknown;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return DesktopHandler::Unknown;
    // It prints the desktop file of the default application, or nothing.
    return query.readAllStandardOutput().trimmed().isEmpty() ? DesktopHandler::Missing
                                                             : DesktopHandler::Present;
#else
    Q_UNUSED(mimeType);
    Q_UNUSED(timeoutMs);
    return DesktopHandler::Unknown;
#endif
}

}  // namespace kelo
