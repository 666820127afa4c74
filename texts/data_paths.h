#pragma once

#include <QString>

namespace kelo {

// Where the program finds its data files (texts.txt, the manuals), installed or not. The
// current directory comes first, so that a texts.txt or manual placed where the user works
// wins; the installed copy is the one beside the program:
// <prefix>/bin/kelo-configuration -> <prefix>/share/kelo-configuration/.

// The installed data folder for a program in `executableDir`.
QString installedDataDir(const QString& executableDir);
// The installed data folder of the running program; empty while no QCoreApplication exists.
QString installedDataDir();

// `name` in `currentDir` when a file of that name is there, else in `installedDir` when it is
// there. When neither holds it, the path in `currentDir`: a missing file is looked for, and
// reported, where the user works.
QString findDataFile(const QString& currentDir, const QString& installedDir, const QString& name);

}  // namespace kelo
