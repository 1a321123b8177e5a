#pragma once

#include <string>

namespace scalesim {

// A pseudo-terminal pair. The master side is ours; the slave side is the
// device the station opens. A slave descriptor of our own stays open for the
// life of the pair, so that the master neither hangs up nor fails with EIO
// while the station has the device closed. Bytes written to the master while
// the station has the device closed wait in the slave's input queue.
class PseudoTerminal {
public:
    // Throws std::runtime_error with the system's reason.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    int master() const { return m_master; }
    const std::string &devicePath() const { return m_devicePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_devicePath;
};

} // namespace scalesim
