#include "platform/playback.h"

#include "platform/media_time.h"
#include "platform/process.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>

namespace velmora {
namespace {

std::string secondsText(std::int64_t units) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", unitsToSeconds(units));
    return text;
}

} // namespace

void Playback::openOutput() {
    output.emplace(static_cast<int>(decoder.rate()), decoder.channels(),
                   [this](std::span<float> samples) { fill(samples); });
    if (output->isOpen()) {
        latencySamples = output->bufferFrames();
        outputFeedsClock = true;
        return;
    }
    platform::warn("no audio device (" + output->failure() + "); the soundtrack clock runs silently");
    output.reset();
}

std::int64_t Playback::durationUnits() const {
    return samplesToUnits(decoder.length(), decoder.rate());
}

std::int64_t Playback::positionUnits() {
    const std::lock_guard guard(clockMutex);
    return clock.position(now());
}

void Playback::run() {
    {
        const auto device = lockOutput();
        const std::lock_guard guard(clockMutex);
        const double at = now();
        // With an output the clock waits for the first chunk the device
        // takes; without one it runs to the end of the track.
        clock.run(at, outputFeedsClock ? clock.position(at) : durationUnits());
    }
    if (output)
        output->start();
}

void Playback::stop() {
    if (output)
        output->stop();
    // Playback resumes from where the clock stopped, not from the data the
    // device had already taken.
    moveTo(positionUnits());
}

void Playback::moveTo(std::int64_t units) {
    const auto device = lockOutput();
    const std::int64_t wanted = unitsToSamples(units, decoder.rate());
    nextSample = decoder.seek(wanted);
    // Where the decoder could not go, the clock goes where the sound will
    // come from, so that picture and music stay together.
    const std::int64_t heldAt = nextSample == wanted ? units : samplesToUnits(nextSample, decoder.rate());
    if (nextSample != wanted)
        platform::warn("cannot seek the soundtrack to " + secondsText(units) + " s: " + decoder.seekFailure() +
                       "; it goes on from " + secondsText(heldAt) + " s");
    const std::lock_guard guard(clockMutex);
    clock.hold(heldAt);
}

void Playback::fill(std::span<float> samples) {
    const std::int64_t start = nextSample;
    // Once the track has been handed out (or broke off), only silence
    // follows, so the clock cannot be moved past the end by late samples.
    const std::size_t got = start < decoder.length() ? decoder.read(samples) : 0;
    const std::size_t values = got * static_cast<std::size_t>(decoder.channels());
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(values), samples.end(), 0.0f);
    // Where the stream ends, or breaks off, the rest of the track is
    // silence: the clock must still reach the duration.
    nextSample = values < samples.size() ? decoder.length() : start + static_cast<std::int64_t>(got);
    const long rate = decoder.rate();
    const std::lock_guard guard(clockMutex);
    clock.handedOut(samplesToUnits(start, rate), samplesToUnits(nextSample, rate), samplesToUnits(latencySamples, rate),
                    now());
}

std::int64_t Playback::outputSample() {
    const auto device = lockOutput();
    return nextSample;
}

} // namespace velmora
