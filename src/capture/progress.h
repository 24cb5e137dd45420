// The progress bar on a terminal: frames done of the total, frames per
// second and the time left, redrawn in place on one line of stderr.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velmora::capture {

// One line of the bar, without the carriage return, e.g.
// "[#######.............] 120/600 frames  2.4 fps  3:20 left".
// The rate and time left are left out until a frame is done.
std::string progressLine(std::int64_t done, std::int64_t total, double elapsedSeconds);

class ProgressBar {
public:
    // Draws nothing at all unless `shown`.
    ProgressBar(std::int64_t total, bool shown);
    void frameDone();
    // Ends the line.
    void finish();

private:
    using Clock = std::chrono::steady_clock;

    void draw();

    std::int64_t total;
    std::int64_t done = 0;
    bool shown;
    bool open = false;
    Clock::time_point start = Clock::now();
    Clock::time_point lastDrawn{};
};

} // namespace velmora::capture
