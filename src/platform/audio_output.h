// AudioOutput: the default SDL2 audio device, playing interleaved 32-bit
// float samples that a callback supplies on the device's own thread.
//
// Owns the audio subsystem reference and the device. The device opens
// paused. The "dummy" and "disk" drivers count as no device: they keep no
// real time. Where no device can be had, isOpen() is false and failure()
// says why; nothing else may then be called.
//
// The callback runs on the device's thread with the device locked; lock()
// and unlock() (usable with std::lock_guard) keep it out while the caller
// changes what it reads. start() and stop() may be called from the thread
// that opened the device; after stop() returns the callback is not running
// and is not called again until start().
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace velmora::platform {

class AudioOutput {
public:
    // Fills all of `samples` (channels values per sample frame).
    using Fill = std::function<void(std::span<float> samples)>;

    AudioOutput(int rate, int channels, Fill fill);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool isOpen() const { return device != 0; }
    const std::string& failure() const { return reason; }

    // Sample frames per device buffer: how far ahead of the speaker the
    // callback is asked for data.
    int bufferFrames() const { return frames; }

    void start();
    void stop();
    void lock();
    void unlock();

private:
    static void callback(void* self, std::uint8_t* stream, int length);

    Fill fill;
    bool subsystem = false;
    std::uint32_t device = 0; // SDL's device id; 0 for none
    int frames = 0;
    std::string reason;
};

} // namespace velmora::platform
