/*
 * Rewrites shader texts line by line, matching fixed spellings at the start of a line rather than
 * parsing GLSL. withResolution replaces the resolution lines, while asGlslEs swaps the version
 * line and strips the layouts that placedUniform recognises. Other lines are copied through, and
 * an empty optional means that the text lacks the form the rewrite relies on.
 */
#include "shader_text.h"

#include <sstream>

namespace velmora {
namespace {

bool startsWith(std::string_view line, std::string_view prefix) {
    const auto first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line.substr(first).starts_with(prefix);
}

// The uniform's location and name on a line `layout(location = N) uniform T name;`.
struct PlacedUniform {
    std::size_t location;
    std::string name;
    std::string withoutLayout;
};

// Matches only this exact spacing, after any indentation; a line written otherwise yields nothing,
// and asGlslEs then copies it with its layout still in place.
std::optional<PlacedUniform> placedUniform(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    line.remove_prefix(first);
    constexpr std::string_view prefix = "layout(location = ";
    if (!line.starts_with(prefix))
        return std::nullopt;
    const auto close = line.find(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    const auto declaration = line.substr(close + 1);
    const auto uniform = declaration.find_first_not_of(" \t");
    // Other declarations with a location, such as `layout(location = 0) out vec4 c;`, are not
    // uniforms and keep their layout, which ES 3.00 accepts on fragment outputs.
    if (uniform == std::string_view::npos || !declaration.substr(uniform).starts_with("uniform "))
        return std::nullopt;
    std::size_t location = 0;
    for (const char digit : line.substr(prefix.size(), close - prefix.size())) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        location = location * 10 + static_cast<std::size_t>(digit - '0');
    }
    const auto semicolon = declaration.find(';');
    if (semicolon == std::string_view::npos)
        return std::nullopt;
    // The name is the last word before the semicolon, blanks skipped: ` uniform float time ;`
    // gives nameEnd at the `e` and nameStart at the blank before `time`.
    const auto nameEnd = declaration.find_last_not_of(" \t", semicolon - 1);
    const auto nameStart = declaration.find_last_of(" \t", nameEnd);
    return PlacedUniform{location, std::string(declaration.substr(nameStart + 1, nameEnd - nameStart)),
                         std::string(declaration.substr(uniform))};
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
            // The added `.0` makes the divisor a float literal: width 1920 gives `0.5 / 1920.0`.
            out += "const float PIXELR = 0.5 / " + std::to_string(width) + ".0;";
        } else {
            out += line;
        }
        // A last line without a newline ends here and gains none. Going on would loop for ever,
        // since npos + 1 wraps to 0 and removes nothing.
        if (end == std::string_view::npos)
            break;
        out += '\n';
        source.remove_prefix(end + 1);
    }
    if (!sawResolution)
        return std::nullopt;
    return out;
}

std::optional<EsShaderText> asGlslEs(std::string_view source) {
    EsShaderText es;
    bool first = true;
    while (!source.empty()) {
        const auto end = source.find('\n');
        auto line = source.substr(0, end);
        // Without this a file with CRLF line ends would fail the exact comparison with the version
        // line.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (first) {
            if (line != "#version 430")
                return std::nullopt;
            // The precision lines add two; #line numbers the next line as the
            // source's second.
            es.text += "#version 300 es\nprecision highp float;\nprecision highp int;\n#line 2";
            first = false;
        } else if (const auto uniform = placedUniform(line)) {
            // Growing the list leaves empty names in the gaps: locations 0 and 2 alone give three
            // entries with entry 1 empty, which the check after the loop refuses. A name already
            // present means a location given twice.
            if (uniform->location >= es.uniformNames.size())
                es.uniformNames.resize(uniform->location + 1);
            if (!es.uniformNames[uniform->location].empty())
                return std::nullopt;
            es.uniformNames[uniform->location] = uniform->name;
            es.text += uniform->withoutLayout;
        } else {
            es.text += line;
        }
        if (end == std::string_view::npos)
            break;
        es.text += '\n';
        source.remove_prefix(end + 1);
    }
    // Still set only when the source was empty, so that no version line was seen.
    if (first)
        return std::nullopt;
    for (const auto& name : es.uniformNames)
        if (name.empty())
            return std::nullopt;
    return es;
}

} // namespace velmora
