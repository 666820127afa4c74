/*
 * Resolves where data files live: installedDataDir derives the share folder from the executable's
 * folder, and findDataFile tries the current directory first, then that folder, and returns the
 * current-directory path when neither holds the file.
 */
#include "texts/data_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kelo {

namespace {

QString joined(const QString& dir, const QString& name) {
    // An empty dir yields the bare name, which QFileInfo resolves against the process's working
    // directory.
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QDir::separator()))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

}  // namespace

QString installedDataDir(const QString& executableDir) {
    if (executableDir.isEmpty())
        return {};
    // cleanPath folds the "..": "/usr/bin" gives "/usr/share/kelo-configuration".
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/kelo-configuration"));
}

QString installedDataDir() {
    if (QCoreApplication::instance() == nullptr)
        return {};
    return installedDataDir(QCoreApplication::applicationDirPath());
}

QString findDataFile(const QString& currentDir, const QString& installedDir, const QString& name) {
    QString here = joined(currentDir, name);  // not const: returned, it is moved
    if (QFileInfo(here).isFile() || installedDir.isEmpty())
        return here;
    const QString installed = joined(installedDir, name);
    return QFileInfo(installed).isFile() ? installed : here;
}

}  // namespace kelo
