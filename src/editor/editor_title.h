// The editor window's title: where the show is and what the editor is doing,
// for example
//   1:40.000 / 3:08.000 | 0.7 fps | paused | loop 1:35.000-1:50.000 | warm-up 3/20 | post.frag: 0:3(12): error: ...
#pragma once

#include "transport.h"

#include <optional>
#include <string>

namespace velmora {

// M:SS.mmm of a time in whole milliseconds, and of one in seconds
// (truncated as for the shaders).
std::string clockTextMs(int ms);
std::string clockText(double seconds);

struct TitleState {
    // The time the picture is drawn at.
    int shownMs = 0;
    double durationSeconds = 0.0;
    // Frames drawn per second, while frames are drawn.
    std::optional<double> framesPerSecond;
    bool paused = false;
    std::optional<LoopRange> loop;
    int warmupDrawn = 0;
    // 0 when no warm-up is in progress.
    int warmupTotal = 0;
    // The last failed reload, or empty.
    std::string reloadFailure;
};

std::string editorTitle(const TitleState& state);

// Frames per second over spans of at least a second (a frame may take
// longer than that on a software rasteriser).
class FrameRate {
public:
    void frameDrawn(double now);
    // Forgets the count, while nothing is drawn.
    void reset();
    std::optional<double> perSecond() const { return rate; }

private:
    std::optional<double> spanStart;
    int frames = 0;
    std::optional<double> rate;
};

} // namespace velmora
