/*
 * Opens the two ends of a pseudo-terminal, puts both into raw mode and holds their descriptors
 * until Close.
 */
#include "sim/Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim
{

namespace
{

// Outside raw mode the terminal would echo input and translate carriage returns, altering the
// bytes on the line.
bool MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

bool Pty::Open(std::string *error)
{
    Close();
    // The message is built before Close, whose calls may overwrite errno.
    auto fail = [&](const char *what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        Close();
        return false;
    };
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return fail("posix_openpt");
    // The terminal side cannot be opened until it is unlocked.
    if (grantpt(master) != 0 || unlockpt(master) != 0)
        return fail("unlockpt");
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0)
        return fail("ptsname");
    terminalPath = name;
    terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return fail(name);
    if (!MakeRaw(terminal) || !MakeRaw(master))
        return fail("tcsetattr");
    return true;
}

void Pty::Close()
{
    if (terminal >= 0)
        ::close(terminal);
    if (master >= 0)
        ::close(master);
    // With -1 stored, a second Close cannot hit a descriptor number that has been reused since.
    terminal = -1;
    master = -1;
    terminalPath.clear();
}

} // namespace sim
