// The soundtrack backend on Linux: libmpg123 decodes the track into an SDL2
// audio output, whose chunks drive the clock (playback.h).
#include "platform/soundtrack_backend.h"

#include "platform/mp3_decoder.h"
#include "platform/playback.h"

#include <memory>
#include <utility>

namespace velmora::platform {

OpenedSoundtrack openSoundtrack(const char* fileName, std::function<double()> now) {
    // No level is set: samples go out as decoded, at full level.
    auto opened = std::make_unique<Playback>(fileName, std::move(now));
    if (!opened->decoder.isOpen())
        return {nullptr, opened->decoder.failure()};
    opened->openOutput();
    return {std::move(opened), ""};
}

std::optional<double> soundtrackSeconds(const char* fileName) {
    const Mp3Decoder track(fileName);
    if (!track.isOpen())
        return std::nullopt;
    return static_cast<double>(track.length()) / track.rate();
}

} // namespace velmora::platform
