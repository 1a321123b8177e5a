#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace scalesim {

// How a reply is cut into the pieces written to the line.
enum class Chunking { One, All, Random };

struct ScaleSettings {
    double weightKg = 1.25;
    // When set, sent as it is instead of the weight reply.
    std::optional<std::string> rawReply;
    bool silent = false;
    Chunking chunking = Chunking::All;
    int delayMs = 0;
};

// One piece of a reply and when to write it, counted from the start of the
// reply (ms).
struct Piece {
    int offsetMs = 0;
    std::string bytes;
};

// The reply to one request: the raw reply, or the weight right-aligned in
// seven characters with three decimals, a blank, "kg", CR LF
// ("  1.250 kg\r\n"), so that the first eight characters read as the weight.
std::string replyText(const ScaleSettings &settings);

// The reply cut into pieces by the chunking of the settings.
std::vector<Piece> splitReply(const std::string &reply, Chunking chunking, std::mt19937 &random);

// "\r", "\n", "\t", "\\" and "\xHH" in a reply given as text.
std::string unescape(const std::string &text);

Chunking parseChunking(const std::string &text);
double parseWeight(const std::string &text);
int parseDelay(const std::string &text);

// Applies one runtime command ("weight 0.750", "reply TEXT", "silent on",
// "chunking one", "delay 200"); "quit" returns false. Throws
// std::invalid_argument with a message for a bad command.
bool applyCommand(ScaleSettings &settings, const std::string &line);

} // namespace scalesim
