#pragma once

#include <QString>

namespace kelo {

// The folder the save-file dialogs of Save and Save All start in: the current directory when
// the user may create files there, else the documents folder when it exists, else home. An
// installed program may be started in a folder it cannot write to (a desktop entry, /).
QString saveDialogFolder(const QString& currentDir, const QString& documentsDir,
                         const QString& homeDir);
// The same for the running program: QDir::currentPath(), the documents location, home.
QString saveDialogFolder();

}  // namespace kelo
