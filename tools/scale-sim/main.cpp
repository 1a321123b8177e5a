// pesavanti-scale-sim: a scale at the far end of a pseudo-terminal pair. It
// prints the device path for the station on its first line, then answers
// each request of its protocol ("p" by default; "W" for 8217, "S" or "SI"
// for SICS) with a weight reply, or sends weight lines unasked (continuo).
// A script of steps (moving, stable, over, …) says what each reply says.
// Runtime commands on stdin, one a line, are acknowledged with "ok".
#include "pseudoterminal.h"
#include "scalesettings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace scalesim;
using Clock = std::chrono::steady_clock;

namespace {

// Written by the signal handler to wake the main loop.
int signalPipe[2] = {-1, -1};

// Runs as the SIGTERM and SIGINT handler and only writes one byte to the pipe. The real stopping
// happens in run, which sees the read end become readable and returns normally.
void onTerminate(int)
{
    // write may change errno, and the handler can interrupt the main loop between a failing call
    // and its errno check, so errno is put back before returning.
    const int savedErrno = errno;
    const char byte = 0;
    // The pipe is non-blocking, so a full pipe makes this write fail instead of hanging the
    // handler. One unread byte is enough to wake the loop.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Holds everything parsed from the command line. Only settings can change later, through stdin
// commands; the other fields stay as parsed.
struct Options {
    ScaleSettings settings;
    // Path of the symbolic link to the device; empty means no link.
    std::string linkPath;
    // Stop when stdin ends, instead of going on without commands.
    bool exitOnEof = false;
    // When above 0, each byte of a reply reaches the line when its bits
    // would have gone out at this rate, as on a real serial line.
    int baud = 0;
    // Bits of one character on the line: start, data, parity, stop.
    int characterBits = 10;
};

// "9600 8N1": the speed and the bits of one character.
void parseLine(const std::string &text, Options &options)
{
    int baud = 0;
    int dataBits = 0;
    char parity = 0;
    int stopBits = 0;
    // sscanf must fill all four fields, and each %1d reads one digit. So "9600 8N1" gives baud
    // 9600, 8 data bits, parity N and 1 stop bit, while "9600 10N1" fails because it reads '0' as
    // the parity.
    if (std::sscanf(text.c_str(), "%d %1d%c%1d", &baud, &dataBits, &parity, &stopBits) != 4
        || baud <= 0 || dataBits < 5 || dataBits > 8 || (stopBits != 1 && stopBits != 2)
        || (parity != 'N' && parity != 'E' && parity != 'O'))
        throw std::invalid_argument("línea no válida (como «9600 8N1»): " + text);
    options.baud = baud;
    // Counts a start bit, the data bits, a parity bit unless N, and the stop bits: "9600 8N1"
    // gives 1+8+0+1 = 10 and "9600 7E2" gives 1+7+1+2 = 11.
    options.characterBits = 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits;
}

void usage()
{
    std::cerr
        << "Uso: pesavanti-scale-sim [--weight KG] [--reply TEXTO] [--chunking one|all|random]\n"
           "                           [--delay MS] [--silent] [--link RUTA] [--exit-on-eof]\n"
           "                           [--baud BAUDIOS] [--line \"9600 8N1\"]\n"
           "                           [--protocol p|8217|SICS|continuo] [--script PASOS]\n"
           "                           [--unit kg|g|lb|oz] [--period MS]\n"
           "Abre un pseudoterminal, escribe en la primera línea la ruta del dispositivo que debe\n"
           "usar la estación y contesta cada petición del protocolo con el peso (con \"p\":\n"
           "\"  1.250 kg\\r\\n\"); con \"continuo\" envía una línea cada MS sin que se le pida.\n"
           "PASOS: stable, moving, over, under, zerorange, error, silent o garbage separados por\n"
           "comas; cada respuesta toma el siguiente y el último se repite.\n"
           "Órdenes por la entrada estándar, una por línea (responde \"ok\"): weight KG,\n"
           "reply TEXTO, send TEXTO (lo envía de inmediato, sin petición), silent on|off,\n"
           "chunking one|all|random, delay MS, script PASOS, unit U, error ES|ET|EL, quit;\n"
           "drain responde cuando ya envió todas las respuestas pendientes.\n"
           "En TEXTO valen \\r, \\n, \\t, \\\\ y \\xHH.\n";
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Takes the next argument as this option's value and moves i past it, so the loop never
        // reads it as an option name. A value-taking option that comes last on the command line
        // throws.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument("falta el valor de " + name);
            return argv[++i];
        };
        // Options apply left to right and a later one overwrites an earlier one: "--line "9600
        // 7E2" --baud 19200" sends at 19200 baud with 11-bit characters.
        if (name == "--weight")
            options.settings.weightKg = parseWeight(value());
        else if (name == "--reply")
            options.settings.rawReply = unescape(value());
        else if (name == "--chunking")
            options.settings.chunking = parseChunking(value());
        else if (name == "--delay")
            options.settings.delayMs = parseDelay(value());
        else if (name == "--silent")
            options.settings.silent = true;
        else if (name == "--link")
            options.linkPath = value();
        else if (name == "--exit-on-eof")
            options.exitOnEof = true;
        else if (name == "--baud") {
            // Non-numeric text makes std::stoi throw std::invalid_argument, which main reports
            // together with the usage.
            options.baud = std::stoi(value());
            if (options.baud <= 0)
                throw std::invalid_argument("los baudios deben ser mayores que 0");
        } else if (name == "--line")
            parseLine(value(), options);
        else if (name == "--protocol")
            options.settings.protocol = parseProtocol(value());
        else if (name == "--script")
            options.settings.script = parseScript(value());
        else if (name == "--unit")
            options.settings.unit = parseUnit(value());
        else if (name == "--period") {
            // parseDelay already limits the value to 0..600000. The period also rejects 0, which
            // would make a continuous scale send a line on every turn of the loop.
            options.settings.periodMs = parseDelay(value());
            if (options.settings.periodMs <= 0)
                throw std::invalid_argument("el periodo debe ser mayor que 0");
        } else
            throw std::invalid_argument("opción desconocida: " + name);
    }
    return options;
}

