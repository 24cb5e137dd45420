#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "note.hpp"

namespace synth {

inline constexpr int kPieceSampleRate = 44100;

// The composed soundtrack as stereo PCM with random access: any window can be
// rendered on its own and comes out bit-identical to the same frames of a
// full render.
class Piece {
public:
    explicit Piece(double sample_rate);

    double sample_rate() const { return sample_rate_; }
    std::int64_t frame_count() const { return frame_count_; }

    // Fills `out` (interleaved stereo, even size) with the frames starting at
    // `first_frame`. Frames past the end of the piece are silent.
    void render(std::int64_t first_frame, std::span<float> out) const;

private:
    double sample_rate_;
    std::int64_t frame_count_;
    std::vector<Note> notes_;
    double longest_note_seconds_ = 0.0;
};

}  // namespace synth
