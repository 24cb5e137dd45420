// Playback: a soundtrack that was opened, with its decoder, the audio output
// that plays it and the clock; the soundtrack backend of a platform that
// decodes the track itself (Linux).
//
// Where no audio device could be had there is no output, and the clock runs
// silently on the time source from run() to the end of the track. With an
// output, the clock follows the chunks the device takes: fill() runs on the
// output's thread with the output locked and hands the device the next
// samples; everything else runs on the player's thread. The clock's own
// lock lets that thread read it while the output's thread anchors it.
#pragma once

#include "platform/audio_output.h"
#include "platform/mp3_decoder.h"
#include "platform/playback_clock.h"
#include "platform/soundtrack_backend.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

namespace velmora {

struct Playback final : platform::SoundtrackBackend {
    // `now`: seconds on a monotonic clock, read from either thread.
    Playback(const char* fileName, std::function<double()> now) : now(std::move(now)), decoder(fileName) {}

    // Opens the default audio device; without one, warns once on stderr.
    void openOutput();
    std::int64_t durationUnits() const override;
    std::int64_t positionUnits() override;
    void run() override;
    void stop() override;
    void moveTo(std::int64_t units) override;
    std::int64_t outputSample() override;
    // Fills all of `samples` with the track from nextSample on, silence past
    // its end or where the stream breaks off, and anchors the clock there.
    void fill(std::span<float> samples);

    const std::function<double()> now;
    platform::Mp3Decoder decoder;
    // The next sample the output gets; guarded by the output's lock.
    std::int64_t nextSample = 0;
    // How far ahead of the speaker fill() is asked for data.
    std::int64_t latencySamples = 0;
    // Whether fill() feeds the clock (an output is open), or the clock runs
    // on its own.
    bool outputFeedsClock = false;
    std::mutex clockMutex;
    PlaybackClock clock;
    // Last, so that it closes (and its thread ends) before the decoder goes.
    std::optional<platform::AudioOutput> output;

    // Keeps the output's callback out; empty without an output.
    std::unique_lock<platform::AudioOutput> lockOutput() {
        return output ? std::unique_lock(*output) : std::unique_lock<platform::AudioOutput>();
    }
};

} // namespace velmora
