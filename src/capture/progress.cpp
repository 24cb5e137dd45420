/*
 * Formats capture progress as text and redraws it in place on stderr, while the per-frame lines go
 * to stdout, so that a script can read those without the bar mixed in. The bar draws itself once
 * at zero frames when constructed. Each frameDone then counts one frame and redraws if enough time
 * has passed, and finish closes the line.
 */
#include "progress.h"

#include <cmath>
#include <cstdio>

namespace velmora::capture {
namespace {

constexpr int barWidth = 30;
// Small captures finish hundreds of frames a second; the terminal need not.
constexpr auto redrawInterval = std::chrono::milliseconds(100);

// Rounds up, so 0.2 s left reads 0:01 and not 0:00. 200 s gives 3:20 and 3725 s gives 1:02:05.
std::string duration(double seconds) {
    const auto whole = static_cast<long long>(std::ceil(seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace

std::string progressLine(std::int64_t done, std::int64_t total, std::int64_t warmup, double elapsedSeconds) {
    // Whole division rounds down, so the bar fills only at the end: 599 of 600 gives 29 of 30
    // marks. `done` must not exceed `total`, or the number of dots turns negative.
    const int filled = total > 0 ? static_cast<int>(done * barWidth / total) : barWidth;
    std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "] " +
                       std::to_string(done) + "/" + std::to_string(total) + " frames";
    if (done > 0 && elapsedSeconds > 0) {
        const double fps = static_cast<double>(done) / elapsedSeconds;
        char rate[32];
        std::snprintf(rate, sizeof rate, "  %.*f fps", fps < 10 ? 2 : 1, fps);
        line += rate;
        line += "  " + duration(static_cast<double>(total - done) / fps) + " left";
    }
    if (done < warmup)
        line += "  warm-up " + std::to_string(done) + "/" + std::to_string(warmup);
    return line;
}

bool writeProgressLine(std::int64_t frame, bool warmup) {
    return std::printf("%sframe %lld\n", warmup ? "warm-up " : "", static_cast<long long>(frame)) >= 0 &&
           std::fflush(stdout) == 0;
}

ProgressBar::ProgressBar(std::int64_t total, std::int64_t warmup, bool shown)
    : total(total), warmup(warmup), shown(shown) {
    draw();
}

void ProgressBar::frameDone() {
    ++done;
    // The last frame and the end of the warm-up skip the interval, so that neither change waits
    // for a later frame.
    if (done == total || done == warmup || Clock::now() - lastDrawn >= redrawInterval)
        draw();
}

void ProgressBar::finish() {
    // Set only by a real draw, so a hidden bar writes no newline and a second call does nothing.
    if (open)
        std::fputc('\n', stderr);
    open = false;
}

void ProgressBar::draw() {
    if (!shown)
        return;
    lastDrawn = Clock::now();
    const double elapsed = std::chrono::duration<double>(lastDrawn - start).count();
    // Clears what a longer previous line left.
    std::fprintf(stderr, "\r%s\033[K", progressLine(done, total, warmup, elapsed).c_str());
    std::fflush(stderr);
    open = true;
}

} // namespace velmora::capture
