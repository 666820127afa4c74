/*
 * Checks which folder saveDialogFolder picks as the save dialog's starting point: the current
 * directory when it is a writable folder, otherwise the documents folder, otherwise home. Each
 * case passes the current and documents paths, with home given last.
 */
#include "files/save_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/qt_printers.h"

namespace kelo {
namespace {

TEST(SaveDialogFolder, CurrentDirectoryWhenWritableElseDocumentsElseHome) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString writable = root.filePath("work");
    const QString documents = root.filePath("home/Documents");
    const QString home = root.filePath("home");
    const QString missing = root.filePath("gone");
    const QString plainFile = root.filePath("a file");
    ASSERT_TRUE(QDir().mkpath(writable));
    ASSERT_TRUE(QDir().mkpath(documents));
    QFile file(plainFile);
    // Opening for writing creates an empty plain file, which the "not a folder" case needs as a
    // current directory that exists.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));

    struct Case {
        const char* what;
        QString current;
        QString documents;
        QString expected;
    };
    const Case cases[] = {
        {"writable current directory", writable, documents, writable},
        {"current directory gone", missing, documents, documents},
        {"current directory unknown", QString(), documents, documents},
        {"current directory not a folder", plainFile, documents, documents},
        {"no documents folder", missing, missing, home},
        {"documents location unknown", missing, QString(), home},
    };
    for (const Case& c : cases) {
        // Tags any failure with the case's description so the failing row can be told apart.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(saveDialogFolder(c.current, c.documents, home), c.expected);
    }
}

// A folder of another user's, or a read-only one, is not where the dialog starts. Root may
// write anywhere, so this needs an ordinary user.
TEST(SaveDialogFolder, ReadOnlyCurrentDirectory) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write into a read-only folder";
    QTemporaryDir root;
    const QString readOnly = root.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    // The documents argument is the temporary root, which exists, so "/" as home is never reached.
    EXPECT_EQ(saveDialogFolder(readOnly, root.path(), "/"), root.path());
    // Gives the owner write permission back before the temporary folder is removed.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace kelo
