// Mp3Decoder: one MP3 file decoded by libmpg123 into interleaved 32-bit float
// samples.
//
// Owns the file descriptor and the decoder handle. Opening reads the whole
// stream once (mpg123_scan), so length() is exact even for a truncated file
// or a VBR file without a Xing header; encoder delay and padding are removed
// where the file records them (gapless decoding). The output format is
// pinned to the rate and channel count of the first frame for the whole
// stream. Lengths and positions count samples per channel.
//
// Not thread-safe; one thread at a time may use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct mpg123_handle_struct;

namespace velmora::platform {

class Mp3Decoder {
public:
    // Opens and scans `path`; on failure isOpen() is false and failure()
    // says why (the system's or the decoder's reason). Only regular files
    // open, and no WAV file.
    explicit Mp3Decoder(const char* path);
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    bool isOpen() const { return handle != nullptr; }
    const std::string& failure() const { return reason; }

    long rate() const { return sampleRate; }
    int channels() const { return channelCount; }
    std::int64_t length() const { return sampleCount; }

    // Moves to `sample` (0 .. length()) and returns where decoding resumes:
    // `sample`, or, when the decoder cannot move there, length(): nothing
    // more is read, since where it stands is not known. Then seekFailure()
    // says why, until the next seek.
    std::int64_t seek(std::int64_t sample);
    const std::string& seekFailure() const { return seekReason; }
    // Fills `out` (channels() values per sample) from the current position;
    // returns the number of whole samples written, fewer than fit only at
    // the end of the stream or on a decoding error. No read goes past
    // length(), even where a damaged stream would decode further.
    std::size_t read(std::span<float> out);

private:
    struct HandleDeleter {
        void operator()(mpg123_handle_struct* h) const;
    };
    struct FileDescriptor {
        int fd = -1;
        ~FileDescriptor();
    };

    FileDescriptor file;
    std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle;
    std::string reason;
    std::string seekReason;
    long sampleRate = 0;
    int channelCount = 0;
    std::int64_t sampleCount = 0;
    // Where the next read starts.
    std::int64_t nextSample = 0;
};

} // namespace velmora::platform
