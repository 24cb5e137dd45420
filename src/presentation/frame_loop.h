// The frame loop: three full-screen passes per frame on the soundtrack clock.
//
// Each frame removes one pending event, reads the clock once, draws
//   pass 1  fragment -> scene target p       (reads scene 1-p and the gather target)
//   pass 2  gather   -> gather target        (reads scene p and scene 1-p)
//   pass 3  post     -> the picture          (reads the gather target and scene p)
// with p = parity, flips parity, presents, and then ends the loop if Escape
// is down or was pressed, or if the clock's duration is not greater than the
// position that frame was drawn at. A program asked to end from outside
// ends the loop before its next frame.
//
// Every pass binds texture j on the unit j it makes active, so from the end
// of the first frame on unit k holds render target k; the sampler uniforms
// (the first and second of PassUniforms) name units by that rule, and no
// pass samples the target it writes.
#pragma once

#include "render_targets.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

// What the loop needs of the soundtrack: seconds since the start of the track
// and the track's length in seconds.
template <typename T>
concept FrameClock = requires(T& clock) {
    { clock.position() } -> std::convertible_to<double>;
    { clock.duration() } -> std::convertible_to<double>;
};

// What the loop needs of the window system. interrupted tells whether the
// program has been asked to end from outside (a signal; see
// platform/interrupt.h). (The editor build runs a loop of its own:
// editor_loop.h.)
template <typename T>
concept FramePresenter = requires(T& presenter) {
    presenter.removeOneEvent();
    presenter.swapBuffers();
    { presenter.escapePressed() } -> std::same_as<bool>;
    { presenter.interrupted() } -> std::same_as<bool>;
};

// The soundtrack position in whole milliseconds: the product with 1000 formed
// in double precision and truncated toward zero. A position that is not a
// number gives 0 and one beyond the 32-bit range is held at its end.
int timeMsFromSeconds(double seconds);

// Draws pass `pass` of a frame whose parity is p: binds the target's
// framebuffer and the texture on the active unit, makes the program current
// and sets its three uniforms.
void drawScenePass(const RenderTargets& targets, const Programs& programs, int p, int timeMs);
void drawGatherPass(const RenderTargets& targets, const Programs& programs, int p, int timeMs);
void drawPostPass(const RenderTargets& targets, const Programs& programs, int p, int timeMs);

// Draws the three passes of one frame at timeMs and flips parity. The picture
// goes to targets.picture: framebuffer 0, the window's back buffer, unless
// it is letterboxed (letterbox.h).
void drawPasses(const RenderTargets& targets, const Programs& programs, int& parity, int timeMs);

// Draws one frame on the clock; returns the position (seconds) it was drawn
// at. The clock is read once per frame, so all three passes see one time.
template <FrameClock Clock>
double drawFrame(const RenderTargets& targets, const Programs& programs, int& parity, Clock& clock) {
    const double position = clock.position();
    drawPasses(targets, programs, parity, timeMsFromSeconds(position));
    return position;
}

// Keeps a real-time loop at no more than `framesPerSecond` frames. The
// feedback between frames runs once per frame, so the picture depends on the
// frame rate: the show is authored and captured at 60, and a faster display
// would saturate it further. Frames start on a grid of one period; a frame
// that runs late starts the grid anew from itself rather than earning a
// burst of frames to catch up.
class FramePacer {
public:
    static constexpr double showFramesPerSecond = 60.0;

    // `now` in seconds on a monotonic clock; `sleepMs` blocks about that long.
    FramePacer(std::function<double()> now, std::function<void(std::uint32_t)> sleepMs,
               double framesPerSecond = showFramesPerSecond);

    // Returns when the next frame may start: at once for the first frame and
    // for one that is late, else once a period has passed since the last.
    void waitForNextFrame();

private:
    std::function<double()> now;
    std::function<void(std::uint32_t)> sleepMs;
    double period;
    std::optional<double> due;
};

// The pacer of the presentation's own window, on the platform's clock.
FramePacer realTimePacer();

enum class LoopEnd { escape, soundtrackEnded, interrupted };

// Runs frames until Escape, the end of the soundtrack or an interruption.
// The frame in which either of the first two is found has been presented
// when this returns; an interruption ends the loop after the frame in
// progress, or before the first.
template <FrameClock Clock, FramePresenter Presenter>
LoopEnd runFrameLoop(const RenderTargets& targets, const Programs& programs, int& parity, Clock& clock,
                     Presenter& presenter) {
    for (;;) {
        if (presenter.interrupted())
            return LoopEnd::interrupted;
        presenter.removeOneEvent();
        const double position = drawFrame(targets, programs, parity, clock);
        presenter.swapBuffers();
        if (presenter.escapePressed())
            return LoopEnd::escape;
        // Strict, and against the position this frame was drawn at; a
        // duration that is not a number ends the loop as well.
        if (!(clock.duration() > position))
            return LoopEnd::soundtrackEnded;
    }
}

} // namespace velmora
