#include "transport.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {
namespace {

// Times that are on the 60-per-second grid but went through the clock's
// 100 ns truncation lie just below their grid point; in frames.
constexpr double gridTolerance = 1e-3;

} // namespace

Transport::Transport(TransportClock transportClock, int warmup)
    : clock(std::move(transportClock)), warmupFrames(warmup) {}

void Transport::begin(std::optional<double> start) {
    isPaused = false;
    if (start)
        jumpTo(*start);
    else
        run();
}

void Transport::setLoop(std::optional<double> start, std::optional<double> end) {
    loopStart = start;
    loopEnd = end;
}

double Transport::now() const {
    return jumping ? target : clock.position();
}

double Transport::shownSeconds() const {
    if (jumping)
        return target;
    return lastDrawn.value_or(clock.position());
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

void Transport::jumpTo(double seconds) {
    hold();
    clock.seek(seconds);
    target = clock.position();
    // No frames before the start of the track.
    const int before = static_cast<int>(std::floor(target / frameSeconds + gridTolerance));
    warmupDue = std::min(warmupFrames, before);
    warmupLeft = warmupDue;
    jumping = true;
    frameDue = false;
}

void Transport::apply(Command command) {
    const double at = now();
    switch (command) {
    case Command::togglePause:
        isPaused = !isPaused;
        if (jumping)
            break;
        if (isPaused) {
            hold();
            frameDue = lastDrawn != clock.position();
        } else {
            frameDue = false;
            run();
        }
        break;
    case Command::back: jumpTo(at - seekSeconds); break;
    case Command::forward: jumpTo(at + seekSeconds); break;
    case Command::pageBack: jumpTo(at - pageSeconds); break;
    case Command::pageForward: jumpTo(at + pageSeconds); break;
    case Command::home: jumpTo(0.0); break;
    case Command::frameBack:
        if (isPaused)
            jumpTo((std::ceil(at / frameSeconds - gridTolerance) - 1.0) * frameSeconds);
        break;
    case Command::frameForward:
        if (!isPaused)
            break;
        if (jumping) {
            jumpTo((std::floor(at / frameSeconds + gridTolerance) + 1.0) * frameSeconds);
        } else {
            // The feedback holds the frame before: one frame continues it.
            clock.seek((std::floor(at / frameSeconds + gridTolerance) + 1.0) * frameSeconds);
            frameDue = clock.position() != at;
        }
        break;
    case Command::setLoopStart:
        // A start at the end would leave nothing to play.
        if (at >= clock.duration())
            break;
        loopStart = at;
        if (loopEnd && *loopEnd <= at)
            loopEnd.reset();
        break;
    case Command::setLoopEnd:
        if (at <= 0.0)
            break;
        loopEnd = at;
        if (loopStart && *loopStart >= at)
            loopStart.reset();
        break;
    case Command::clearLoop:
        loopStart.reset();
        loopEnd.reset();
        break;
    }
}

void Transport::redraw() {
    if (isPaused)
        jumpTo(now());
}

std::optional<TransportFrame> Transport::nextFrame() {
    if (jumping) {
        const bool first = warmupLeft == warmupDue && warmupFrames > 0;
        if (warmupLeft > 0) {
            const int k = warmupLeft--;
            return TransportFrame{target - k * frameSeconds, first};
        }
        jumping = false;
        if (!isPaused)
            run();
        lastDrawn = target;
        return TransportFrame{target, first};
    }
    if (isPaused) {
        if (!frameDue)
            return std::nullopt;
        frameDue = false;
        lastDrawn = clock.position();
        return TransportFrame{*lastDrawn, false};
    }
    const double at = clock.position();
    // Reaching the loop's end wraps; a seek past it does not.
    if (const auto range = loop(); range && lastDrawn && *lastDrawn < range->end && at >= range->end) {
        jumpTo(range->start);
        return nextFrame();
    }
    lastDrawn = at;
    return TransportFrame{at, false};
}

bool Transport::ended(double drawnAt) const {
    return !isPaused && !jumping && !(clock.duration() > drawnAt);
}

} // namespace velmora
