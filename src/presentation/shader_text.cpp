#include "shader_text.h"

#include <sstream>

namespace velmora {
namespace {

bool startsWith(std::string_view line, std::string_view prefix) {
    const auto first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line.substr(first).starts_with(prefix);
}

} // namespace

std::optional<std::string> withResolution(std::string_view source, int width, int height) {
    std::string out;
    out.reserve(source.size() + 64);
    bool sawResolution = false;
    while (!source.empty()) {
        const auto end = source.find('\n');
        const auto line = source.substr(0, end);
        if (startsWith(line, "const vec2 R ")) {
            out += "const vec2 R = vec2(" + std::to_string(width) + ", " + std::to_string(height) + ");";
            sawResolution = true;
        } else if (startsWith(line, "const float PIXELR ")) {
            out += "const float PIXELR = 0.5 / " + std::to_string(width) + ".0;";
        } else {
            out += line;
        }
        if (end == std::string_view::npos)
            break;
        out += '\n';
        source.remove_prefix(end + 1);
    }
    if (!sawResolution)
        return std::nullopt;
    return out;
}

} // namespace velmora
