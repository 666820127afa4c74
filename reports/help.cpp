#include "reports/help.h"

#include "controls/control_access.h"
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

void OnHelp(IControlAccess& controls, const TextTable& texts, IShell& shell,
            const QString& currentDir, const QString& installedDir) {
    const QString name = texts.text(txt::ManualFileName);
    const QString manual = findDataFile(currentDir, installedDir, name);
    const QString folder = manual == manualPath(currentDir, name) ? currentDir : installedDir;
    if (shell.openPath(manual))
        return;

    controls.showWarning(texts.text(txt::HelpNotFound));
    // Show the folder so that the manual can be found by hand; nothing more if that fails.
    shell.openPath(folder);
}

}  // namespace kelo
