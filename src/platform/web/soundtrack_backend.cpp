// The soundtrack backend of the page: the browser fetches and decodes the
// file and plays it on Web Audio (page.js). Decoding ends before the page
// opens the backend, since the browser decodes asynchronously and the front
// opens synchronously; the page starts the fetch at load (startSoundtrackLoad)
// and waits for soundtrackLoadEnded.
#include "platform/soundtrack_backend.h"
#include "platform/soundtrack_load.h"

#include "platform/media_time.h"

extern "C" {
void velmora_audio_load(const char* url);
int velmora_audio_state();
void velmora_audio_failure(char* buffer, int size);
double velmora_audio_duration();
double velmora_audio_samples();
double velmora_audio_rate();
void velmora_audio_resume();
void velmora_audio_start(double offset);
void velmora_audio_stop();
double velmora_audio_position();
}

namespace velmora::platform {
namespace {

constexpr int audioLoading = 0;
constexpr int audioReady = 1;

class WebAudioBackend final : public SoundtrackBackend {
public:
    std::int64_t durationUnits() const override { return secondsToUnits(velmora_audio_duration()); }

    std::int64_t positionUnits() override {
        return running ? secondsToUnits(velmora_audio_position()) : secondsToUnits(from);
    }

    void run() override {
        if (running)
            return;
        velmora_audio_start(from);
        running = true;
    }

    void stop() override {
        if (!running)
            return;
        from = velmora_audio_position();
        velmora_audio_stop();
        running = false;
    }

    void moveTo(std::int64_t units) override { from = unitsToSeconds(units); }

private:
    // Where playback starts when it runs, in seconds.
    double from = 0.0;
    bool running = false;
};

} // namespace

void startSoundtrackLoad(const char* url) {
    velmora_audio_load(url);
}

bool soundtrackLoadEnded() {
    return velmora_audio_state() != audioLoading;
}

std::string soundtrackLoadFailure() {
    if (velmora_audio_state() == audioReady)
        return {};
    char why[512];
    velmora_audio_failure(why, sizeof why);
    return why;
}

std::int64_t decodedSamples() {
    return static_cast<std::int64_t>(velmora_audio_samples());
}

long decodedRate() {
    return static_cast<long>(velmora_audio_rate());
}

void resumeAudio() {
    velmora_audio_resume();
}

OpenedSoundtrack openSoundtrack(const char*, std::function<double()>) {
    if (velmora_audio_state() != audioReady)
        return {nullptr, soundtrackLoadFailure()};
    return {std::make_unique<WebAudioBackend>(), {}};
}

std::optional<double> soundtrackSeconds(const char*) {
    if (velmora_audio_state() != audioReady)
        return std::nullopt;
    return velmora_audio_duration();
}

} // namespace velmora::platform
