// The editor build's transport: pause, seek, frame steps and a loop, locked
// to the soundtrack clock.
//
// The picture at a moment depends on the frames before it (the feedback
// through the render targets), so every jump (a seek, a loop's wrap, the
// start at a time) is followed by warm-up frames: from cleared targets, the
// frames at target - k/60 s for k = n..1 (none before 0), then the frame at
// the target, as a run at 60 frames per second would have drawn them (none
// and no clearing with a warm-up of 0 frames). The
// clock is held at the target meanwhile and runs again after the target's
// frame, unless the author paused, so music and picture start together.
//
// While paused nothing new is drawn: the last picture stays. A seek or a
// reload while paused draws it anew (with warm-up); a frame step forward
// draws just the next frame, which follows the feedback as a straight run
// does. Frame steps go to the neighbouring frame of the 60-per-second
// timeline (k/60 s, the capture's frame k at 60 fps), so that steps add up
// to whole seconds. Pausing holds the clock where it is and draws that moment
// once, so that picture, title and music agree.
//
// The loop plays [start, end) over and over: reaching its end jumps back to
// its start. An unset start is the track's start, an unset end the track's
// end. The transport knows nothing of keys or windows: the editor maps keys
// to Command, and the clock is a set of calls that tests replace.
#pragma once

#include <functional>
#include <optional>

namespace velmora {

// What the transport asks of the soundtrack (the editor passes its player).
struct TransportClock {
    std::function<double()> position;
    std::function<double()> duration;
    // Moves to a time, clamped to the track; keeps running or held as it was.
    std::function<void(double)> seek;
    std::function<void()> play;
    std::function<void()> pause;
};

enum class Command {
    togglePause,
    back,          // 5 s
    forward,       // 5 s
    frameBack,     // 1/60 s, only while paused
    frameForward,  // 1/60 s, only while paused
    pageBack,      // 30 s
    pageForward,   // 30 s
    home,          // to 0
    setLoopStart,  // at the current time
    setLoopEnd,    // at the current time
    clearLoop,
};

// One frame to draw.
struct TransportFrame {
    // The time the passes are drawn at, in seconds.
    double seconds = 0.0;
    // Clear the render targets first: the start of a warm-up.
    bool clearTargets = false;
};

struct LoopRange {
    double start = 0.0;
    double end = 0.0;
};

class Transport {
public:
    static constexpr double seekSeconds = 5.0;
    static constexpr double pageSeconds = 30.0;
    static constexpr double frameSeconds = 1.0 / 60.0;

    Transport(TransportClock clock, int warmupFrames);

    // Begins the show: at `start` (with warm-up) when given, else at the
    // clock's own position at once. Playing either way.
    void begin(std::optional<double> start);
    void setLoop(std::optional<double> start, std::optional<double> end);

    void apply(Command command);
    // The programs changed: while paused, draw the held moment anew.
    void redraw();

    // The next frame to draw, or nothing while the last picture stays.
    std::optional<TransportFrame> nextFrame();
    // Whether the show is over after a frame drawn at `drawnAt` seconds: the
    // track has played out, and the author is not holding it.
    bool ended(double drawnAt) const;

    // The time the picture is of, or is being warmed up for.
    double shownSeconds() const;
    bool paused() const { return isPaused; }
    // Warm-up frames drawn and due for the current jump; due is 0 when none
    // is in progress.
    int warmupDrawn() const { return jumping ? warmupDue - warmupLeft : 0; }
    int warmupTotal() const { return jumping ? warmupDue : 0; }
    std::optional<LoopRange> loop() const;

private:
    // The time commands act on: the jump's target, or the clock's.
    double now() const;
    void jumpTo(double seconds);
    void hold();
    void run();

    TransportClock clock;
    int warmupFrames;
    bool isPaused = false;
    // What was last asked of the clock.
    bool clockRunning = false;
    std::optional<double> loopStart;
    std::optional<double> loopEnd;
    // A jump whose frames are still to be drawn: its time, the warm-up
    // frames left before it and the number it has in all.
    bool jumping = false;
    double target = 0.0;
    int warmupLeft = 0;
    int warmupDue = 0;
    // While paused: one frame at the clock's time is to be drawn.
    bool frameDue = false;
    // The time of the last frame drawn, to see the loop's end being reached.
    std::optional<double> lastDrawn;
};

} // namespace velmora
