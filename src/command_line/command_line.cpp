#include "command_line.h"

#include <algorithm>
#include <charconv>

namespace velmora {
namespace {

std::optional<int> side(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > maxPictureSide)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<PictureSize> parsePictureSize(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    const auto width = side(text.substr(0, x));
    const auto height = side(text.substr(x + 1));
    if (!width || !height)
        return std::nullopt;
    return PictureSize{*width, *height};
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
