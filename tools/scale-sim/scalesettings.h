#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace scalesim {

// How a reply is cut into the pieces written to the line.
enum class Chunking { One, All, Random };

// The protocol the simulated scale speaks.
enum class Protocol { Standard, Toledo8217, Sics, Continuous };

// What the scale says at one reply (or one line of a continuous stream).
enum class Step { Stable, Moving, Over, Under, ZeroRange, Error, Silent, Garbage };

struct ScaleSettings {
    double weightKg = 1.25;
    // When set, sent as it is instead of the weight reply.
    std::optional<std::string> rawReply;
    bool silent = false;
    Chunking chunking = Chunking::All;
    int delayMs = 0;
    Protocol protocol = Protocol::Standard;
    // Consumed one step per reply; the last step repeats. Empty: stable.
    std::vector<Step> script;
    std::size_t scriptPosition = 0;
    std::string unit = "kg"; // kg, g or lb (SICS and continuous lines)
    std::string errorCode = "ES"; // the SICS error of an Error step
    int periodMs = 100; // between lines of a continuous stream
};

// One piece of a reply and when to write it, counted from the start of the
// reply (ms).
struct Piece {
    int offsetMs = 0;
    std::string bytes;
};

// The reply to one request (or the next line of a continuous stream), taking
// the next step of the script: the raw reply, or the protocol's frame. The
// station's own exchange gets the weight right-aligned in seven characters
// with three decimals, a blank, "kg", CR LF ("  1.250 kg\r\n"), so that the
// first eight characters read as the weight. Empty: say nothing.
std::string replyText(ScaleSettings &settings);

// True when the bytes received complete a request of the protocol; `line`
// keeps what a line-based request has received so far.
bool isRequest(Protocol protocol, char byte, std::string &line);

Protocol parseProtocol(const std::string &text);
std::vector<Step> parseScript(const std::string &text);
std::string parseUnit(const std::string &text);

// The reply cut into pieces by the chunking of the settings.
std::vector<Piece> splitReply(const std::string &reply, Chunking chunking, std::mt19937 &random);

// "\r", "\n", "\t", "\\" and "\xHH" in a reply given as text.
std::string unescape(const std::string &text);

Chunking parseChunking(const std::string &text);
double parseWeight(const std::string &text);
int parseDelay(const std::string &text);

// Applies one runtime command ("weight 0.750", "reply TEXT", "silent on",
// "chunking one", "delay 200", "script moving,moving,stable", "unit g",
// "error ET"); "quit" returns false. Throws
// std::invalid_argument with a message for a bad command.
bool applyCommand(ScaleSettings &settings, const std::string &line);

} // namespace scalesim
