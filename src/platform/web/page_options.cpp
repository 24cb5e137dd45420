/*
 * Turns the page's query string into options, or into one line saying why a value is refused.
 * parsePageOptions cuts the string into name and value pairs from left to right and hands each
 * known value to side or seconds, which return nothing for text they do not accept. The first
 * refusal ends the parse, so the caller gets either complete options or a message.
 */
#include "page_options.h"

#include <charconv>
#include <cmath>

namespace velmora::web {
namespace {

// A picture side the render targets can have on any WebGL2 implementation.
constexpr int largestSide = 4096;

std::optional<int> side(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "320px" converts to 320 but
    // leaves end short of the text and is refused; "-5" converts whole and fails the range.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1 || value > largestSide)
        return std::nullopt;
    return value;
}

std::optional<double> seconds(std::string_view text) {
    // A time is digits with at most one decimal point; no sign, no exponent.
    bool point = false;
    bool digit = false;
    for (const char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else
            return std::nullopt;
    }
    // Refuses "" and ".", on which stod would throw; "5." and ".5" pass.
    if (!digit)
        return std::nullopt;
    return std::stod(std::string(text));
}

} // namespace

std::variant<PageOptions, std::string> parsePageOptions(std::string_view query) {
    if (query.starts_with('?'))
        query.remove_prefix(1);
    PageOptions options;
    while (!query.empty()) {
        const auto end = query.find('&');
        const auto pair = query.substr(0, end);
        // "size=320x180&still=70" is cut at 12, which leaves "still=70"; without a '&' the pair is
        // all that was left and the loop ends.
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        const auto equals = pair.find('=');
        const auto name = pair.substr(0, equals);
        // A bare name has an empty value, so "t" alone is refused.
        const auto value = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        if (name == "size") {
            const auto x = value.find('x');
            const auto width = x == std::string_view::npos ? std::nullopt : side(value.substr(0, x));
            const auto height = x == std::string_view::npos ? std::nullopt : side(value.substr(x + 1));
            if (!width || !height)
                return "size=" + std::string(value) + " is not a picture size WxH with sides from 1 to " +
                       std::to_string(largestSide);
            options.width = *width;
            options.height = *height;
        } else if (name == "t" || name == "still") {
            const auto time = seconds(value);
            if (!time)
                return std::string(name) + "=" + std::string(value) + " is not a time in seconds";
            if (name == "t")
                options.start = *time;
            else
                options.still = *time;
        }
    }
    return options;
}

} // namespace velmora::web
