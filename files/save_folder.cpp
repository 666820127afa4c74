/*
 * Chooses the starting folder for save dialogs: the three-argument form tests the given paths in
 * order, and the no-argument form passes it the process's current directory, documents location
 * and home.
 */
#include "files/save_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kelo {

namespace {

bool isWritableFolder(const QString& path) {
    // An empty path counts as not writable.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

}  // namespace

QString saveDialogFolder(const QString& currentDir, const QString& documentsDir,
                         const QString& homeDir) {
    if (isWritableFolder(currentDir))
        return currentDir;
    // The documents folder only needs to exist, not be writable, and home is returned without any
    // check.
    if (!documentsDir.isEmpty() && QFileInfo(documentsDir).isDir())
        return documentsDir;
    return homeDir;
}

QString saveDialogFolder() {
    return saveDialogFolder(QDir::currentPath(),
                            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                            QDir::homePath());
}

}  // namespace kelo
