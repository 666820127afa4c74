#pragma once

#include <string>

namespace kelo::sim {

// The simulator's end of the line: a pseudo-terminal in raw mode, reachable by a client
// through a symlink.
//
// The simulator keeps a descriptor of the terminal side open as well (it never reads it).
// With it, the master sees no end-of-file or hang-up while no client holds the terminal, so a
// client can come and go as often as it likes; and a client that died while holding the
// terminal in exclusive mode can be released (releaseExclusive). Closing the master is what a
// client sees as the adapter being pulled: its reads and purges fail.
// No advisory lock is taken on the terminal: that is the client's business.
class PtyLine {
public:
    PtyLine() = default;
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;
    ~PtyLine() { close(); }

    // Opens a new pseudo-terminal and points linkPath at it. An existing symlink at linkPath is
    // replaced; anything else there is an error.
    bool open(const std::string& linkPath, std::string& error);
    // Hangs up: closes both ends and removes the symlink if it still points at this terminal.
    void close();
    bool isOpen() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    const std::string& ptsPath() const { return m_ptsPath; }
    bool releaseExclusive();
    // True when a client has switched the terminal to echo what it receives: every reply would
    // come straight back as a command frame.
    bool echoes() const;
    // Bytes written to the line that no client has read yet (-1 when unknown).
    int unreadByClient() const;

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_ptsPath;
    std::string m_linkPath;
};

}  // namespace kelo::sim
