#include "transport.h"

#include "frame_loop.h"
#include "warmup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace velmora {
namespace {

constexpr int fps = Transport::framesPerSecond;
constexpr Microseconds second = 1'000'000;

// Whole microseconds: a time that went through the clock's 100 ns
// truncation comes back to the microsecond it was given at (frame starts
// lie a third of a microsecond or more from the half).
Microseconds micro(double seconds) {
    return std::llround(seconds * static_cast<double>(second));
}

// The frame of the timeline whose start, to the microsecond, is at or
// before `time` (>= 0).
std::int64_t frameAtOrBefore(Microseconds time) {
    std::int64_t frame = time * fps / second;
    if (frameStart(frame + 1, fps) <= time)
        ++frame;
    return frame;
}

std::int64_t frameAtOrAfter(Microseconds time) {
    const std::int64_t frame = frameAtOrBefore(time);
    return frameStart(frame, fps) == time ? frame : frame + 1;
}

std::int64_t nearestFrame(Microseconds time) {
    return (time * fps + second / 2) / second;
}

TransportFrame timelineFrame(std::int64_t frame) {
    TransportFrame drawn;
    drawn.timeMs = frameTimeMs(frame, fps);
    drawn.seconds = frameSeconds(frame, fps);
    drawn.frame = frame;
    return drawn;
}

} // namespace

Transport::Transport(TransportClock transportClock, std::optional<int> warmup, StartPlanner startPlanner)
    : clock(std::move(transportClock)), warmupFrames(warmup), planner(std::move(startPlanner)) {
    if (!planner)
        planner = [](std::int64_t target, std::int64_t required) { return planStart(target, fps, required); };
}

void Transport::begin(std::optional<double> start) {
    isPaused = false;
    if (start)
        jumpTo(std::min(nearestFrame(std::max<Microseconds>(0, micro(*start))), lastFrame()));
    else
        run();
}

void Transport::setLoop(std::optional<double> start, std::optional<double> end) {
    loopStart = start;
    loopEnd = end;
}

std::int64_t Transport::lastFrame() const {
    return frameAtOrBefore(std::max<Microseconds>(0, micro(clock.duration())));
}

Microseconds Transport::now() const {
    if (jump)
        return frameStart(jump->plan.target, fps);
    if (isPaused)
        return frameStart(heldFrame, fps);
    return std::max<Microseconds>(0, micro(clock.position()));
}

int Transport::shownMs() const {
    if (jump)
        return frameTimeMs(jump->plan.target, fps);
    if (isPaused)
        return frameTimeMs(heldFrame, fps);
    return lastDrawnMs.value_or(timeMsFromSeconds(clock.position()));
}

std::optional<LoopRange> Transport::loop() const {
    if (!loopStart && !loopEnd)
        return std::nullopt;
    return LoopRange{loopStart.value_or(0.0), loopEnd.value_or(clock.duration())};
}

void Transport::hold() {
    if (clockRunning)
        clock.pause();
    clockRunning = false;
}

void Transport::run() {
    if (!clockRunning)
        clock.play();
    clockRunning = true;
}

void Transport::jumpTo(std::int64_t frame) {
    hold();
    clock.seek(frameSeconds(frame, fps));
    const std::int64_t required =
        warmupFrames ? *warmupFrames : velmora::warmupFrames(frameSeconds(frame, fps), fps);
    const StartPlan plan = planner(frame, required);
    jump = Jump{plan, plan.firstDrawn};
    frameDue = false;
}

void Transport::seekTo(Microseconds time) {
    const Microseconds landing = std::clamp<Microseconds>(time, 0, std::max<Microseconds>(0, micro(clock.duration())));
    // The loop plays [start, end), so its end is its start; a loop to the end
    // of the track would otherwise leave a seek there nothing to play.
    if (const auto range = loop(); range && std::llabs(landing - micro(range->end)) <= 1)
        jumpTo(std::min(frameAtOrAfter(std::max<Microseconds>(0, micro(range->start))), lastFrame()));
    else
        jumpTo(std::min(nearestFrame(landing), lastFrame()));
}

