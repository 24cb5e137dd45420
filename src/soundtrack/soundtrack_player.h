// SoundtrackPlayer: plays the soundtrack and is the presentation's only clock.
//
// The one front over every platform's soundtrack backend
// (platform/soundtrack_backend.h): an MP3 decoder (libmpg123) and an audio
// output (SDL2) on Linux, a DirectShow filter graph, whose clock it is, on
// Windows. What they do alike is here: the status lines, position clamping,
// seeks, pause and toggle, the end of the track.
// Positions and durations are kept as signed 64-bit counts of 100 ns, the
// player's interface speaks seconds (count / 10,000,000.0). The clock starts
// at 0, advances in real time while running, never goes backwards and reaches
// exactly duration() when the track has played out. Where no audio device can
// be opened the clock runs silently on the monotonic wall clock (one notice on
// stderr).
//
// Construction writes "Song succesfully rendered!\n" or, when the file cannot
// be opened or decoded, "mp3 rendering failed :(\n" to stdout and one line on
// stderr naming the file and the reason. All operations run on the thread
// that constructed the player; decoding and output happen on the audio
// device's own thread.
#pragma once

#include "platform/soundtrack_backend.h"
#include "platform/timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class SoundtrackPlayer {
public:
    // `now` is the clock that the position follows where there is no audio
    // device, and between the chunks a device takes: seconds on a monotonic
    // clock, read from the player's thread and the device's.
    explicit SoundtrackPlayer(const char* fileName, std::function<double()> now = platform::monotonicSeconds);
    ~SoundtrackPlayer();
    SoundtrackPlayer(const SoundtrackPlayer&) = delete;
    SoundtrackPlayer& operator=(const SoundtrackPlayer&) = delete;

    // Gives up the decoder and the output; no other operation may follow.
    void release();
    // Length of the track in seconds, as read at construction.
    double duration();
    // Current playback position in seconds.
    double position();
    // Whether the position is before the end of the track.
    bool isPlaying();
    // Stops playback; always 0.
    int pause();
    // Starts or resumes playback; always 0.
    int play();
    // Moves to `seconds`, clamped to [0, duration()]; keeps running or
    // stopped as it was; always 0.
    int seek(double seconds);
    // Runs when stopped, stops when running; always 0.
    int togglePause() { return playing ? pause() : play(); }

    // Whether the file was opened and decoded at construction.
    bool loaded() const { return backend != nullptr; }
    // The sample (per channel, from the start of the track) that the audio
    // output is handed next. After a seek or a pause it is the first sample
    // at or after position(): picture and sound resume together. Linux
    // player only: on Windows the framework takes the samples itself.
    std::int64_t nextSample();

private:
    // The backend's position, within [0, its duration].
    std::int64_t positionUnits();

    double durationSeconds = 0.0;
    bool playing = false;
    std::unique_ptr<platform::SoundtrackBackend> backend;
};

// The length in seconds of the soundtrack in `fileName`, read without
// playing it and without a word on stdout or stderr; nothing when the file
// cannot be played.
std::optional<double> soundtrackSeconds(const char* fileName);

} // namespace velmora
