#pragma once

#include <QString>

namespace kelo {

class IControlAccess;
class TextTable;

// The desktop shell's "open" of a document or folder; the window uses QDesktopServices,
// tests a fake.
class IShell {
public:
    virtual ~IShell() = default;
    virtual bool openPath(const QString& path) = 0;
};

// The manual's file name is txt::ManualFileName, the message when it cannot be opened
// txt::HelpNotFound.

// The manual's path: `currentDir`, a separator, then `name` (any length).
QString manualPath(const QString& currentDir, const QString& name);

// The Help button: opens "kelo manual.pdf" (or text 203) in `currentDir`; when the shell
// fails, warns "Help files not found !\n Navigate to find" and opens the folder.
// The window passes QDir::currentPath() read at the click.
void OnHelp(IControlAccess& controls, const TextTable& texts, IShell& shell,
            const QString& currentDir);

// The About box's fixed texts: never translated.
inline constexpr const char* kAboutTitle = "About KELO Configuration";
// "KELO Configuration Version 2.0", with the program's version.
QString aboutVersionLine();

}  // namespace kelo