void Transport::apply(Command command) {
    const Microseconds at = now();
    switch (command) {
    case Command::togglePause:
        isPaused = !isPaused;
        if (jump)
            break;
        if (isPaused) {
            hold();
            // On to the timeline's next frame, which continues the feedback
            // as one more frame of the run would.
            heldFrame = std::min(frameAtOrAfter(at), lastFrame());
            clock.seek(frameSeconds(heldFrame, fps));
            frameDue = lastDrawn != frameStart(heldFrame, fps);
        } else {
            frameDue = false;
            run();
        }
        break;
    case Command::back: seekTo(at - seekFrames * second / fps); break;
    case Command::forward: seekTo(at + seekFrames * second / fps); break;
    case Command::pageBack: seekTo(at - pageFrames * second / fps); break;
    case Command::pageForward: seekTo(at + pageFrames * second / fps); break;
    case Command::home: seekTo(0); break;
    case Command::frameBack:
        if (isPaused)
            jumpTo(std::max<std::int64_t>(0, (jump ? jump->plan.target : heldFrame) - 1));
        break;
    case Command::frameForward:
        if (!isPaused)
            break;
        if (jump) {
            jumpTo(std::min(jump->plan.target + 1, lastFrame()));
        } else if (heldFrame < lastFrame()) {
            // The feedback holds the frame before: one frame continues it.
            ++heldFrame;
            clock.seek(frameSeconds(heldFrame, fps));
            frameDue = true;
        }
        break;
    case Command::setLoopStart:
        // A start at the end would leave nothing to play.
        if (at >= micro(clock.duration()))
            break;
        loopStart = static_cast<double>(at) / second;
        if (loopEnd && micro(*loopEnd) <= at)
            loopEnd.reset();
        break;
    case Command::setLoopEnd:
        if (at <= 0)
            break;
        loopEnd = static_cast<double>(at) / second;
        if (loopStart && micro(*loopStart) >= at)
            loopStart.reset();
        break;
    case Command::clearLoop:
        loopStart.reset();
        loopEnd.reset();
        break;
    }
}

void Transport::redraw() {
    if (jump)
        jumpTo(jump->plan.target);
    else if (isPaused)
        jumpTo(heldFrame);
}

std::optional<TransportFrame> Transport::nextFrame() {
    if (jump) {
        TransportFrame drawn = timelineFrame(jump->next);
        // With no warm-up fixed by the author, the jump shows the moment on
        // the targets as they are, unless a snapshot holds the frame before.
        if (jump->next == jump->plan.firstDrawn && (warmupFrames != 0 || jump->plan.snapshot))
            drawn.start = jump->plan;
        if (jump->next < jump->plan.target) {
            drawn.warmup = true;
            ++jump->next;
            return drawn;
        }
        heldFrame = jump->plan.target;
        jump.reset();
        if (!isPaused)
            run();
        lastDrawn = frameStart(heldFrame, fps);
        lastDrawnMs = drawn.timeMs;
        return drawn;
    }
    if (isPaused) {
        if (!frameDue)
            return std::nullopt;
        frameDue = false;
        lastDrawn = frameStart(heldFrame, fps);
        lastDrawnMs = frameTimeMs(heldFrame, fps);
        return timelineFrame(heldFrame);
    }
    const double at = clock.position();
    // Reaching the loop's end wraps, also from a picture held on the end
    // itself (paused there, or stepped onto it); a seek past it does not.
    if (const auto range = loop();
        range && lastDrawn && *lastDrawn <= micro(range->end) && micro(at) >= micro(range->end)) {
        jumpTo(std::min(frameAtOrAfter(std::max<Microseconds>(0, micro(range->start))), lastFrame()));
        return nextFrame();
    }
    lastDrawn = micro(at);
    lastDrawnMs = timeMsFromSeconds(at);
    TransportFrame drawn;
    drawn.timeMs = *lastDrawnMs;
    drawn.seconds = at;
    return drawn;
}

bool Transport::ended(double drawnAt) const {
    // A picture on the end of a loop is followed by the loop's start.
    if (const auto range = loop(); range && drawnAt <= range->end)
        return false;
    return !isPaused && !jump && !(clock.duration() > drawnAt);
}

} // namespace velmora
