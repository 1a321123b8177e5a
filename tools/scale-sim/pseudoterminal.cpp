/*
 * Sets up the pseudo-terminal pair in one constructor. It opens the master, grants and unlocks the
 * slave, reads the slave's path, makes the line raw, opens a slave descriptor of its own, then
 * makes the master non-blocking. Any failed step closes whatever is already open and throws
 * std::runtime_error with the system's reason.
 */
#include "pseudoterminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace scalesim {

namespace {

[[noreturn]] void throwSystemError(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

PseudoTerminal::PseudoTerminal()
{
    // O_NOCTTY keeps the master from becoming the process's controlling terminal.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        throwSystemError("No se puede crear el pseudoterminal");
    try {
        if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            throwSystemError("No se puede preparar el pseudoterminal");
        // ptsname returns static storage, so the path is copied into m_devicePath at once.
        const char *name = ::ptsname(m_master);
        if (!name)
            throwSystemError("No se puede obtener el nombre del pseudoterminal");
        m_devicePath = name;

        // Raw line: no echo of the request back to us, no CR/LF translation
        // of the reply, no signal characters.
        termios settings {};
        if (::tcgetattr(m_master, &settings) != 0)
            throwSystemError("No se puede leer la configuración del pseudoterminal");
        ::cfmakeraw(&settings);
        if (::tcsetattr(m_master, TCSANOW, &settings) != 0)
            throwSystemError("No se puede configurar el pseudoterminal");

        m_slave = ::open(m_devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0)
            throwSystemError("No se puede abrir " + m_devicePath);

        const int flags = ::fcntl(m_master, F_GETFL);
        if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
            throwSystemError("No se puede configurar el pseudoterminal");
    } catch (...) {
        // m_slave is still -1 when an earlier step failed, so only a slave that was opened is
        // closed.
        if (m_slave >= 0)
            ::close(m_slave);
        ::close(m_master);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    ::close(m_slave);
    ::close(m_master);
}

} // namespace scalesim
