// Turns a shader source file into the text one build configuration embeds.
//
// Each shader file states the resolution it was written for on lines of the
// form `const vec2 R = vec2(1280, 720);` and, in the scene program,
// `const float PIXELR = 0.5 / 1280.0;`. The files compile as they stand (the
// editor reloads them from disk); a build for another W x H rewrites exactly
// those lines and nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The source with its resolution lines set to width x height, or nothing when
// the source has no `const vec2 R = ...;` line to rewrite.
std::optional<std::string> withResolution(std::string_view source, int width, int height);

// A shader text for WebGL2: GLSL ES 3.00, and the names of the uniforms the
// native text placed by `layout(location = N)`, which ES 3.00 cannot do for
// uniforms, so that the web build finds them by name.
struct EsShaderText {
    std::string text;
    // uniformNames[N] is the uniform the native text put at location N.
    std::vector<std::string> uniformNames;
};

// The GLSL 4.30 source (first line `#version 430`) as GLSL ES 3.00: that line
// becomes `#version 300 es` and highp precision for floats and integers,
// followed by `#line 2` so that compile logs name the source file's lines;
// each `layout(location = N) uniform T name;` loses its layout. Nothing else
// changes: the source must already be valid in both languages. Nothing when
// the first line is not `#version 430`, or a location is given twice or
// skipped.
std::optional<EsShaderText> asGlslEs(std::string_view source);

} // namespace velmora
