/*
 * Tests two path helpers. installedDataDir turns a programs folder into the sibling
 * share/kelo-configuration folder. findDataFile chooses between the current directory and the
 * installed folder. Each lookup case builds real folders and files in a QTemporaryDir, so the
 * choice rests on what exists on disk.
 */
#include "texts/data_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/qt_printers.h"

namespace kelo {
namespace {

TEST(InstalledDataDir, IsTheSharedFolderBesideTheProgramsFolder) {
    // The last path component is replaced, with or without a trailing slash: "/usr/bin" becomes
    // "/usr/share/kelo-configuration". An empty programs folder yields an empty result.
    EXPECT_EQ(installedDataDir("/usr/bin"), "/usr/share/kelo-configuration");
    EXPECT_EQ(installedDataDir("/opt/kelo/bin/"), "/opt/kelo/share/kelo-configuration");
    EXPECT_EQ(installedDataDir(""), "");
}

// The current directory first, the installed folder second; a name found in neither is
// looked for in the current directory.
TEST(FindDataFile, CurrentDirectoryFirstThenTheInstalledOne) {
    struct Case {
        const char* what;
        bool inCurrent;
        bool inInstalled;
        bool folderNamedLikeTheFileInCurrent;
        bool noInstalledDir;
        bool expectInstalled;
    };
    // Each flag row sets up a separate temporary root, so files from one case never affect the
    // next.
    const Case cases[] = {
        {"only in the current directory", true, false, false, false, false},
        {"in both", true, true, false, false, false},
        {"only installed", false, true, false, false, true},
        {"in neither", false, false, false, false, false},
        {"no installed folder known", false, false, false, true, false},
        {"a folder of that name in the current directory", false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString current = root.filePath("work");
        const QString installed = root.filePath("share/kelo-configuration");
        ASSERT_TRUE(QDir().mkpath(current));
        ASSERT_TRUE(QDir().mkpath(installed));
        const auto touch = [](const QString& path) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        };
        if (c.inCurrent)
            touch(current + "/texts.txt");
        if (c.inInstalled)
            touch(installed + "/texts.txt");
        // A folder named texts.txt in the current directory does not count as the file, so the
        // installed copy wins.
        if (c.folderNamedLikeTheFileInCurrent) {
            ASSERT_TRUE(QDir().mkpath(current + "/texts.txt"));
        }

        const QString found =
            findDataFile(current, c.noInstalledDir ? QString() : installed, "texts.txt");
        // The expected value is always a full path; in the "in neither" case it is the current
        // directory's path, not an empty string.
        EXPECT_EQ(found, (c.expectInstalled ? installed : current) + "/texts.txt");
    }
}

TEST(FindDataFile, JoinsWithOneSeparator) {
    // A root "/" gives "/kelo manual.pdf" rather than a doubled slash. An empty directory gives
    // the bare name.
    EXPECT_EQ(findDataFile("/", "", "kelo manual.pdf"), "/kelo manual.pdf");
    EXPECT_EQ(findDataFile("", "", "kelo manual.pdf"), "kelo manual.pdf");
}

}  // namespace
}  // namespace kelo
