// The page's timeline under the picture (over its bottom edge): the time
// shown and the track's length, a bar to click or drag to a moment, the
// warm-up's progress, a full screen button. Shown while the pointer moves
// and while paused or warming up; never on a still. Web build only.
#pragma once

#include <string>

namespace velmora::platform {

enum class PlayerView { hidden, playing, paused, warmingUp };

struct TimelineView {
    PlayerView view = PlayerView::hidden;
    // "1:40 / 3:08"
    std::string text;
    // Where the moment shown lies in the track, 0 to 1.
    double played = 0.0;
    // The warm-up's part drawn, 0 to 1; below 0 when none is drawing.
    double warmup = -1.0;

    bool operator==(const TimelineView&) const = default;
};

void showTimeline(const TimelineView& view);

enum class BarPointer { press, move, release, cancel };

// A press on the bar and what follows it, with the pointer (mouse or touch)
// at `fraction` of the bar's width (0 at its left end; beyond its ends
// while dragged).
void onBarPointer(void (*pointer)(BarPointer what, double fraction));

} // namespace velmora::platform
