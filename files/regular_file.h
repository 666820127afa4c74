#pragma once

#include <QFile>
#include <QString>

namespace kelo {

// Opens `path` for reading, unbuffered, only when it is a regular file of at most `maxBytes`
// bytes; false otherwise, with `file` left closed. Never blocks and never opens anything else:
// a FIFO without a writer would hold the open forever, a device (a link to /dev/zero, to a
// serial adapter) would never end or would be disturbed by being opened at all.
bool openRegularFile(QFile& file, const QString& path, qint64 maxBytes);

}  // namespace kelo
