/*
 * Builds the sine frame by frame under a linear fade at both ends and writes each value to both
 * channels.
 */
#include "tone.hpp"

#include <algorithm>
#include <cmath>

#include "dsp.hpp"

namespace synth {

std::vector<float> make_tone(std::int64_t frames, double sample_rate) {
    constexpr double kHz = 440.0;
    constexpr double kAmplitude = 0.5;
    // Fades avoid clicks; they shrink for very short tones so a tone is never
    // all fade.
    const double fade = std::min(0.01 * sample_rate, static_cast<double>(frames) / 4.0);
    std::vector<float> pcm(static_cast<std::size_t>(2 * frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        // Zero at the first and the last frame, so the tone starts and ends in silence. At 44100
        // Hz the fade takes 441 frames, but a 100-frame tone gets 25.
        const double from_edge = static_cast<double>(std::min(i, frames - 1 - i));
        const double envelope = fade > 0.0 ? std::min(1.0, from_edge / fade) : 1.0;
        const double phase = dsp::kTwoPi * kHz * static_cast<double>(i) / sample_rate;
        const auto value = static_cast<float>(kAmplitude * envelope * std::sin(phase));
        pcm[static_cast<std::size_t>(2 * i)] = value;
        pcm[static_cast<std::size_t>(2 * i + 1)] = value;
    }
    return pcm;
}

}  // namespace synth
