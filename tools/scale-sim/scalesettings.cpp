#include "scalesettings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace scalesim {

namespace {

// Pause between single bytes (ms): long enough for each byte to arrive on
// its own, short enough to keep a reply well under a second.
constexpr int oneBytePauseMs = 10;
constexpr int maxDelayMs = 600000;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string replyText(const ScaleSettings &settings)
{
    if (settings.rawReply)
        return *settings.rawReply;
    char text[64];
    std::snprintf(text, sizeof text, "%7.3f kg\r\n", settings.weightKg);
    return text;
}

std::vector<Piece> splitReply(const std::string &reply, Chunking chunking, std::mt19937 &random)
{
    std::vector<Piece> pieces;
    switch (chunking) {
    case Chunking::All:
        pieces.push_back({0, reply});
        break;
    case Chunking::One:
        for (std::size_t i = 0; i < reply.size(); ++i)
            pieces.push_back({int(i) * oneBytePauseMs, reply.substr(i, 1)});
        break;
    case Chunking::Random: {
        std::uniform_int_distribution<std::size_t> length(1, 4);
        std::uniform_int_distribution<int> pause(0, 15);
        int offset = 0;
        for (std::size_t i = 0; i < reply.size();) {
            const std::size_t n = std::min(length(random), reply.size() - i);
            pieces.push_back({offset, reply.substr(i, n)});
            i += n;
            offset += pause(random);
        }
        break;
    }
    }
    return pieces;
}

std::string unescape(const std::string &text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'r':
            result += '\r';
            break;
        case 'n':
            result += '\n';
            break;
        case 't':
            result += '\t';
            break;
        case '\\':
            result += '\\';
            break;
        case 'x':
            if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
                result += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                i += 2;
                break;
            }
            throw std::invalid_argument("secuencia \\x incompleta en la respuesta: " + text);
        default:
            throw std::invalid_argument(std::string("secuencia desconocida \\") + c
                                        + " en la respuesta: " + text);
        }
    }
    return result;
}

Chunking parseChunking(const std::string &text)
{
    if (text == "one")
        return Chunking::One;
    if (text == "all")
        return Chunking::All;
    if (text == "random")
        return Chunking::Random;
    throw std::invalid_argument("troceado desconocido (one, all o random): " + text);
}

double parseWeight(const std::string &text)
{
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw std::invalid_argument("peso no válido: " + text);
    return value;
}

int parseDelay(const std::string &text)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < 0 || value > maxDelayMs)
        throw std::invalid_argument("retardo no válido (0 a 600000 ms): " + text);
    return int(value);
}

bool applyCommand(ScaleSettings &settings, const std::string &line)
{
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    // The argument is the rest of the line after one blank: a reply may
    // begin with blanks of its own.
    const std::string argument
        = space == std::string::npos ? std::string() : line.substr(space + 1);

    if (command == "quit" && argument.empty())
        return false;
    if (command == "weight") {
        settings.weightKg = parseWeight(argument);
        settings.rawReply.reset();
    } else if (command == "reply") {
        settings.rawReply = unescape(argument);
    } else if (command == "silent" && (argument == "on" || argument == "off")) {
        settings.silent = argument == "on";
    } else if (command == "chunking") {
        settings.chunking = parseChunking(argument);
    } else if (command == "delay") {
        settings.delayMs = parseDelay(argument);
    } else {
        throw std::invalid_argument("orden desconocida: " + line);
    }
    return true;
}

} // namespace scalesim
