// What the page says and shows besides the picture, its address, and the
// marks it leaves for tests and previews. Web build only.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::platform {

// The address's query ("?size=64x36"), as far as `limit` bytes, and its whole
// length in bytes.
struct PageQuery {
    std::string text;
    std::size_t bytes = 0;
};
PageQuery pageQuery(std::size_t limit);

// One line on the page over the canvas, and on the console (as an error or
// not).
void say(const std::string& text, bool error);
// A line on the page only, for what changes often (progress).
void showText(const std::string& text);
// No line.
void quiet();

// Replaces the address's query ("" for none) without a new history entry.
void replaceQuery(const std::string& query);

// The picture (RGBA rows from the bottom) kept for previews and tests, and
// the page marked done.
void keepPicture(const unsigned char* pixels, int width, int height);
void markDone();

// For tests and the benchmark: each frame drawn, the warm-up frames drawn
// between two animation frames, checksums of frames.
void frameDrawn();
void batchDrawn(int frames);
void keepChecksums(const std::uint32_t* sums, int count);

// For tests: the player's state, as window.velmoraPlayer.
struct PlayerMarks {
    // The time of the picture shown, or being warmed up for.
    int shownMs = 0;
    // "waiting", "warming-up", "playing", "paused", "ended".
    const char* state = "";
    // The warm-up frames of the last jump, and those drawn of the one in
    // progress.
    int lastWarmup = 0;
    int warmupDrawn = 0;
    bool fullscreen = false;
};
void markPlayer(const PlayerMarks& marks);

} // namespace velmora::platform
