// Real OpenGL for tests: a hidden window with the presentation's context
// (OpenGL 4.3 compatibility profile on whatever driver there is, llvmpipe
// here), and small helpers to build programs, fill textures, draw a
// full-screen rectangle and read the pixels back.
//
// Needs a display (the test run starts Xvfb). Every helper fails the current
// test with the driver's log instead of returning a broken object.
#pragma once

#include "offscreen.h"
#include "platform/gl.h"

#include <string>
#include <vector>

namespace velmora::test {

// Makes the shared invisible context current (openOffscreenContext, as the
// capture program and the benchmark make it); its default framebuffer is
// width x height on first use (later calls keep it).
void useGlContext(int width = 64, int height = 64);

// The three passes at width x height on the current context, through the
// set-up the capture program uses, from the shader files on disk; with
// `fragment`, that text replaces the scene program's file. Fails the test
// when a program does not build.
OffscreenPasses offscreenPasses(int width, int height, const std::string& fragment = {});

// The text of src/shaders/<name> as it is on disk.
std::string shaderFile(const std::string& name);

// The text of src/shaders/<name> rewritten for width x height, as the build
// embeds it.
std::string shaderText(const std::string& name, int width, int height);

// A separable fragment-only program, as the presentation makes them; fails
// the test with the compile or link log when it does not build.
GLuint buildProgram(const std::string& text);

// A width x height texture holding `rgba` (4 floats per texel, rows from the
// bottom), in `internalFormat` (GL_RGBA8 like the render targets, or
// GL_RGBA32F), clamp-to-edge and linear filtering, with a mipmap chain.
GLuint makeTexture(int width, int height, const std::vector<float>& rgba, GLenum internalFormat = GL_RGBA8);

// A texture-backed framebuffer to draw into.
struct Target {
    GLuint texture = 0;
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
    // The pixels as floats, 4 per texel, rows from the bottom.
    std::vector<float> read() const;
};
Target makeTarget(int width, int height, GLenum internalFormat = GL_RGBA32F);

// Draws `program` over the whole of `target` with m = timeMs and the two
// samplers (locations 1 and 2) reading `first` and `second` on texture units
// 1 and 2. Unused samplers may be 0.
void drawFullScreen(GLuint program, const Target& target, int timeMs, GLuint first = 0, GLuint second = 0);

// The RGBA value at (x, y) of pixels returned by Target::read.
struct Rgba {
    float r, g, b, a;
};
Rgba pixelAt(const std::vector<float>& pixels, int width, int x, int y);

} // namespace velmora::test
