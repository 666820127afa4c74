#pragma once

#include <QByteArray>
#include <QString>

namespace kelo {

class TextTable;

// How a write of a whole file ended.
struct FileWriteResult {
    enum class Failure {
        None,
        Create,  // nothing could be opened or created there; nothing was touched
        Write,   // writing, syncing or replacing failed; an older file was kept
    };
    Failure failure = Failure::None;
    // The write failed for want of space (no space left, quota, file size limit).
    bool diskFull = false;
    // Why it failed, in words the user can read; empty on success.
    QString reason;

    bool ok() const { return failure == Failure::None; }
};

// The one way the program writes a file the user chose (event log, settings report).
//
// - A regular file the user owns, or a new file: the bytes go to a temporary file beside it,
//   which is synced and renamed over it only when complete, keeping the old file's mode. A
//   failure leaves the old file as it was, or no file, and no temporary file.
// - A regular file the user may write but does not own, or one in a folder where nothing new
//   can be created: rewritten in place, so that its owner and links stay; should that fail,
//   its old content is put back.
// - A symlink is followed only when the user owns it (then its target is replaced as above and
//   the link stays); a link of another user is refused, as in a shared sticky folder where it
//   could point at any file of the user. The path is opened by the kernel, so its own rules for
//   links (fs.protected_symlinks) apply too.
// - Anything else (a FIFO, a device) is written directly without ever blocking: a FIFO without
//   a reader fails at once, and one whose reader does not take the data within
//   kStreamTimeoutMs fails then.
//
// `texts`, when given, translates the reasons of our own (not those of the system).
FileWriteResult writeFileSafely(const QString& path, const QByteArray& bytes,
                                const TextTable* texts = nullptr);

// The longest a write to a FIFO or device may take before it is given up.
inline constexpr int kStreamTimeoutMs = 500;

}  // namespace kelo
