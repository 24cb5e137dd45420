#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth::test {

struct DecodedMp3 {
    long sample_rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved

    std::int64_t frames() const { return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
};

// Full decode with libmpg123's defaults (gapless on), as the demo will play it.
DecodedMp3 decode_mp3(const std::string& path);

// Length in samples per channel after a full scan of the frames, the only way
// to learn the length of a stream without an Info header.
std::int64_t scanned_length(const std::string& path);

}  // namespace synth::test
