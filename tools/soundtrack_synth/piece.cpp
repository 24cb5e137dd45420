#include "piece.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "instruments.hpp"
#include "score.hpp"

namespace synth {
namespace {

// Puts the full sections near -16 dBFS RMS with peaks around -4 dBFS, so the
// limiter below only catches rare coincidences of drum hits.
constexpr double kMasterGain = 0.6;

// Output ceiling of the soft limiter: -2 dBFS leaves headroom for the overshoot
// that lossy encoding adds, so the decoded MP3 stays below -1 dBFS.
constexpr float kPeakCeiling = 0.794f;

// Overall level automation as a pure function of time.
double master_envelope(double t) {
    if (t < kFadeInSeconds) {
        const double x = t / kFadeInSeconds;
        return x * x * (3.0 - 2.0 * x);
    }
    if (t < kFadeOutStart) {
        return 1.0;
    }
    if (t >= kFadeOutEnd) {
        return 0.0;
    }
    const double c = std::cos(0.5 * std::numbers::pi * (t - kFadeOutStart) / (kFadeOutEnd - kFadeOutStart));
    return c * c;
}

// Transparent below the knee, then bends smoothly towards kPeakCeiling, which
// it never reaches: a stateless safety net that cannot clip.
float soft_limit(float x) {
    constexpr float kKnee = 0.55f;
    const float magnitude = std::fabs(x);
    if (magnitude <= kKnee) {
        return x;
    }
    const float room = kPeakCeiling - kKnee;
    const float bent = kKnee + room * std::tanh((magnitude - kKnee) / room);
    return std::copysign(bent, x);
}

}  // namespace

Piece::Piece(double sample_rate)
    : sample_rate_(sample_rate),
      frame_count_(static_cast<std::int64_t>(std::llround(kPieceSeconds * sample_rate))),
      notes_(compose()) {
    for (const Note& note : notes_) {
        longest_note_seconds_ = std::max(longest_note_seconds_, note.gate + release_seconds(note.instrument));
    }
}

void Piece::render(std::int64_t first_frame, std::span<float> out) const {
    std::fill(out.begin(), out.end(), 0.0f);
    const auto frames = static_cast<std::int64_t>(out.size() / 2);
    const double window_start = static_cast<double>(first_frame) / sample_rate_;
    const double window_end = static_cast<double>(first_frame + frames) / sample_rate_;

    // Notes are sorted by start, so only those starting after the longest
    // possible lookback can reach into the window.
    const double earliest = window_start - longest_note_seconds_ - 1.0 / sample_rate_;
    auto it = std::lower_bound(notes_.begin(), notes_.end(), earliest,
                               [](const Note& n, double t) { return n.start < t; });
    for (; it != notes_.end() && it->start < window_end; ++it) {
        if (it->start + it->gate + release_seconds(it->instrument) + 1.0 / sample_rate_ >= window_start) {
            render_note(*it, sample_rate_, first_frame, out);
        }
    }

    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t frame = first_frame + i;
        const double gain =
            frame < frame_count_ ? kMasterGain * master_envelope(static_cast<double>(frame) / sample_rate_) : 0.0;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            float& sample = out[static_cast<std::size_t>(2 * i) + ch];
            sample = soft_limit(static_cast<float>(sample * gain));
        }
    }
}

}  // namespace synth
