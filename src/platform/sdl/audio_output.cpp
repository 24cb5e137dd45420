#include "platform/audio_output.h"

#include <SDL.h>
#include <dlfcn.h>
#include <string_view>
#include <utility>

namespace velmora::platform {
namespace {

// ALSA writes its own lines to stderr when there is no sound card, beside
// the one notice the player gives; SDL's error text says the same. SDL loads
// the library itself, so its error handler is reached through the loader.
class QuietAlsa {
public:
    QuietAlsa() : library(dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        if (library)
            setHandler = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
        if (setHandler)
            setHandler(&ignore);
    }
    ~QuietAlsa() {
        if (setHandler)
            setHandler(nullptr);
        if (library)
            dlclose(library);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    static void ignore(const char*, int, const char*, int, const char*, ...) {}

    void* library;
    SetHandler setHandler = nullptr;
};

} // namespace

AudioOutput::AudioOutput(int rate, int channels, Fill fillSamples) : fill(std::move(fillSamples)) {
    // Only the audio subsystem: the window code initialises video itself.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return;
    }
    subsystem = true;
    const char* name = SDL_GetCurrentAudioDriver();
    const std::string_view driver = name ? name : "";
    if (driver == "dummy" || driver == "disk") {
        reason = "the \"" + std::string(driver) + "\" audio driver plays to no device";
        return;
    }

    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = 1024;
    wanted.callback = &AudioOutput::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device takes, so the
    // callback always sees the decoder's own format.
    {
        const QuietAlsa quiet;
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (device == 0) {
        reason = SDL_GetError();
        return;
    }
    frames = obtained.samples;
}

AudioOutput::~AudioOutput() {
    if (device != 0)
        SDL_CloseAudioDevice(device);
    if (subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::start() {
    SDL_PauseAudioDevice(device, 0);
}

void AudioOutput::stop() {
    SDL_PauseAudioDevice(device, 1);
}

void AudioOutput::lock() {
    SDL_LockAudioDevice(device);
}

void AudioOutput::unlock() {
    SDL_UnlockAudioDevice(device);
}

void AudioOutput::callback(void* self, std::uint8_t* stream, int length) {
    auto* samples = reinterpret_cast<float*>(stream);
    static_cast<AudioOutput*>(self)->fill({samples, static_cast<std::size_t>(length) / sizeof(float)});
}

} // namespace velmora::platform