// A symbolic link to the device, replacing a stale link of an earlier run;
// removed at exit if it still points to our device.
class DeviceLink {
public:
    DeviceLink(const std::string &path, const std::string &target) : m_path(path), m_target(target)
    {
        // An empty path means no link; the device path is then known only from the first line of
        // stdout.
        if (m_path.empty())
            return;
        struct stat info { };
        // Uses lstat, not stat, so a link whose old device no longer exists is still found and
        // replaced. Any existing link is removed whatever it points to, but a regular file or
        // directory at the path stops the start.
        if (::lstat(m_path.c_str(), &info) == 0) {
            if (!S_ISLNK(info.st_mode))
                throw std::runtime_error(m_path + " existe y no es un enlace simbólico");
            ::unlink(m_path.c_str());
        }
        if (::symlink(m_target.c_str(), m_path.c_str()) != 0)
            throw std::runtime_error("No se puede crear el enlace " + m_path + ": "
                                     + std::strerror(errno));
    }
    ~DeviceLink()
    {
        if (m_path.empty())
            return;
        char target[4096];
        const ssize_t n = ::readlink(m_path.c_str(), target, sizeof target - 1);
        // Only a link that still points to this run's device is removed, so a later run that
        // replaced the link keeps it. A failed readlink leaves the path alone.
        if (n >= 0 && std::string(target, std::size_t(n)) == m_target)
            ::unlink(m_path.c_str());
    }
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

private:
    std::string m_path;
    std::string m_target;
};

void printLine(const std::string &line)
{
    // Flushed at once because stdout to a pipe is fully buffered; otherwise a parent waiting for
    // the device path or an "ok" would keep waiting.
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

// Writes all of data to the non-blocking master, waiting up to a second for
// room; what does not fit by then is dropped with a warning.
void writeToLine(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // A short write leaves done part-way through data, and the loop writes the rest.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Only EAGAIN waits for room. If poll times out after one second, or write fails any other
        // way, the rest of data is dropped and the loop ends.
        pollfd room {fd, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && ::poll(&room, 1, 1000) == 1)
            continue;
        std::cerr << "pesavanti-scale-sim: se descartan " << data.size() - done
                  << " bytes de la respuesta: " << std::strerror(errno) << '\n';
        return;
    }
}

// Owns the run loop. Bytes read from the master become requests; requests and the continuous timer
// become timed pieces in m_pieces; stdin lines change the settings, send bytes or ask for a drain.
class Simulator {
public:
    // The terminal is held by reference and must outlive the simulator. The generator used for
    // random chunking is seeded anew on each run.
    Simulator(const PseudoTerminal &terminal, Options options)
        : m_terminal(terminal), m_options(std::move(options)), m_random(std::random_device {}())
    {
    }

    int run();

private:
    void onRequest();
    void schedule(const std::string &reply, Clock::time_point start);
    bool onInput(); // false: stop
    bool handleLine(const std::string &line);
    void sendDuePieces();
    int msUntilNextPiece() const;

