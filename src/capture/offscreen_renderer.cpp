#include "offscreen_renderer.h"

#include "frame_loop.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shader_sources.h"
#include "shader_text.h"

#include <algorithm>
#include <string>

namespace velmora::capture {
namespace {

void checkLinked(GLuint program, const char* name) {
    GLint linked = GL_FALSE;
    GLPROC(glGetProgramiv)(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return;
    GLint length = 0;
    GLPROC(glGetProgramiv)(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLPROC(glGetProgramInfoLog)(program, length, nullptr, log.data());
    log.resize(log.find('\0'));
    platform::fail(std::string("the ") + name + " program does not build: " + log);
}

Programs buildPrograms(int width, int height) {
    std::string texts[3];
    const char* sources[3];
    for (int k = 0; k < 3; ++k) {
        auto text = withResolution(shaderSources[k], width, height);
        if (!text)
            platform::fail("an embedded shader text has no resolution line");
        texts[k] = std::move(*text);
        sources[k] = texts[k].c_str();
    }
    const Programs programs = createPrograms(sources);
    checkLinked(programs.fragment, "fragment");
    checkLinked(programs.post, "post");
    checkLinked(programs.gather, "gather");
    return programs;
}

} // namespace

OffscreenRenderer::OffscreenRenderer(int width, int height) : width(width), height(height) {
    platform::WindowRequest request;
    request.width = width;
    request.height = height;
    request.offscreen = true;
    platform::openWindow(request);
    targets = createRenderTargets(width, height);
    clearRenderTargets(targets);
    programs = buildPrograms(width, height);
}

void OffscreenRenderer::drawFrame(int timeMs) {
    drawPasses(targets, programs, parity, timeMs);
}

void OffscreenRenderer::readPicture(std::vector<unsigned char>& rgb) const {
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<unsigned char> bottomUp(row * static_cast<std::size_t>(height));
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    rgb.resize(bottomUp.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(height - 1 - y)),
                    row, rgb.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
}

} // namespace velmora::capture
