#pragma once

#include <cstdint>

namespace synth {

enum class Instrument : std::uint8_t {
    Drone,
    Pad,
    Bass,
    Arp,
    Lead,
    Kick,
    ClosedHat,
    OpenHat,
    Clap,
    Snare,
    Riser,
};

// One event of the score. Everything a voice needs is stored here so each note
// can be rendered in isolation, which is what makes random access into the
// piece possible.
struct Note {
    Instrument instrument = Instrument::Pad;
    double start = 0.0;       // seconds from the start of the piece
    double gate = 0.0;        // seconds the key is held; the release follows
    double midi = 0.0;        // pitch; ignored by the unpitched drums
    double velocity = 1.0;    // linear amplitude factor
    double pan = 0.0;         // -1 (left) .. 1 (right)
    double brightness = 0.5;  // 0..1, how far the voice's filter opens
    std::uint32_t seed = 0;   // noise and detune seed
};

}  // namespace synth
