// The three render targets and the three programs the passes draw with.
//
// Render target k (k = 0, 1, 2) is texture k, 8 bits per RGBA channel at the
// presentation's resolution, clamp-to-edge, trilinear minification, with a
// mipmap chain built once, attached as colour 0 to framebuffer k. Targets 0
// and 1 are the scene targets, written in turn; target 2 is the gather target.
// Nothing here is ever released: the presentation keeps them to the end.
#pragma once

#include "platform/gl.h"

namespace velmora {

constexpr int sceneTarget0 = 0;
constexpr int sceneTarget1 = 1;
constexpr int gatherTarget = 2;

struct RenderTargets {
    GLuint texture[3] = {};
    GLuint framebuffer[3] = {};
    GLenum textureUnit[3] = {}; // GL_TEXTURE0 + k
    // Where the post pass draws the picture: 0, the window's back buffer,
    // or a target of its own that is then scaled onto the window
    // (letterbox.h).
    GLuint picture = 0;
};

// Leaves texture 2 bound on unit 0 and framebuffer 2 bound, as the frame loop
// expects to find them.
RenderTargets createRenderTargets(int width, int height);

// Clears the three targets to zero, binds texture k on unit k (where a frame
// leaves them) and binds framebuffer 2 again. The presentation never does
// this (a new target holds whatever the driver gives); offline renderers do,
// so that their output repeats on every run and driver. The binding matters
// where a context holds more than one set of targets: the scene pass reads
// the gather target through unit 2 as the previous frame left it, so without
// it a set's first frame after a clear would read another set's gather image.
void clearRenderTargets(const RenderTargets& targets);

// Binds texture k on unit k, as the targets' own last frame left them: for
// offline renderers that draw frames of several sets of targets in turn.
void bindRenderTargets(const RenderTargets& targets);

// Where a program's three uniforms are. The native texts place them at
// locations 0, 1 and 2; WebGL2 cannot place uniforms, so the web build finds
// them by name.
struct PassUniforms {
    GLint time = 0;
    GLint firstSampler = 1;
    GLint secondSampler = 2;
};

struct Programs {
    GLuint fragment = 0;
    GLuint post = 0;
    GLuint gather = 0;
    PassUniforms fragmentUniforms;
    PassUniforms postUniforms;
    PassUniforms gatherUniforms;
};

// One separable fragment-only program per text, in the order of the texts:
// fragment, post, gather (separable_programs.cpp; the web build links its
// programs itself).
Programs createPrograms(const char* const sources[3]);

} // namespace velmora