    struct Scheduled {
        Clock::time_point due;
        std::string bytes;
    };

    const PseudoTerminal &m_terminal;
    Options m_options;
    std::mt19937 m_random;
    // Pieces are kept in order of due time: schedule never starts a reply before the last queued
    // piece, so the front is always the next one to write.
    std::deque<Scheduled> m_pieces;
    // Holds stdin bytes not yet ended by a newline.
    std::string m_inputLine;
    // Holds what a SICS request line has received so far, kept across reads for isRequest.
    std::string m_requestLine;
    bool m_stdinOpen = true;
    // "drain" is acknowledged once every reply scheduled has been sent.
    bool m_drainPending = false;
    // Starts at now, so a continuous scale sends its first line on the first turn of the loop.
    Clock::time_point m_nextLine = Clock::now();
};

void Simulator::onRequest()
{
    // A silent scale ignores the request entirely: no reply is queued and the script does not
    // advance.
    if (m_options.settings.silent)
        return;
    // Replies follow one another in the order of the requests.
    Clock::time_point start = Clock::now() + std::chrono::milliseconds(m_options.settings.delayMs);
    // replyText takes the next script step here, one per request, even when that step is silent or
    // a raw reply is sent.
    schedule(replyText(m_options.settings), start);
}

void Simulator::schedule(const std::string &reply, Clock::time_point start)
{
    // A new reply never starts before the last queued piece. With a piece due at T+50 ms and a
    // reply asked for at T with no delay, the new reply starts at T+50.
    if (!m_pieces.empty())
        start = std::max(start, m_pieces.back().due);
    if (m_options.baud > 0) {
        // With a baud set, each byte becomes its own piece, due when its last bit would have gone
        // out: byte i waits (i+1)*10*1000000/9600 µs at 9600 baud with 10-bit characters. So "
        // 1.250 kg\r\n" (12 bytes) ends 12500 µs after start.
        for (std::size_t i = 0; i < reply.size(); ++i)
            m_pieces.push_back(
                {start
                     + std::chrono::microseconds((long long)(i + 1) * m_options.characterBits
                                                 * 1000000 / m_options.baud),
                 reply.substr(i, 1)});
        return;
    }
    // Without a baud, the chunking setting decides the pieces. An empty reply gives no piece under
    // one or random, and under all a single empty piece that writes nothing.
    for (const Piece &piece : splitReply(reply, m_options.settings.chunking, m_random))
        m_pieces.push_back({start + std::chrono::milliseconds(piece.offsetMs), piece.bytes});
}

bool Simulator::handleLine(const std::string &rawLine)
{
    std::string line = rawLine;
    // A trailing CR is dropped, so lines ended with CR LF read the same as lines ended with LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    try {
        // Bytes sent at once, unasked: a stray line end, the tail of a reply.
        if (line == "drain") {
            // Answers at once when nothing is queued. Otherwise run prints the "ok" after the last
            // queued piece has been written.
            if (m_pieces.empty())
                printLine("ok");
            else
                m_drainPending = true;
            return true;
        }
        if (line.rfind("send ", 0) == 0) {
            // Written at once, outside m_pieces, so these bytes can land between the pieces of a
            // reply that is still being sent.
            writeToLine(m_terminal.master(), unescape(line.substr(5)));
            printLine("ok");
            return true;
        }
        // applyCommand returns false only for "quit", whose "ok" is printed before the loop stops.
        if (!applyCommand(m_options.settings, line)) {
            printLine("ok");
            return false;
        }
        printLine("ok");
    } catch (const std::invalid_argument &error) {
        // A bad command or bad send text gets an "error: " line and the loop carries on; nothing
        // is changed or sent.
        printLine(std::string("error: ") + error.what());
    }
    return true;
}

bool Simulator::onInput()
{
    char buffer[512];
    // run calls this only when poll reports stdin ready, so the read does not wait.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // End of input or a read error closes stdin for good: run stops polling it, and with
    // --exit-on-eof the simulator stops.
    if (n <= 0) {
        m_stdinOpen = false;
        return !m_options.exitOnEof;
    }
    // Input is split on newlines only. A line cut across reads waits in m_inputLine, and text
    // after the last newline at end of input is never handled.
    m_inputLine.append(buffer, std::size_t(n));
    for (std::size_t end; (end = m_inputLine.find('\n')) != std::string::npos;) {
        const std::string line = m_inputLine.substr(0, end);
        m_inputLine.erase(0, end + 1);
        // After quit, the remaining lines of this read are not handled.
        if (!handleLine(line))
            return false;
    }
    return true;
}

