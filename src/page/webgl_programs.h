// The three programs on WebGL2, which has no separable programs: each GLSL
// ES fragment text is linked with one vertex shader that makes the corners
// of a viewport-filling strip, and its uniforms are found by name.
#pragma once

#include "render_targets.h"

#include <string>
#include <variant>

namespace velmora::page {

// texts and uniformNames in the order of shaderSources (fragment, post,
// gather); uniformNames[k][N] is the uniform the native text of k places at
// location N. The programs, or one message naming the program that did not
// compile or link and the compiler's log.
std::variant<Programs, std::string> linkPrograms(const std::string (&texts)[3],
                                                 const char* const (&uniformNames)[3][3]);

} // namespace velmora::page
