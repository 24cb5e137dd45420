/*
 * Copies the input bytes into an anonymous memory file, opens the decoder on it by path and checks
 * what the decoder reports. A refused input goes to the checks on its failure reason, an opened
 * one to the checks on format, length, reads and seeks. Faults travel up as strings: an empty one
 * means nothing was wrong, and the first non-empty one ends the checks.
 */
#include "fuzz/soundtrack_loading.h"

#include "platform/mp3_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace velmora::fuzz {
namespace {

using platform::Mp3Decoder;

// Counted per channel: a stereo buffer of this many samples holds 2304 floats.
constexpr std::size_t frameSamples = 1152;

std::string failureFault(const Mp3Decoder& decoder) {
    if (decoder.failure().empty())
        return "failed without a reason";
    if (decoder.failure().find('\n') != std::string::npos)
        return "a reason of more than one line: " + decoder.failure();
    if (decoder.rate() != 0 || decoder.channels() != 0 || decoder.length() != 0)
        return "a format or length without a stream";
    return {};
}

// Reads from `at` up to `reads` times (to the end when 0); a fault when a
// read fills more than its buffer, goes past the length, or gives samples
// after one that came up short: the player takes a short read for the end.
std::string readFrom(Mp3Decoder& decoder, std::int64_t at, int reads) {
    // Needs the channel count already checked, since it sets the size of the buffer.
    std::vector<float> buffer(frameSamples * static_cast<std::size_t>(decoder.channels()));
    // With `reads` at 0 only a short read or a fault ends the loop; full reads cannot go on
    // forever, because `at` would pass the length.
    for (int i = 0; reads == 0 || i < reads; ++i) {
        const std::size_t got = decoder.read(buffer);
        if (got > frameSamples)
            return "a read of " + std::to_string(got) + " samples into room for " + std::to_string(frameSamples);
        at += static_cast<std::int64_t>(got);
        if (at > decoder.length())
            return "decoded to sample " + std::to_string(at) + " of " + std::to_string(decoder.length());
        // From 0 in a stream of 3000 samples the reads give 1152, 1152 and 696, and one more must
        // give 0.
        if (got < frameSamples) {
            if (const std::size_t more = decoder.read(buffer); more != 0)
                return std::to_string(more) + " samples after a short read at sample " + std::to_string(at);
            return {};
        }
    }
    return {};
}

std::string seekFault(Mp3Decoder& decoder, std::int64_t sample, std::int64_t& at) {
    // The landing place may differ from the sample asked for, so the caller counts its reads from
    // `at`.
    at = decoder.seek(sample);
    if (at < 0 || at > decoder.length())
        return "a seek to " + std::to_string(sample) + " landed at " + std::to_string(at) + " of " +
               std::to_string(decoder.length());
    return {};
}

std::string decodingFault(Mp3Decoder& decoder) {
    static constexpr long rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    if (std::find(std::begin(rates), std::end(rates), decoder.rate()) == std::end(rates))
        return "a rate of " + std::to_string(decoder.rate());
    if (decoder.channels() != 1 && decoder.channels() != 2)
        return std::to_string(decoder.channels()) + " channels";
    if (decoder.length() <= 0)
        return "a length of " + std::to_string(decoder.length());
    if (std::string fault = readFrom(decoder, 0, 4); !fault.empty())
        return fault;
    // Where the player seeks: the middle, the end, and back to the start.
    for (const std::int64_t sample : {decoder.length() / 2, decoder.length(), std::int64_t{0}}) {
        std::int64_t at = 0;
        if (std::string fault = seekFault(decoder, sample, at); !fault.empty())
            return fault;
        if (std::string fault = readFrom(decoder, at, 0); !fault.empty())
            return fault;
    }
    return {};
}

} // namespace

Loading loadSoundtrack(std::span<const std::uint8_t> bytes) {
    // A file in memory: the decoder opens a path, as the player does.
    const int fd = ::memfd_create("soundtrack", MFD_CLOEXEC);
    if (fd < 0)
        return {false, std::string("no memory file: ") + std::strerror(errno)};
    // A write may take only part of the bytes, so the rest is offered again; empty input leaves an
    // empty file.
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            return {false, std::string("cannot write the memory file: ") + std::strerror(errno)};
        }
        written += static_cast<std::size_t>(n);
    }
    Loading loading;
    {
        // Opening the path starts at offset 0, whatever the writes left in `fd`. The descriptor
        // must stay open until then, as the path names it.
        Mp3Decoder decoder(("/proc/self/fd/" + std::to_string(fd)).c_str());
        loading.opened = decoder.isOpen();
        loading.fault = loading.opened ? decodingFault(decoder) : failureFault(decoder);
    }
    ::close(fd);
    return loading;
}

} // namespace velmora::fuzz
