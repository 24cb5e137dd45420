#pragma once

#include <cstdint>
#include <vector>

namespace synth {

// Interleaved stereo test signal: a 440 Hz sine at -6 dBFS with short fades so
// the exact first and last samples are easy to tell from encoder padding.
std::vector<float> make_tone(std::int64_t frames, double sample_rate);

}  // namespace synth
