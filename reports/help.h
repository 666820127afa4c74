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

// The Help button: opens "kelo manual.pdf" (or text 203) in `currentDir`, or the installed
// one in `installedDir` when the current directory has none; when the shell fails, warns
// "Help files not found !\n Navigate to find" and opens the folder the manual was looked for
// in (the installed folder when the manual was found only there, so that it can be found by
// hand). The window passes QDir::currentPath() read at the click and installedDataDir().
void OnHelp(IControlAccess& controls, const TextTable& texts, IShell& shell,
            const QString& currentDir, const QString& installedDir = {});

// The About box's fixed texts: never translated.
inline constexpr const char* kAboutTitle = "About KELO Configuration";
inline constexpr const char* kAboutVersionLine = "KELO Configuration Version 2.0";

}  // namespace kelo
