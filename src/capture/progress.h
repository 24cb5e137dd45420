// The progress bar on a terminal: frames done of the total, frames per
// second and the time left, and while the warm-up frames are drawn how many
// of them are done, redrawn in place on one line of stderr. And the progress
// lines, a line per frame, for a script that reads them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velmora::capture {

// One line of the bar, without the carriage return, e.g.
// "[#######.............] 120/600 frames  2.4 fps  3:20 left  warm-up 120/360".
// The rate and time left are left out until a frame is done; the warm-up
// count once the first `warmup` frames are done.
std::string progressLine(std::int64_t done, std::int64_t total, std::int64_t warmup, double elapsedSeconds);

// Writes "frame N" (or "warm-up frame N") as one line on stdout, at once;
// false when it cannot, the reason in errno.
bool writeProgressLine(std::int64_t frame, bool warmup);

class ProgressBar {
public:
    // Draws nothing at all unless `shown`. The first `warmup` of the
    // `total` frames are warm-up.
    ProgressBar(std::int64_t total, std::int64_t warmup, bool shown);
    void frameDone();
    // Ends the line.
    void finish();

private:
    using Clock = std::chrono::steady_clock;

    void draw();

    std::int64_t total;
    std::int64_t warmup;
    std::int64_t done = 0;
    bool shown;
    bool open = false;
    Clock::time_point start = Clock::now();
    Clock::time_point lastDrawn{};
};

} // namespace velmora::capture
