#pragma once

#include <memory>
#include <span>
#include <vector>

struct lame_global_struct;

namespace synth {

struct EncoderSettings {
    int sample_rate = 44100;
    bool vbr = false;
    // Xing/Info + LAME header: gives decoders the exact length and the
    // encoder delay/padding needed for gapless playback.
    bool info_header = true;
};

// Sample rates MPEG audio layer III can carry (MPEG-1, -2 and -2.5).
bool is_mp3_sample_rate(int sample_rate);

// Stereo MP3 encoder on top of libmp3lame; the whole stream is kept in memory
// because the Info frame at its start can only be filled in once encoding ends.
class Mp3Encoder {
public:
    explicit Mp3Encoder(const EncoderSettings& settings);
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // Interleaved stereo samples in [-1, 1].
    void encode(std::span<const float> interleaved);

    // Flushes the encoder and returns the complete file contents; call once,
    // after the last encode().
    std::vector<unsigned char> finish();

private:
    struct Closer {
        void operator()(lame_global_struct* lame) const;
    };
    std::unique_ptr<lame_global_struct, Closer> lame_;
    std::vector<unsigned char> stream_;
    std::vector<unsigned char> scratch_;
};

}  // namespace synth
