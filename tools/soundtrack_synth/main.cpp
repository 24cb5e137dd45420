// soundtrack-synth: composes the demo's soundtrack and writes MP3 test tones.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include "cli.hpp"
#include "mp3_encoder.hpp"
#include "output_file.hpp"
#include "piece.hpp"
#include "tone.hpp"

namespace {

// Shared by WriteError and the catch-all handler, so an encoder or rendering failure exits with 1
// as well.
constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;

void write_piece(const synth::PieceCommand& command) {
    synth::OutputFile output(command.output);
    const synth::Piece piece(synth::kPieceSampleRate);
    // A requested length replaces the piece's own; frames past the end of the piece come out
    // silent.
    const std::int64_t frames =
        command.seconds ? std::llround(*command.seconds * synth::kPieceSampleRate) : piece.frame_count();

    synth::Mp3Encoder encoder({synth::kPieceSampleRate, false, true});
    // Chunks render on worker threads while the encoder consumes them in
    // order. A window renders bit-identically wherever it starts, so neither
    // the chunk size nor the thread count changes the output.
    constexpr std::int64_t kChunkFrames = 4 * synth::kPieceSampleRate;
    // hardware_concurrency() may return 0, which the clamp turns into 1; the cap of 4 also bounds
    // how many finished chunks wait in memory.
    const std::size_t in_flight = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    // Must stay declared after `piece`: if encoding throws, destroying these futures waits for the
    // running tasks, which still read `piece` by reference.
    std::deque<std::future<std::vector<float>>> pending;
    // get() blocks until the oldest chunk is ready and rethrows whatever its worker threw. Taking
    // from the front keeps the audio in order even when a later chunk finishes first.
    const auto encode_oldest = [&] {
        encoder.encode(pending.front().get());
        pending.pop_front();
    };
    for (std::int64_t first = 0; first < frames; first += kChunkFrames) {
        // The last chunk may be short: 10 s is 441000 frames, giving chunks of 176400, 176400 and
        // 88200.
        const std::int64_t count = std::min(kChunkFrames, frames - first);
        if (pending.size() >= in_flight) {
            encode_oldest();
        }
        // `first` and `count` are captured by value because the loop moves on while the task runs.
        pending.push_back(std::async(std::launch::async, [&piece, first, count] {
            std::vector<float> chunk(static_cast<std::size_t>(2 * count));
            piece.render(first, chunk);
            return chunk;
        }));
    }
    while (!pending.empty()) {
        encode_oldest();
    }
    output.commit(encoder.finish());
}

void write_tone(const synth::ToneCommand& command) {
    synth::OutputFile output(command.output);
    const std::int64_t frames = std::llround(command.seconds * command.sample_rate);
    synth::Mp3Encoder encoder({command.sample_rate, command.vbr, command.info_header});
    encoder.encode(synth::make_tone(frames, command.sample_rate));
    output.commit(encoder.finish());
}

}  // namespace

int main(int argc, char** argv) {
    // Drops the program name; min() keeps the range valid when argc is 0.
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    try {
        const synth::Command command = synth::parse_command_line(args);
        if (const auto* piece = std::get_if<synth::PieceCommand>(&command)) {
            write_piece(*piece);
        } else if (const auto* tone = std::get_if<synth::ToneCommand>(&command)) {
            write_tone(*tone);
        } else {
            const std::string_view usage = synth::usage_text();
            std::fwrite(usage.data(), 1, usage.size(), stdout);
        }
        return 0;
    } catch (const synth::UsageError& error) {
        std::fprintf(stderr, "soundtrack-synth: %s (see --help)\n", error.what());
        return kExitUsage;
    } catch (const synth::WriteError& error) {
        std::fprintf(stderr, "soundtrack-synth: %s\n", error.what());
        return kExitWriteFailed;
    } catch (const std::exception& error) {
        // Stack unwinding has already destroyed any OutputFile by now, so an uncommitted regular
        // file is gone before the message prints.
        std::fprintf(stderr, "soundtrack-synth: %s\n", error.what());
        return kExitWriteFailed;
    }
}
