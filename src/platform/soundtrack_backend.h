// Soundtrack backends: what plays the soundtrack on each platform.
//
// A backend opens a track, starts, stops and moves its playback, and reports
// where it is; SoundtrackPlayer (src/soundtrack/) is the one front over all
// of them and owns what they do alike: the status lines, position clamping,
// the end of the track, pause and toggle. On Linux a decoder (libmpg123)
// feeds an audio output (SDL2) and a clock that follows the chunks the
// device takes (playback.h); on Windows a DirectShow filter graph plays the
// file and is the clock. Positions are counts of 100 ns (media_time.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::platform {

class SoundtrackBackend {
public:
    virtual ~SoundtrackBackend() = default;

    // Length of the track, as read when it was opened.
    virtual std::int64_t durationUnits() const = 0;
    // Where playback is; it may run a moment past the duration.
    virtual std::int64_t positionUnits() = 0;
    virtual void run() = 0;
    // Playback resumes from where the position stopped.
    virtual void stop() = 0;
    // Moves to `units`, within [0, durationUnits()], while stopped.
    virtual void moveTo(std::int64_t units) = 0;
    // The sample (per channel, from the start of the track) that the audio
    // output is handed next; 0 where the framework takes the samples itself.
    virtual std::int64_t outputSample() { return 0; }
};

// A backend for `fileName`, not yet started, or the reason it
// cannot play it. `now` is the monotonic clock in seconds that a backend's
// position follows where there is no audio device and between the chunks a
// device takes; a backend whose framework keeps its own clock ignores it.
struct OpenedSoundtrack {
    std::unique_ptr<SoundtrackBackend> backend;
    std::string failure;
};
OpenedSoundtrack openSoundtrack(const char* fileName, std::function<double()> now);

// The length in seconds of the track in `fileName`, read without playing it
// and without a word on stdout or stderr; nothing when it cannot be played.
std::optional<double> soundtrackSeconds(const char* fileName);

} // namespace velmora::platform
