/*
 * Draws a frame as three passes that feed one another, turns clock seconds into the time they are
 * given, and holds a real-time loop to a steady rate. The passes share GL's texture bindings: each
 * binds only its first input and relies on an earlier pass for the second, so their order matters.
 * Flipping parity afterwards makes the scene just drawn the next frame's input.
 */
#include "frame_loop.h"

#include "platform/timer.h"

#include <climits>
#include <cmath>
#include <utility>

namespace velmora {
namespace {

// glBindTexture acts on the active unit and glUniform1i on the current program, so each must be
// chosen first.
void usePass(GLenum unit, GLuint framebuffer, GLuint texture, GLuint program, const PassUniforms& uniforms,
             int timeMs, int firstUnit, int secondUnit) {
    GLPROC(glActiveTexture)(unit);
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLPROC(glUseProgram)(program);
    GLPROC(glUniform1i)(uniforms.time, timeMs);
    GLPROC(glUniform1i)(uniforms.firstSampler, firstUnit);
    GLPROC(glUniform1i)(uniforms.secondSampler, secondUnit);
    platform::fillViewport();
}

} // namespace

int timeMsFromSeconds(double seconds) {
    const double ms = std::trunc(seconds * 1000.0);
    if (std::isnan(ms))
        return 0;
    // Infinity lands here too; the bounds are tested before the cast, whose result is undefined
    // out of range.
    if (ms >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (ms <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(ms);
}

// From the second frame on, unit gatherTarget still holds the frame before's gather result, as
// this frame's gather pass has yet to run.
void drawScenePass(const RenderTargets& targets, const Programs& programs, int p, int timeMs) {
    const int previous = 1 - p;
    usePass(targets.textureUnit[previous], targets.framebuffer[p], targets.texture[previous], programs.fragment,
            programs.fragmentUniforms, timeMs, previous, gatherTarget);
}

void drawGatherPass(const RenderTargets& targets, const Programs& programs, int p, int timeMs) {
    usePass(targets.textureUnit[p], targets.framebuffer[gatherTarget], targets.texture[p], programs.gather,
            programs.gatherUniforms, timeMs, p, 1 - p);
}

void drawPostPass(const RenderTargets& targets, const Programs& programs, int p, int timeMs) {
    usePass(targets.textureUnit[gatherTarget], targets.picture, targets.texture[gatherTarget], programs.post,
            programs.postUniforms, timeMs, gatherTarget, p);
}

void drawPasses(const RenderTargets& targets, const Programs& programs, int& parity, int timeMs) {
    const int p = parity;
    drawScenePass(targets, programs, p, timeMs);
    drawGatherPass(targets, programs, p, timeMs);
    drawPostPass(targets, programs, p, timeMs);
    parity = 1 - p;
}

FramePacer::FramePacer(std::function<double()> clock, std::function<void(std::uint32_t)> sleep,
                       double framesPerSecond)
    : now(std::move(clock)), sleepMs(std::move(sleep)), period(1.0 / framesPerSecond) {}

void FramePacer::waitForNextFrame() {
    double at = now();
    // Whole milliseconds, rounded up, so that the wait is seldom repeated;
    // the grid keeps the average rate whatever the sleep rounds to.
    while (due && at < *due) {
        sleepMs(static_cast<std::uint32_t>(std::ceil((*due - at) * 1000.0)));
        at = now();
    }
    // At 60 a second with due at 1.000, a wake at 1.002 keeps the grid and sets due to 1.0167; at
    // 1.020 the slot is lost and due becomes 1.0367.
    const bool onTime = due && at < *due + period;
    due = (onTime ? *due : at) + period;
}

FramePacer realTimePacer() {
    return FramePacer(platform::monotonicSeconds, platform::sleepMilliseconds);
}

} // namespace velmora
