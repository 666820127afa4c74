#pragma once

// Shared by the main-window tests of files that cannot be written or read as expected: a way
// to run a test where file permissions apply, and small file helpers.

#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelo::test {

// The settings report of a freshly started window without texts.txt.
inline const QByteArray kDefaultReport =
    "KELO CONFIGURATION SETTINGS\r\n"
    "***************************\r\n"
    "Machine Name = Insert Name Here\r\n"
    "Machine Address = 2\r\n"
    "Retrig Timer = 0\r\n"
    "BackStop Timer = 15\r\n"
    "Run Timer = 10\r\n"
    "Input Polarity = Voltage Applied\r\n"
    "Power Save = Off\r\n"
    "System Status = System Fault\r\n"
    "Fluid Status = Fluid Low\r\n"
    "Aux In = SAI\r\n"
    "Fault Suppress = Off\r\n"
    "Aux Out = MainsOk  N/C  Non Latching\r\n"
    "Main Fault = No Mains  N/C  Non Latching\r\n"
    "Trig Relay = Smoke Active  N/C  Non Latching\r\n";

// Runs the current test where file permissions stop writes. Not as root: returns false and
// the caller runs the test body here. As root (CI): runs this one test again in a fresh
// process of this program that has given up root (user nobody, group nogroup, no other
// groups) before the QApplication exists, checks that it passed, and returns true; the caller
// then returns without running the body itself.
inline bool ranUnprivilegedElsewhere() {
    constexpr int kCannotDropRoot = 125;
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + '.' + info->name();
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        ADD_FAILURE() << "cannot find this program to run it again";
        return true;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr gid_t kNoGroup = 65534;
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0 ||
            ::chdir("/tmp") != 0)
            ::_exit(kCannotDropRoot);
        ::unsetenv("XDG_RUNTIME_DIR");  // root's: Qt makes one of the child's own
        char* const argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
        ::execv(self, argv);
        ::_exit(127);
    }
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return true;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropRoot) {
        [] { GTEST_SKIP() << "root cannot be given up here (no CAP_SETUID?)"; }();
        return true;
    }
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(passed) << "the test failed in the process without root (" << filter
                        << "), wait status " << status;
    return true;
}

// Makes every write beyond `bytes` of a file fail with EFBIG, as a full disk would, instead
// of ending the process with SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The names in a folder exactly as the file system holds them: raw bytes, not decoded.
inline std::vector<std::string> rawNames(const QString& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelo::test
