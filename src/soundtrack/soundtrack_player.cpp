#include "soundtrack_player.h"

#include "platform/media_time.h"
#include "platform/process.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace velmora {

SoundtrackPlayer::SoundtrackPlayer(const char* fileName, std::function<double()> now) {
    auto opened = platform::openSoundtrack(fileName, std::move(now));
    if (opened.backend) {
        std::printf("Song succesfully rendered!\n");
        backend = std::move(opened.backend);
    } else {
        std::printf("mp3 rendering failed :(\n");
        platform::warn(std::string(fileName) + ": " + opened.failure);
    }
    durationSeconds = backend ? unitsToSeconds(backend->durationUnits()) : 0.0;
    if (backend)
        backend->moveTo(0);
    pause();
}

SoundtrackPlayer::~SoundtrackPlayer() = default;

void SoundtrackPlayer::release() {
    backend.reset();
}

double SoundtrackPlayer::duration() {
    return durationSeconds;
}

std::int64_t SoundtrackPlayer::positionUnits() {
    // A backend's stream time may run on for a moment after the last
    // sample; the clock stops at the end of the track, as the frame loop
    // expects.
    return std::clamp<std::int64_t>(backend->positionUnits(), 0, backend->durationUnits());
}

double SoundtrackPlayer::position() {
    return backend ? unitsToSeconds(positionUnits()) : 0.0;
}

bool SoundtrackPlayer::isPlaying() {
    return backend && positionUnits() < backend->durationUnits();
}

int SoundtrackPlayer::pause() {
    if (backend)
        backend->stop();
    playing = false;
    return 0;
}

int SoundtrackPlayer::play() {
    if (backend)
        backend->run();
    playing = true;
    return 0;
}

int SoundtrackPlayer::seek(double seconds) {
    const double target = std::max(0.0, std::min(durationSeconds, seconds));
    if (!backend)
        return 0;
    // The end maps to the duration's own count: not every count survives the
    // round trip through seconds, and a clock held one unit short of the end
    // would never end the presentation.
    const std::int64_t units = target == durationSeconds ? backend->durationUnits() : secondsToUnits(target);
    if (playing)
        backend->stop();
    backend->moveTo(units);
    if (playing)
        backend->run();
    return 0;
}

std::int64_t SoundtrackPlayer::nextSample() {
    return backend ? backend->outputSample() : 0;
}

std::optional<double> soundtrackSeconds(const char* fileName) {
    return platform::soundtrackSeconds(fileName);
}

} // namespace velmora
