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

namespace velmora {

// The source with its resolution lines set to width x height, or nothing when
// the source has no `const vec2 R = ...;` line to rewrite.
std::optional<std::string> withResolution(std::string_view source, int width, int height);

} // namespace velmora
