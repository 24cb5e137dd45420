// Media time: the soundtrack clock's unit and its conversions.
//
// Positions and durations are signed 64-bit counts of 100 ns ("units"), the
// unit the player's interface is defined in; its operations speak seconds.
// All conversions are exact integer or single-step floating point
// operations, so the same count always gives the same seconds.
#pragma once

#include <cstdint>

namespace velmora {

inline constexpr std::int64_t unitsPerSecond = 10'000'000;

constexpr double unitsToSeconds(std::int64_t units) {
    return static_cast<double>(units) / 10'000'000.0;
}

// Truncates toward zero; `seconds` must be finite and within the range of
// the count (the player clamps to the track first).
constexpr std::int64_t secondsToUnits(double seconds) {
    return static_cast<std::int64_t>(seconds * 10'000'000.0);
}

// Start of sample `sample` at `rate` samples per second, truncated; the end
// of a track of n samples is samplesToUnits(n, rate).
constexpr std::int64_t samplesToUnits(std::int64_t sample, long rate) {
    return sample * unitsPerSecond / rate;
}

// The first sample that starts at or after `units` (>= 0), so that
// unitsToSamples(samplesToUnits(s, rate), rate) == s.
constexpr std::int64_t unitsToSamples(std::int64_t units, long rate) {
    return (units * rate + unitsPerSecond - 1) / unitsPerSecond;
}

} // namespace velmora
