#include "platform/mp3_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::platform {
namespace {

// A stream that holds no MPEG audio frame is not an error to libmpg123: it
// simply ends (MPG123_DONE) before the first frame.
std::string decoderReason(mpg123_handle* h, int result) {
    if (result == MPG123_DONE)
        return "no MPEG audio frame found";
    return mpg123_strerror(h);
}

bool isWav(int fd) {
    char header[12];
    return ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
           std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
}

} // namespace

void Mp3Decoder::HandleDeleter::operator()(mpg123_handle_struct* h) const {
    mpg123_delete(h);
}

Mp3Decoder::FileDescriptor::~FileDescriptor() {
    if (fd >= 0)
        ::close(fd);
}

Mp3Decoder::Mp3Decoder(const char* path) {
    // The file is opened here rather than by libmpg123 so that a missing,
    // unreadable or wrong kind of file gets the system's own reason. Not
    // blocking: opening a named pipe would otherwise wait for a writer.
    file.fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) {
        reason = std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        reason = std::strerror(errno);
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        reason = std::strerror(EISDIR);
        return;
    }
    // A pipe or a device may never end, or never give a byte.
    if (!S_ISREG(status.st_mode)) {
        reason = "not a regular file";
        return;
    }
    // libmpg123 skips a WAV header and searches the samples for MPEG frames,
    // and in music it finds some: it would play noise.
    if (isWav(file.fd)) {
        reason = "a WAV file, not MP3";
        return;
    }

    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle_struct, HandleDeleter> h(mpg123_new(nullptr, &error));
    if (!h) {
        reason = mpg123_plain_strerror(error);
        return;
    }
    // Quiet: the player reports failures itself, in one line.
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    if (mpg123_open_fd(h.get(), file.fd) != MPG123_OK) {
        reason = mpg123_strerror(h.get());
        return;
    }

    // Float output at any rate before the first frame fixes the format; then
    // it is pinned to that frame's rate and channels for the whole stream,
    // so that a later frame cannot change it under the audio output.
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    mpg123_format_none(h.get());
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (const int result = mpg123_getformat(h.get(), &rate, &channels, &encoding); result != MPG123_OK) {
        reason = decoderReason(h.get(), result);
        return;
    }
    if (encoding != MPG123_ENC_FLOAT_32) {
        reason = "the decoder gives no 32-bit float output";
        return;
    }
    mpg123_format_none(h.get());
    if (mpg123_format(h.get(), rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK) {
        reason = mpg123_strerror(h.get());
        return;
    }
    // Without a full scan the length comes from the header or a guess from
    // the file size, which is wrong for truncated or untagged VBR files.
    if (const int result = mpg123_scan(h.get()); result != MPG123_OK) {
        reason = decoderReason(h.get(), result);
        return;
    }
    const off_t length = mpg123_length(h.get());
    if (length <= 0) {
        reason = decoderReason(h.get(), length == 0 ? MPG123_DONE : mpg123_errcode(h.get()));
        return;
    }
    if (mpg123_seek(h.get(), 0, SEEK_SET) < 0) {
        reason = mpg123_strerror(h.get());
        return;
    }

    handle = std::move(h);
    sampleRate = rate;
    channelCount = channels == 1 ? 1 : 2;
    sampleCount = length;
}

Mp3Decoder::~Mp3Decoder() = default;

std::int64_t Mp3Decoder::seek(std::int64_t sample) {
    const std::int64_t wanted = std::clamp<std::int64_t>(sample, 0, sampleCount);
    const off_t at = mpg123_seek(handle.get(), static_cast<off_t>(wanted), SEEK_SET);
    if (at == static_cast<off_t>(wanted)) {
        seekReason.clear();
        nextSample = wanted;
        return nextSample;
    }
    // Where a failed seek leaves the decoder is not known (libmpg123 may
    // report the target and then decode nothing), so nothing more is read:
    // the caller's clock must follow the decoder, not the request.
    seekReason = at < 0 ? mpg123_strerror(handle.get())
                        : "the decoder stopped at sample " + std::to_string(at) + ", not " + std::to_string(wanted);
    nextSample = sampleCount;
    return nextSample;
}

std::size_t Mp3Decoder::read(std::span<float> out) {
    // In a damaged stream decoding need not find the frames the scan counted:
    // what goes out is held to the length, which the clock ends at.
    const auto room = static_cast<std::size_t>(sampleCount - nextSample);
    const std::size_t sampleBytes = sizeof(float) * static_cast<std::size_t>(channelCount);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    const std::size_t wanted = std::min(out.size() / static_cast<std::size_t>(channelCount), room) * sampleBytes;
    std::size_t filled = 0;
    while (filled < wanted) {
        std::size_t got = 0;
        const int result = mpg123_read(handle.get(), bytes + filled, wanted - filled, &got);
        filled += got;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            break;
    }
    const std::size_t samples = filled / sampleBytes;
    nextSample += static_cast<std::int64_t>(samples);
    return samples;
}

} // namespace velmora::platform
