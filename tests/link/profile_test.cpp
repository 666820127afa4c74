/*
 * Checks Profile, which reads and writes integer and string entries of an INI file through
 * QSettings, either at a path it is given or at the per-user location under XDG_CONFIG_HOME. main
 * points that variable at a temporary folder before any test runs and publishes the folder in
 * g_configHome, so the per-user test can check the exact path. The fixture tests give each Profile
 * a file of its own in a temporary folder. They cover stored and malformed numbers, writes that
 * keep unrelated entries, corrupt files that a write repairs, and locations where a write must
 * fail.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "link/profile.h"

namespace kelo {
namespace {

// Set before anything asks Qt for the per-user location (Qt remembers it), so that no test can
// reach the real user's profile.
QTemporaryDir* g_configHome = nullptr;

// An unreadable or missing file yields an empty array, so a comparison with expected bytes fails
// rather than crashing.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The whole literal, embedded NULs included.
template <size_t N>
QByteArray withNuls(const char (&text)[N]) {
    // N counts the literal's terminating NUL, so N - 1 keeps every written byte: "a\0b" has N = 4
    // and gives 3 bytes. The const char* constructor would stop at the first NUL.
    return QByteArray(text, qsizetype(N - 1));
}

// ASSERT_* in a void helper returns only from the helper, so the calling test goes on and reports
// its own later failures.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(Profile, PerUserFileStartsAbsentAndKeepsTheWrittenPort) {
    const Profile profile;
    EXPECT_EQ(profile.path(), g_configHome->path() + "/Ostravel/KeloConfiguration.ini");
    EXPECT_FALSE(QFile::exists(profile.path()));
    // No file yet, so the default comes back.
    EXPECT_EQ(profile.readInt(kProfileSection, kCommPortKey, 0), 0);

    Profile writer;
    ASSERT_TRUE(writer.writeInt(kProfileSection, kCommPortKey, 5));  // creates the folder too
    // A fresh Profile shows the value was saved to disk, not just kept in the writer.
    EXPECT_EQ(Profile().readInt(kProfileSection, kCommPortKey, 0), 5);
    // Decimal text in an INI file; QSettings escapes the blanks of section and key.
    const QByteArray text = fileBytes(profile.path());
    EXPECT_TRUE(text.contains("[Kelo%20Config]\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nComm%20Port=5\n")) << text.constData();
}

class ProfileFileTest : public ::testing::Test {
protected:
    // isValid is false if the temporary folder could not be made; every path() would then point
    // nowhere.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ProfileFileTest, ReadsIntegersAsStoredAndDefaultsOtherwise) {
    struct Case {
        QByteArray file;
        int def;
        int expected;
    };
    // Only a plain decimal within int range counts, with surrounding blanks and CRLF endings
    // tolerated. Empty text, letters, trailing junk, 99999999999 (beyond 32-bit int) and "3,4" all
    // give def, as does a missing key or section.
    const Case cases[] = {
        {"[Kelo Config]\nComm Port=7\n", 0, 7},  // written by hand, blanks unescaped
        {"[Kelo%20Config]\nComm%20Port=4\n", 0, 4},
        {"[Kelo Config]\nComm Port=-3\n", 0, -3},  // shown unchanged, no range rule here
        {"[Kelo Config]\nComm Port=0\n", 9, 0},
        {"[Kelo Config]\nComm Port= 8 \n", 0, 8},
        {"[Kelo Config]\nComm Port=12\r\nPort 1=/tmp/a\r\n", 0, 12},
        {"[Kelo Config]\nComm Port=\n", 2, 2},
        {"[Kelo Config]\nComm Port=abc\n", 2, 2},
        {"[Kelo Config]\nComm Port=12abc\n", 2, 2},
        {"[Kelo Config]\nComm Port=99999999999\n", 2, 2},
        {"[Kelo Config]\nComm Port=3,4\n", 2, 2},
        {"[Kelo Config]\nOther=3\n", 6, 6},
        {"[Other]\nComm Port=3\n", 6, 6},
        {"", 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.constData());
        // A file of its own per case: QSettings caches files by path and modification time.
        const QString file = dir.filePath(QString("case%1.ini").arg(index++));
        writeFile(file, c.file);
        // A Profile built with a path bypasses the per-user location.
        EXPECT_EQ(Profile(file).readInt(kProfileSection, kCommPortKey, c.def), c.expected);
    }
}

TEST_F(ProfileFileTest, WritingKeepsTheOtherEntries) {
    // Another key in the same section and a whole other section, both of which must survive the
    // rewrite.
    writeFile(path("kelo.ini"), "[Kelo Config]\nComm Port=7\nPort 3=/tmp/x\n[Other]\nA=1\n");
    Profile profile(path("kelo.ini"));
    ASSERT_TRUE(profile.writeInt(kProfileSection, kCommPortKey, 4));
    const Profile reread(path("kelo.ini"));
    EXPECT_EQ(reread.readInt(kProfileSection, kCommPortKey, 0), 4);
    EXPECT_EQ(reread.readString(kProfileSection, "Port 3"), "/tmp/x");
    EXPECT_EQ(reread.readInt("Other", "A", 0), 1);
}

TEST_F(ProfileFileTest, CorruptFileReadsAsDefaultAndIsRepairedByAWrite) {
    const QByteArray corrupt[] = {
        withNuls("\xff\xfe\x00\x01[[[=\n\x00\x00zz\n\x00=\x00\n"),  // binary junk
        withNuls("[Kelo Config]\nComm Port=\xff\xfe\x00\x07\n"),    // bytes, not digits
        QByteArray("[Kelo Con"),                                    // cut short
        QByteArray("[Kelo Config]\nComm Port\n===\n[]\n[\n"),
    };
    int index = 0;
    for (const QByteArray& bytes : corrupt) {
        SCOPED_TRACE(index);
        const QString file = dir.filePath(QString("corrupt%1.ini").arg(index++));
        writeFile(file, bytes);
        Profile profile(file);
        // Two different defaults prove the result is def and not a value parsed from the junk.
        EXPECT_EQ(profile.readInt(kProfileSection, kCommPortKey, 0), 0);
        EXPECT_EQ(profile.readInt(kProfileSection, kCommPortKey, 42), 42);
        // The write must succeed over the corrupt content, and the reread below must find the new
        // value.
        EXPECT_TRUE(profile.writeInt(kProfileSection, kCommPortKey, 6));
        EXPECT_EQ(Profile(file).readInt(kProfileSection, kCommPortKey, 0), 6);
    }
}

TEST_F(ProfileFileTest, UnwritableLocationsReportFailure) {
    // Each of these stops root as well as a user.
    writeFile(path("plain-file"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    // "plain-file/kelo.ini" needs a folder where a regular file already is; "folder.ini" is a
    // directory where the INI file should go.
    for (const char* name : {"plain-file/kelo.ini", "folder.ini"}) {
        SCOPED_TRACE(name);
        Profile profile(path(name));
        EXPECT_EQ(profile.readInt(kProfileSection, kCommPortKey, 0), 0);
        EXPECT_FALSE(profile.writeInt(kProfileSection, kCommPortKey, 5));
    }
    // The failed write left the blocking file's content untouched.
    EXPECT_EQ(fileBytes(path("plain-file")), "x");
}

TEST_F(ProfileFileTest, ReadOnlyFileIsReadButNotWritten) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const QByteArray text = "[Kelo Config]\nComm Port=3\n";
    writeFile(path("ro.ini"), text);
    ASSERT_TRUE(QFile::setPermissions(path("ro.ini"), QFile::ReadOwner));
    // The folder is made read-only too, so no new file can be created beside ro.ini to take its
    // place.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    Profile profile(path("ro.ini"));
    EXPECT_EQ(profile.readInt(kProfileSection, kCommPortKey, 0), 3);
    EXPECT_FALSE(profile.writeInt(kProfileSection, kCommPortKey, 5));
    EXPECT_EQ(fileBytes(path("ro.ini")), text);
    // Write permission comes back so QTemporaryDir can delete the folder when the fixture ends.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
}  // namespace kelo

int main(int argc, char** argv) {
    QTemporaryDir configHome;
    // Exit code 2 marks a setup failure before any test has run.
    if (!configHome.isValid() || !qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path())))
        return 2;
    // configHome lives until main returns, which covers every test run by RUN_ALL_TESTS.
    kelo::g_configHome = &configHome;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
