/*
 * Draws the scene into an invisible context and carries its feedback state in and out.
 * Construction opens the context before anything else, since shader programs and render targets
 * need a current one. From then on drawing, reading and loading share the same targets and parity.
 */
#include "offscreen_renderer.h"

#include "frame_loop.h"
#include "offscreen.h"
#include "platform/process.h"
#include "shader_sources.h"
#include "state_file.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace velmora::capture {
namespace {

// The scene program's time, set once per pixel from the integer timeMs. The
// random numbers are seeded from timeMs itself, so scaling the time changes
// the geometry's arithmetic in its last bits and nothing else.
constexpr std::string_view sceneTime = "time = float(m) / 1000.0;";
constexpr std::string_view nudgedSceneTime = "time = float(m) / 1000.0 * 1.00000024;";

std::string nudged(std::string_view scene) {
    // The text must occur exactly once: with a second match, replacing the first could leave the
    // scene running on unscaled time.
    const auto at = scene.find(sceneTime);
    if (at == std::string_view::npos || scene.find(sceneTime, at + 1) != std::string_view::npos)
        platform::fail("--nudge: the scene program does not set its time once as '" + std::string(sceneTime) + "'");
    std::string text(scene);
    text.replace(at, sceneTime.size(), nudgedSceneTime);
    return text;
}

} // namespace

std::array<std::string, 3> capturedShaderTexts(bool nudge) {
    return {nudge ? nudged(shaderSources[0]) : std::string(shaderSources[0]), shaderSources[1], shaderSources[2]};
}

OffscreenRenderer::OffscreenRenderer(int width, int height, bool nudge) : width(width), height(height) {
    openOffscreenContext(width, height);
    const auto built = capturedShaderTexts(nudge);
    // These views borrow from built, which has to stay alive until the passes are set up.
    const std::string_view texts[3] = {built[0], built[1], built[2]};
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
    // Rows are packed without padding. Under OpenGL's default alignment of 4, a width of 322 would
    // take 968 bytes per row instead of 966 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    rgb.resize(bottomUp.size());
    // OpenGL returns the bottom row first, so at height 720 output row 0 is copied from row 719.
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(height - 1 - y)),
                    row, rgb.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
}

std::vector<unsigned char> OffscreenRenderer::readState() const {
    return readTargets(targets, width, height);
}

void OffscreenRenderer::loadState(const std::vector<unsigned char>& pixels, int next) {
    loadTargets(targets, width, height, pixels);
    // The parity belongs to the loaded pixels, so both are replaced together.
    parity = next;
}

} // namespace velmora::capture
