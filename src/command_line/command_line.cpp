/*
 * Reads numbers, times and picture sizes from argument text and ends the program on a usage error.
 * parseWhole is the strict digit reader; parseSeconds and parsePictureSize cut their text at a
 * separator and pass it each piece, so whatever it refuses they refuse too.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>

namespace velmora {

std::optional<std::int64_t> parseWhole(std::string_view text, std::int64_t low, std::int64_t high) {
    // from_chars alone would take a leading minus, and all_of holds for empty text, hence both
    // tests.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<Microseconds> parseSeconds(std::string_view text) {
    const auto point = text.find('.');
    const auto whole = parseWhole(text.substr(0, point), 0, maxTime / 1'000'000);
    if (!whole)
        return std::nullopt;
    Microseconds time = *whole * 1'000'000;
    if (point != std::string_view::npos) {
        const auto decimals = text.substr(point + 1);
        const auto fraction = parseWhole(decimals, 0, 999'999);
        // The range check does not limit the length: 0000001 reads as 1, so the digits are counted
        // too.
        if (!fraction || decimals.size() > 6)
            return std::nullopt;
        // For 12.5 the fraction is 5 and five turns make the scale 100000, giving 12500000.
        Microseconds scale = 1;
        for (std::size_t d = decimals.size(); d < 6; ++d)
            scale *= 10;
        time += *fraction * scale;
    }
    // 86400.5 passes the whole-seconds limit, so the sum is checked again.
    if (time > maxTime)
        return std::nullopt;
    return time;
}

std::optional<PictureSize> parsePictureSize(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    const auto width = parseWhole(text.substr(0, x), 1, maxPictureSide);
    const auto height = parseWhole(text.substr(x + 1), 1, maxPictureSide);
    if (!width || !height)
        return std::nullopt;
    return PictureSize{static_cast<int>(*width), static_cast<int>(*height)};
}

UsageError badPictureSize(std::string_view text) {
    return {"--size: '" + std::string(text) + "' is not WIDTHxHEIGHT with each side from 1 to " +
            std::to_string(maxPictureSide) + " (like 1280x720)"};
}

void usageError(std::string_view program, std::string_view message) {
    const std::string name(program);
    std::fprintf(stderr, "%s: %.*s\nTry '%s --help'.\n", name.c_str(), static_cast<int>(message.size()),
                 message.data(), name.c_str());
    platform::exitProcess(2);
}

} // namespace velmora
