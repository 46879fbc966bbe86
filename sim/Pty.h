#pragma once

#include <string>

namespace sim
{

// A pseudo-terminal in raw mode standing for the device's serial line. The
// simulator reads and writes the master side. It also keeps a handle on the
// terminal side open, so that the tool opening and closing the port does not
// hang up the line (the master reads EIO while no terminal handle is open).
class Pty
{
public:
    Pty() = default;
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;
    ~Pty() { Close(); }

    bool Open(std::string *error);
    // Closing hangs up every handle the tool holds on the terminal side.
    void Close();
    bool IsOpen() const { return master >= 0; }

    int Master() const { return master; }
    // The terminal side's path, /dev/pts/N.
    const std::string &TerminalPath() const { return terminalPath; }

private:
    int master = -1;
    int terminal = -1;
    std::string terminalPath;
};

} // namespace sim
