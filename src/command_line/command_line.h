// What the editor, capture and benchmark command lines share: whole numbers,
// times in seconds, ranges, the picture size, the help request and the usage
// error, and how a program answers them.
#pragma once

#include "platform/process.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

struct HelpRequest {};
struct UsageError {
    std::string message;
};

// A decimal number of digits only, no sign, within [low, high].
std::optional<std::int64_t> parseWhole(std::string_view text, std::int64_t low, std::int64_t high);

// Times given by the user are counts of microseconds, so that no step goes
// through binary fractions (in double, 1.001 s x 1000 truncates to 1000).
using Microseconds = std::int64_t;

// A day: keeps every product in a program's frame arithmetic far inside 64
// bits and every timeMs inside an int.
constexpr Microseconds maxTime = 86'400'000'000;

// Seconds as digits with at most six decimals ("12", "12.5"), up to maxTime.
std::optional<Microseconds> parseSeconds(std::string_view text);

// "FROM:TO" with each side read by `side`; nothing without the colon or when
// a side is refused. Whether FROM comes before TO is the caller's to say.
template <typename Side>
auto parseRange(std::string_view text, Side side) {
    using Value = typename std::invoke_result_t<Side, std::string_view>::value_type;
    std::optional<std::pair<Value, Value>> range;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return range;
    const auto from = side(text.substr(0, colon));
    const auto to = side(text.substr(colon + 1));
    if (from && to)
        range.emplace(*from, *to);
    return range;
}

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Beyond this side a typo is likelier than intent.
constexpr int maxPictureSide = 8192;

// "WIDTHxHEIGHT" in digits, each side from 1 to maxPictureSide.
std::optional<PictureSize> parsePictureSize(std::string_view text);

// The error for a --size value that parsePictureSize refuses.
UsageError badPictureSize(std::string_view text);

// "<program>: <message>" and a pointer to --help on stderr; exit status 2.
[[noreturn]] void usageError(std::string_view program, std::string_view message);

// The options, or the program ends: with the usage text on stdout and status
// 0 on --help, with usageError on an error.
template <typename Options>
const Options& optionsOrExit(const std::variant<Options, HelpRequest, UsageError>& parsed, std::string_view program,
                             const std::string& usage) {
    if (std::holds_alternative<HelpRequest>(parsed)) {
        std::fputs(usage.c_str(), stdout);
        platform::exitProcess(0);
    }
    if (const auto* error = std::get_if<UsageError>(&parsed))
        usageError(program, error->message);
    return std::get<Options>(parsed);
}

} // namespace velmora
