/*
 * Turns interleaved stereo float samples into a complete MP3 stream in memory using libmp3lame.
 * The constructor fixes all settings, each encode() call appends whatever bytes lame has ready to
 * `stream_`, and finish() drains the rest and patches the header frame at the front. `scratch_` is
 * the buffer lame writes into before its bytes are appended. Failures surface as exceptions,
 * mostly through check().
 */
#include "mp3_encoder.hpp"

#include <lame/lame.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace synth {
namespace {

// Highest common constant bit rate per MPEG version: 192 kbit/s where the
// format allows it, otherwise the top of the lower-rate tables.
int cbr_kbps(int sample_rate) {
    // So 32000, 44100 and 48000 Hz get 192, 16000, 22050 and 24000 Hz get 128, and 8000, 11025 and
    // 12000 Hz get 64.
    if (sample_rate >= 32000) {
        return 192;
    }
    if (sample_rate >= 16000) {
        return 128;
    }
    return 64;
}

// Negative means failure; zero and positive values pass, so byte counts from the encode calls can
// go through here too.
void check(int status, const char* what) {
    if (status < 0) {
        throw std::runtime_error(std::string("MP3 encoder: ") + what + " failed (lame error " +
                                 std::to_string(status) + ")");
    }
}

}  // namespace

bool is_mp3_sample_rate(int sample_rate) {
    constexpr int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return std::find(std::begin(kRates), std::end(kRates), sample_rate) != std::end(kRates);
}

void Mp3Encoder::Closer::operator()(lame_global_struct* lame) const { lame_close(lame); }

// `lame_` owns the handle before the body runs, so a throw from any step below still closes it.
Mp3Encoder::Mp3Encoder(const EncoderSettings& settings) : lame_(lame_init()) {
    if (!lame_) {
        throw std::runtime_error("MP3 encoder: out of memory");
    }
    if (!is_mp3_sample_rate(settings.sample_rate)) {
        throw std::invalid_argument("MP3 encoder: unsupported sample rate " +
                                    std::to_string(settings.sample_rate));
    }
    lame_t gf = lame_.get();
    check(lame_set_in_samplerate(gf, settings.sample_rate), "setting the input rate");
    // Pinned so lame never resamples: the decoded length must match the input.
    check(lame_set_out_samplerate(gf, settings.sample_rate), "setting the output rate");
    check(lame_set_num_channels(gf, 2), "setting the channel count");
    check(lame_set_mode(gf, JOINT_STEREO), "setting the stereo mode");
    check(lame_set_quality(gf, 3), "setting the quality");
    // The two modes are exclusive: VBR is steered by a quality level, CBR by a fixed bit rate.
    if (settings.vbr) {
        check(lame_set_VBR(gf, vbr_default), "enabling VBR");
        check(lame_set_VBR_quality(gf, 2.0f), "setting the VBR quality");
    } else {
        check(lame_set_VBR(gf, vbr_off), "selecting CBR");
        check(lame_set_brate(gf, cbr_kbps(settings.sample_rate)), "setting the bit rate");
    }
    check(lame_set_bWriteVbrTag(gf, settings.info_header ? 1 : 0), "configuring the Info header");
    // finish() writes the Info frame at byte 0 of the stream, so no ID3 tag may be put in front of
    // it.
    lame_set_write_id3tag_automatic(gf, 0);
    // Applies the settings above, so it has to follow all of them and precede the first encode.
    check(lame_init_params(gf), "initialisation");
}

Mp3Encoder::~Mp3Encoder() = default;

void Mp3Encoder::encode(std::span<const float> interleaved) {
    // Frames count one sample per channel. A 176400-frame chunk gets 176400 * 5 / 4 + 7200 =
    // 227700 bytes of scratch.
    const auto frames = static_cast<int>(interleaved.size() / 2);
    // Worst case from lame.h: 1.25 * samples + 7200 bytes.
    scratch_.resize(static_cast<std::size_t>(frames) * 5 / 4 + 7200);
    const int written = lame_encode_buffer_interleaved_ieee_float(
        lame_.get(), interleaved.data(), frames, scratch_.data(), static_cast<int>(scratch_.size()));
    check(written, "encoding");
    // `written` may be 0 while lame is still collecting samples for a frame; nothing is appended
    // then.
    stream_.insert(stream_.end(), scratch_.begin(), scratch_.begin() + written);
}

std::vector<unsigned char> Mp3Encoder::finish() {
    scratch_.resize(7200);
    const int written = lame_encode_flush(lame_.get(), scratch_.data(), static_cast<int>(scratch_.size()));
    check(written, "flushing");
    stream_.insert(stream_.end(), scratch_.begin(), scratch_.begin() + written);

    // lame reserved an empty first frame for the Info header; fill it in now
    // that the frame count, delay and padding are known.
    const std::size_t tag_size = lame_get_lametag_frame(lame_.get(), nullptr, 0);
    // The call above passes no buffer and just asks for the size; 0 means there is no header to
    // fill in.
    if (tag_size > 0) {
        if (tag_size > stream_.size()) {
            throw std::runtime_error("MP3 encoder: Info header larger than the stream");
        }
        // Overwrites the reserved bytes in place, so the stream keeps its length and the audio
        // frames do not move.
        const std::size_t copied = lame_get_lametag_frame(lame_.get(), stream_.data(), tag_size);
        if (copied != tag_size) {
            throw std::runtime_error("MP3 encoder: could not write the Info header");
        }
    }
    return std::move(stream_);
}

}  // namespace synth
