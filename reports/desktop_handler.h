#pragma once

#include <QString>

namespace kelo {

enum class DesktopHandler {
    Present,  // the desktop names an application for the type
    Missing,  // it names none: opening a file of the type shows nothing
    Unknown,  // it could not be asked (no xdg-mime, no answer in time, not Linux)
};

// Whether the desktop has an application for files of `mimeType`, asked through
// `xdg-mime query default` on Linux. Opening a document through the desktop reports success
// as soon as xdg-open starts, even when nothing can show the file, so Help asks first.
// Waits at most `timeoutMs` for the answer.
DesktopHandler desktopHandlerFor(const QString& mimeType, int timeoutMs = 3000);

}  // namespace kelo
