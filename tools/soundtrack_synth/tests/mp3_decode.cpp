/*
 * Decodes MP3 files with libmpg123, either into float samples or just into a length. Both public
 * functions start from open(), which returns a handle set up for 32-bit float output, and the
 * handle's deleter frees it on every way out, exceptions included. Library failures they check for
 * are thrown as std::runtime_error with mpg123's own message.
 */
#include "mp3_decode.hpp"

#include <mpg123.h>

#include <memory>
#include <stdexcept>

namespace synth::test {
namespace {

struct HandleCloser {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleCloser>;

Handle open(const std::string& path) {
    int error = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &error));
    if (!handle) {
        throw std::runtime_error(std::string("mpg123_new: ") + mpg123_plain_strerror(error));
    }
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Float output so encoder overshoot above full scale stays visible.
    mpg123_format_none(handle.get());
    // Clearing the formats leaves none accepted, so each one must be added back. These are the
    // nine sample rates of MPEG-1, 2 and 2.5, which lets a file decode at its own rate.
    for (const long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
        mpg123_format(handle.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) {
        throw std::runtime_error("cannot open " + path + ": " + mpg123_strerror(handle.get()));
    }
    return handle;
}

}  // namespace

DecodedMp3 decode_mp3(const std::string& path) {
    Handle handle = open(path);
    DecodedMp3 decoded;
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &decoded.sample_rate, &decoded.channels, &encoding) != MPG123_OK) {
        throw std::runtime_error("no format for " + path + ": " + mpg123_strerror(handle.get()));
    }
    std::vector<unsigned char> buffer(mpg123_outblock(handle.get()));
    for (;;) {
        std::size_t done = 0;
        const int status = mpg123_read(handle.get(), buffer.data(), buffer.size(), &done);
        const auto* floats = reinterpret_cast<const float*>(buffer.data());
        // Appends before looking at the status, so samples delivered along with a final status are
        // kept. `done` counts bytes, hence the division.
        decoded.samples.insert(decoded.samples.end(), floats, floats + done / sizeof(float));
        if (status == MPG123_DONE) {
            return decoded;
        }
        // MPG123_NEW_FORMAT announces the output format and is no error, so the loop reads on.
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
            throw std::runtime_error("decoding " + path + ": " + mpg123_strerror(handle.get()));
        }
    }
}

std::int64_t scanned_length(const std::string& path) {
    Handle handle = open(path);
    // The scan has to come first, because without it mpg123_length may return only an estimate.
    if (mpg123_scan(handle.get()) != MPG123_OK) {
        throw std::runtime_error("scanning " + path + ": " + mpg123_strerror(handle.get()));
    }
    return mpg123_length(handle.get());
}

}  // namespace synth::test
