#pragma once

#include <vector>

#include "note.hpp"

namespace synth {

// The musical timeline. 128 BPM makes 32 bars exactly one minute, so the
// section changes fall on the minute marks where the visuals change, and the
// grid origin puts bar 5 exactly at 10 s, where the build-up starts.
inline constexpr double kTempoBpm = 128.0;
inline constexpr double kBeatSeconds = 60.0 / kTempoBpm;
inline constexpr double kBarSeconds = 4.0 * kBeatSeconds;
inline constexpr double kGridOrigin = 0.625;

inline constexpr double kPieceSeconds = 190.0;
inline constexpr double kFadeInSeconds = 2.0;
inline constexpr double kFadeOutStart = 180.0;
inline constexpr double kFadeOutEnd = 188.0;

// Start time of a position on the grid: bar plus sixteenth within the bar.
constexpr double grid_time(int bar, double sixteenth = 0.0) {
    return kGridOrigin + bar * kBarSeconds + sixteenth * kBarSeconds / 16.0;
}

// Every note of the piece, sorted by start time. Pure function of nothing:
// fixed patterns and note-index seeds only, so the piece is reproducible.
std::vector<Note> compose();

}  // namespace synth
