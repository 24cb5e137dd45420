#pragma once

#include <cstdint>
#include <span>

#include "note.hpp"

namespace synth {

// Seconds a note keeps sounding after its gate closes.
double release_seconds(Instrument instrument);

// Adds the part of `note` that falls into the window starting at absolute frame
// `window_start` to `out` (interleaved stereo). The voice is always run from the
// note's own start so the result does not depend on where windows begin.
void render_note(const Note& note, double sample_rate, std::int64_t window_start,
                 std::span<float> out);

}  // namespace synth
