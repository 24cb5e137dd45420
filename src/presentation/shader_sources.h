// The three GLSL texts of one build configuration, made from src/shaders/ by
// the build with that configuration's resolution (see shader_text.h).
#pragma once

namespace velmora {

// Index of each program's text in shaderSources.
enum ShaderIndex : int { fragmentShader = 0, postShader = 1, gatherShader = 2 };

// NUL-terminated texts, each starting with "#version 430", in the order
// fragment, post, gather.
extern const char* const shaderSources[3];

// Web build only, where the texts are GLSL ES 3.00: shaderUniformNames[k][N]
// is the uniform that text k's native source places at location N.
extern const char* const shaderUniformNames[3][3];

} // namespace velmora
