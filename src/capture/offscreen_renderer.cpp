#include "offscreen_renderer.h"

#include "frame_loop.h"
#include "offscreen.h"
#include "platform/process.h"
#include "shader_sources.h"

#include <algorithm>
#include <string_view>

namespace velmora::capture {

OffscreenRenderer::OffscreenRenderer(int width, int height) : width(width), height(height) {
    openOffscreenContext(width, height);
    const std::string_view texts[3] = {shaderSources[0], shaderSources[1], shaderSources[2]};
    OffscreenPasses passes = setUpOffscreenPasses(texts, width, height);
    if (!passes.failure.empty())
        platform::fail(passes.failure);
    targets = passes.targets;
    programs = passes.programs;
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
