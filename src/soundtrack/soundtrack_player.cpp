#include "soundtrack_player.h"

#include "media_time.h"
#include "playback.h"
#include "platform/process.h"
#include "platform/timer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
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

SoundtrackPlayer::SoundtrackPlayer(const char* fileName, std::function<double()> now) {
    // No level is set: samples go out as decoded, at full level.
    auto opened = std::make_unique<Playback>(fileName, std::move(now));
    if (opened->decoder.isOpen()) {
        opened->openOutput();
        std::printf("Song succesfully rendered!\n");
        playback = std::move(opened);
    } else {
        std::printf("mp3 rendering failed :(\n");
        platform::warn(std::string(fileName) + ": " + opened->decoder.failure());
    }
    durationSeconds = playback ? unitsToSeconds(playback->durationUnits()) : 0.0;
    if (playback)
        playback->moveTo(0);
    pause();
}

SoundtrackPlayer::~SoundtrackPlayer() = default;

void SoundtrackPlayer::release() {
    playback.reset();
}

double SoundtrackPlayer::duration() {
    return durationSeconds;
}

double SoundtrackPlayer::position() {
    return playback ? unitsToSeconds(playback->positionUnits()) : 0.0;
}

bool SoundtrackPlayer::isPlaying() {
    return playback && playback->positionUnits() < playback->durationUnits();
}

int SoundtrackPlayer::pause() {
    if (playback)
        playback->stop();
    playing = false;
    return 0;
}

int SoundtrackPlayer::play() {
    if (playback)
        playback->run();
    playing = true;
    return 0;
}

int SoundtrackPlayer::seek(double seconds) {
    const double target = std::max(0.0, std::min(durationSeconds, seconds));
    if (!playback)
        return 0;
    // The end maps to the duration's own count: not every count survives the
    // round trip through seconds, and a clock held one unit short of the end
    // would never end the presentation.
    const std::int64_t units = target == durationSeconds ? playback->durationUnits() : secondsToUnits(target);
    if (playing)
        playback->stop();
    playback->moveTo(units);
    if (playing)
        playback->run();
    return 0;
}

std::int64_t SoundtrackPlayer::nextSample() {
    if (!playback)
        return 0;
    const auto device = playback->lockOutput();
    return playback->nextSample;
}

std::optional<double> soundtrackSeconds(const char* fileName) {
    const platform::Mp3Decoder track(fileName);
    if (!track.isOpen())
        return std::nullopt;
    return static_cast<double>(track.length()) / track.rate();
}

} // namespace velmora