void Simulator::sendDuePieces()
{
    const Clock::time_point now = Clock::now();
    // Stops at the first piece not yet due; since pieces are in due order, none behind it is due
    // either.
    while (!m_pieces.empty() && m_pieces.front().due <= now) {
        writeToLine(m_terminal.master(), m_pieces.front().bytes);
        m_pieces.pop_front();
    }
}

int Simulator::msUntilNextPiece() const
{
    // For a continuous scale, the poll timeout also covers the next line. With nothing queued it
    // waits until m_nextLine, and with the line already due it returns 0.
    if (m_options.settings.protocol == Protocol::Continuous && !m_options.settings.silent) {
        const auto untilLine
            = std::chrono::ceil<std::chrono::milliseconds>(m_nextLine - Clock::now()).count();
        if (m_pieces.empty() || untilLine < 0)
            return int(std::max<long long>(0, untilLine));
    }
    if (m_pieces.empty())
        return -1;
    const auto wait
        = std::chrono::ceil<std::chrono::milliseconds>(m_pieces.front().due - Clock::now());
    return int(std::max<long long>(0, wait.count()));
}

int Simulator::run()
{
    for (;;) {
        // poll ignores an entry with a negative descriptor, so stdin drops out once it has closed.
        pollfd fds[3] = {{signalPipe[0], POLLIN, 0},
                         {m_terminal.master(), POLLIN, 0},
                         {m_stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        // The signals are installed without SA_RESTART, so poll may fail with EINTR. The loop then
        // goes on, and the signal's byte is seen on the pipe at the next poll.
        if (::poll(fds, 3, msUntilNextPiece()) < 0 && errno != EINTR) {
            std::cerr << "pesavanti-scale-sim: " << std::strerror(errno) << '\n';
            return 1;
        }
        // Any event on the signal pipe ends the run normally, so main's destructors remove the
        // link and close the terminal.
        if (fds[0].revents)
            return 0;
        if (fds[1].revents & POLLIN) {
            char buffer[256];
            // The master is non-blocking; a failed read gives n < 0, and then no byte is looked
            // at.
            const ssize_t n = ::read(m_terminal.master(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                // Each byte is checked on its own, so "pp" in one read asks for two replies, and a
                // SICS line may arrive over several reads.
                if (isRequest(m_options.settings.protocol, buffer[i], m_requestLine))
                    onRequest();
            }
        }
        if (fds[2].revents && !onInput())
            return 0;
        // A continuous scale sends its next line when the period is over.
        if (m_options.settings.protocol == Protocol::Continuous && !m_options.settings.silent
            && Clock::now() >= m_nextLine) {
            // The next line is timed from now, not from the missed time, so a late loop does not
            // send a burst of lines to catch up.
            m_nextLine = Clock::now() + std::chrono::milliseconds(m_options.settings.periodMs);
            // schedule still places the line after any queued pieces, so lines never interleave.
            schedule(replyText(m_options.settings), Clock::now());
        }
        sendDuePieces();
        // drain's "ok" comes only once everything queued has been written, including anything
        // queued after the drain arrived.
        if (m_drainPending && m_pieces.empty()) {
            m_drainPending = false;
            printLine("ok");
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const std::invalid_argument &error) {
        std::cerr << "pesavanti-scale-sim: " << error.what() << '\n';
        usage();
        // A bad option prints the reason and the usage and exits with 2, apart from the code 1 of
        // a failure at start.
        return 2;
    }

    // Non-blocking so that the handler's write can never block.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pesavanti-scale-sim");
        return 1;
    }
    // sa_flags stays 0, so there is no SA_RESTART and a signal interrupts poll at once.
    struct sigaction action { };
    action.sa_handler = onTerminate;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a stdout whose reader has gone fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // Declared in this order so that the link is removed before the terminal it points to is
        // closed. The path is printed only after the link exists, so a reader of the first line
        // can use either.
        const PseudoTerminal terminal;
        const DeviceLink link(options.linkPath, terminal.devicePath());
        printLine(terminal.devicePath());
        // run's result becomes the exit code: 0 on a signal, on quit or at end of input with
        // --exit-on-eof, and 1 when poll fails.
        return Simulator(terminal, std::move(options)).run();
    } catch (const std::runtime_error &error) {
        // A failure opening the pseudo-terminal or creating the link ends with code 1.
        std::cerr << "pesavanti-scale-sim: " << error.what() << '\n';
        return 1;
    }
}
