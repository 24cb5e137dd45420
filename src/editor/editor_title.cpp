/*
 * Builds the window title from a TitleState and measures the frame rate shown in it, averaged over
 * spans of at least one second.
 */
#include "editor_title.h"

#include "frame_loop.h"

#include <algorithm>
#include <cstdio>

namespace velmora {

std::string clockTextMs(int time) {
    const int ms = std::max(0, time);
    char text[32];
    // Minutes are not carried into hours: 83456 gives 1:23.456 and 3600000 gives 60:00.000.
    std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60'000, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string clockText(double seconds) {
    return clockTextMs(timeMsFromSeconds(seconds));
}

std::string editorTitle(const TitleState& state) {
    std::string title = clockTextMs(state.shownMs) + " / " + clockText(state.durationSeconds);
    if (state.framesPerSecond && !state.paused) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f fps", *state.framesPerSecond);
        title += " | " + std::string(rate);
    }
    if (state.paused)
        title += " | paused";
    if (state.loop)
        title += " | loop " + clockText(state.loop->start) + "-" + clockText(state.loop->end);
    if (state.warmupTotal > 0)
        title += " | warm-up " + std::to_string(state.warmupDrawn) + "/" + std::to_string(state.warmupTotal);
    if (!state.reloadFailure.empty())
        title += " | " + state.reloadFailure;
    return title;
}

void FrameRate::frameDrawn(double now) {
    // The first frame only opens the span, so frames counts intervals: 61 frames spread over
    // exactly one second give 60.
    if (!spanStart) {
        spanStart = now;
        return;
    }
    ++frames;
    if (now - *spanStart >= 1.0) {
        rate = frames / (now - *spanStart);
        spanStart = now;
        frames = 0;
    }
}

// Dropping the open span keeps time spent without drawing out of the next average; the rate stays
// empty until a new span is full.
void FrameRate::reset() {
    spanStart.reset();
    frames = 0;
    rate.reset();
}

} // namespace velmora
