/*
 * Turns the scale's settings into the bytes of one reply, and parses the text of options and
 * runtime commands. replyText takes the next script step, advancing scriptPosition, then returns
 * the raw reply if one is set or else the protocol's frame. isRequest decides from single bytes
 * when a reply is asked for, and splitReply cuts a reply into timed pieces. The parse functions
 * and applyCommand reject bad text with std::invalid_argument before changing anything, so a
 * caller can report the message and keep the old settings.
 */
#include "scalesettings.h"

#include <algorithm>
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

// Gives the value of one hex digit, or -1 so that unescape can reject a character that is not hex.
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

namespace {

// Converts kilograms into the settings' unit: with 1.25 kg, g gives 1250 and lb about 2.756. Any
// other unit keeps the kilogram number as it is.
double inUnit(double kg, const std::string &unit)
{
    if (unit == "g")
        return kg * 1000;
    if (unit == "lb")
        return kg / 0.45359237;
    return kg;
}

std::string format(const char *pattern, double value)
{
    char text[64];
    // snprintf cuts the text at 63 characters and always ends it with a NUL.
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// 8217: the status byte of a reply without weight (bits 5 and 6 always set).
std::string status8217(unsigned char bits)
{
    // The bits go into the status byte alongside bits 5 and 6: a moving step gives 0x60|0x01 =
    // 0x61.
    return std::string("\x02?") + char(0x60 | bits) + "\r";
}

std::string frame8217(Step step, double kg)
{
    switch (step) {
    case Step::Moving:
        return status8217(0x01);
    case Step::Over:
        return status8217(0x02);
    case Step::Under:
        return status8217(0x04);
    case Step::ZeroRange:
        return status8217(0x08);
    case Step::Error:
        return status8217(0x00);
    case Step::Garbage:
        return "\x02\x7f#!\r";
    default:
        // A stable step uses "%06.3f", which pads with zeros to six characters: 1.25 kg gives
        // "01.250".
        return "\x02" + format("%06.3f", kg) + "\r";
    }
}

std::string frameSics(Step step, double kg, const std::string &unit, const std::string &error)
{
    // Grams get one decimal and the other units three, right-aligned in ten characters: 1.25 kg
    // gives "     1.250" in kg and "    1250.0" in g.
    const int decimals = unit == "g" ? 1 : 3;
    const std::string figure = format(decimals == 1 ? "%10.1f" : "%10.3f", inUnit(kg, unit));
    switch (step) {
    case Step::Moving:
        return "S D " + figure + " " + unit + "\r\n";
    case Step::Over:
        return "S +\r\n";
    case Step::Under:
        return "S -\r\n";
    case Step::ZeroRange:
    case Step::Error:
        // Both steps send the code set by the "error" command, which is ES until that command
        // changes it.
        return error + "\r\n";
    case Step::Garbage:
        return "#?% 1,2\r\n";
    default:
        return "S S " + figure + " " + unit + "\r\n";
    }
}

std::string frameContinuous(Step step, double kg, const std::string &unit)
{
    // "%+09.3f" always shows the sign and pads with zeros to nine characters: 1.25 kg gives
    // "+0001.250", so a stable line is "ST,GS,+0001.250kg\r\n".
    const std::string figure = format("%+09.3f", inUnit(kg, unit)) + unit + "\r\n";
    switch (step) {
    case Step::Moving:
        return "US,GS," + figure;
    case Step::Over:
        return "OL,GS,+9999.999" + unit + "\r\n";
    case Step::Garbage:
        return "##,GS,??\r\n";
    case Step::Under:
    case Step::ZeroRange:
    case Step::Error:
        return "OL,GS,-9999.999" + unit + "\r\n";
    default:
        return "ST,GS," + figure;
    }
}

} // namespace

std::string replyText(ScaleSettings &settings)
{
    Step step = Step::Stable;
    if (!settings.script.empty()) {
        // Once the script runs out, the last step repeats: with moving,stable the replies are
        // moving, stable, stable and so on. scriptPosition keeps counting past the end.
        step = settings.script[std::min(settings.scriptPosition, settings.script.size() - 1)];
        ++settings.scriptPosition;
    }
    // A silent step returns an empty reply even when a raw reply is set. For every other step,
    // garbage included, a raw reply replaces the frame.
    if (step == Step::Silent)
        return {};
    if (settings.rawReply)
        return *settings.rawReply;
    switch (settings.protocol) {
    case Protocol::Toledo8217:
        return frame8217(step, settings.weightKg);
    case Protocol::Sics:
        return frameSics(step, settings.weightKg, settings.unit, settings.errorCode);
    case Protocol::Continuous:
        return frameContinuous(step, settings.weightKg, settings.unit);
    case Protocol::Standard:
        break;
    }
    if (step == Step::Garbage)
        return "\x02@@ kg\r\n";
    // "%7.3f" right-aligns the weight in seven characters: 1.25 gives "  1.250 kg\r\n".
    return format("%7.3f kg\r\n", settings.weightKg);
}

bool isRequest(Protocol protocol, char byte, std::string &line)
{
    switch (protocol) {
    case Protocol::Standard:
        return byte == 'p';
    case Protocol::Toledo8217:
        return byte == 'W';
    case Protocol::Continuous:
        return false;
    case Protocol::Sics:
        break;
    }
    // SICS requests are whole lines: bytes other than CR gather until LF, so "S\r\n" and "SI\n"
    // both ask for a reply. The stored line stops growing at 64 bytes and is cleared at every LF,
    // whether it matched or not.
    if (byte != '\n') {
        if (byte != '\r' && line.size() < 64)
            line += byte;
        return false;
    }
    const bool request = line == "S" || line == "SI";
    line.clear();
    return request;
}

Protocol parseProtocol(const std::string &text)
{
    if (text == "p")
        return Protocol::Standard;
    if (text == "8217")
        return Protocol::Toledo8217;
    if (text == "SICS" || text == "sics")
        return Protocol::Sics;
    if (text == "continuo")
        return Protocol::Continuous;
    throw std::invalid_argument("protocolo desconocido (p, 8217, SICS o continuo): " + text);
}

std::vector<Step> parseScript(const std::string &text)
{
    std::vector<Step> steps;
    std::size_t start = 0;
    // The loop runs once more after the last comma, so an empty text or an empty item, as in
    // "moving," or "moving,,stable", throws. A parsed script is therefore never empty.
    while (start <= text.size()) {
        // After the last comma, find returns npos, and min turns that into the end of the text.
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string name = text.substr(start, end - start);
        if (name == "stable")
            steps.push_back(Step::Stable);
        else if (name == "moving")
            steps.push_back(Step::Moving);
        else if (name == "over")
            steps.push_back(Step::Over);
        else if (name == "under")
            steps.push_back(Step::Under);
        else if (name == "zerorange")
            steps.push_back(Step::ZeroRange);
        else if (name == "error")
            steps.push_back(Step::Error);
        else if (name == "silent")
            steps.push_back(Step::Silent);
        else if (name == "garbage")
            steps.push_back(Step::Garbage);
        else
            throw std::invalid_argument("paso desconocido (stable, moving, over, under, zerorange, "
                                        "error, silent o garbage): " + name);
        start = end + 1;
    }
    return steps;
}

std::string parseUnit(const std::string &text)
{
    if (text == "kg" || text == "g" || text == "lb" || text == "oz")
        return text; // "oz" lets a test send a unit the station does not know
    throw std::invalid_argument("unidad desconocida (kg, g, lb u oz): " + text);
}

std::vector<Piece> splitReply(const std::string &reply, Chunking chunking, std::mt19937 &random)
{
    std::vector<Piece> pieces;
    switch (chunking) {
    case Chunking::All:
        // All: the whole reply as one piece at offset 0.
        pieces.push_back({0, reply});
        break;
    case Chunking::One:
        for (std::size_t i = 0; i < reply.size(); ++i)
            pieces.push_back({int(i) * oneBytePauseMs, reply.substr(i, 1)});
        break;
    case Chunking::Random: {
        // Random: pieces of 1 to 4 bytes, with the last one cut to what is left. The first piece
        // is at offset 0 and each later one comes 0 to 15 ms after the one before.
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
        // A backslash that is the last character is kept as it is: "abc\" stays "abc\".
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
            // Needs two hex digits of either case after x: "\x1f" and "\x1F" both give byte 31,
            // while "\x1" at the end or "\xg0" throws.
            if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
                result += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                i += 2;
                break;
            }
            throw std::invalid_argument("secuencia \\x incompleta en la respuesta: " + text);
        default:
            // Any other character after a backslash throws, so "\a" is rejected instead of passed
            // through.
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
    // Rejects empty text, trailing characters ("1.2kg"), values out of range ("1e999") and nan or
    // inf. Negative weights pass.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw std::invalid_argument("peso no válido: " + text);
    return value;
}

int parseDelay(const std::string &text)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Accepts only whole milliseconds from 0 to 600000: "250" passes, while "-1", "2.5" and ""
    // throw.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < 0 || value > maxDelayMs)
        throw std::invalid_argument("retardo no válido (0 a 600000 ms): " + text);
    return int(value);
}

bool applyCommand(ScaleSettings &settings, const std::string &line)
{
    // The command is the text before the first blank. With no blank, the whole line is the command
    // and the argument is empty, so a bare "reply" sets an empty raw reply.
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    // The argument is the rest of the line after one blank: a reply may
    // begin with blanks of its own.
    const std::string argument
        = space == std::string::npos ? std::string() : line.substr(space + 1);

    // Only a bare "quit" stops; "quit now" falls through to the unknown-command error.
    if (command == "quit" && argument.empty())
        return false;
    if (command == "weight") {
        settings.weightKg = parseWeight(argument);
        // A new weight drops any raw reply, so the next reply shows the weight again.
        settings.rawReply.reset();
    } else if (command == "reply") {
        settings.rawReply = unescape(argument);
    } else if (command == "silent" && (argument == "on" || argument == "off")) {
        settings.silent = argument == "on";
    } else if (command == "chunking") {
        settings.chunking = parseChunking(argument);
    } else if (command == "delay") {
        settings.delayMs = parseDelay(argument);
    } else if (command == "script") {
        settings.script = parseScript(argument);
        // A new script starts again from its first step.
        settings.scriptPosition = 0;
    } else if (command == "unit") {
        settings.unit = parseUnit(argument);
    } else if (command == "error" && (argument == "ES" || argument == "ET" || argument == "EL")) {
        settings.errorCode = argument;
    } else {
        throw std::invalid_argument("orden desconocida: " + line);
    }
    return true;
}

} // namespace scalesim
