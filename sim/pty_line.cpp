#include "sim/pty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelo::sim {

namespace {

std::string errorText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string readLink(const std::string& path) {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    return n < 0 ? std::string() : std::string(buffer.data(), size_t(n));
}

}  // namespace

bool PtyLine::open(const std::string& linkPath, std::string& error) {
    close();
    struct stat existing {};
    if (::lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        error = linkPath + " exists and is not a symlink";
        return false;
    }

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        error = errorText("posix_openpt");
        return false;
    }
    char name[256] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        error = errorText("pseudo-terminal set-up");
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = errorText(std::string("open ") + name);
        ::close(master);
        return false;
    }
    // Raw 8N2 at 2400 baud, like the real line; the speed means nothing on a pseudo-terminal
    // but a client that reads the settings back sees what it expects.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD | CSTOPB;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, B2400);
        ::cfsetospeed(&tio, B2400);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);

    // Create the link beside its final place and rename it over, so a client never finds the
    // path missing or half made.
    const std::string temporary = linkPath + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(name, temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), linkPath.c_str()) != 0) {
        error = errorText("symlink " + linkPath);
        ::unlink(temporary.c_str());
        ::close(slave);
        ::close(master);
        return false;
    }
    m_master = master;
    m_slave = slave;
    m_ptsPath = name;
    m_linkPath = linkPath;
    return true;
}

void PtyLine::close() {
    if (m_master < 0) {
        return;
    }
    if (!m_linkPath.empty() && readLink(m_linkPath) == m_ptsPath) {
        ::unlink(m_linkPath.c_str());
    }
    ::close(m_slave);
    ::close(m_master);
    m_slave = -1;
    m_master = -1;
}

bool PtyLine::releaseExclusive() {
    return m_slave >= 0 && ::ioctl(m_slave, TIOCNXCL) == 0;
}

bool PtyLine::echoes() const {
    termios tio{};
    return m_slave >= 0 && ::tcgetattr(m_slave, &tio) == 0 && (tio.c_lflag & ECHO) != 0;
}

int PtyLine::unreadByClient() const {
    // The terminal side's input queue is shared by all its descriptors, ours included.
    int count = 0;
    if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &count) != 0) {
        return -1;
    }
    return count;
}

}  // namespace kelo::sim
