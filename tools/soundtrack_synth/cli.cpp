/*
 * Turns the argument list into one of three commands, or throws a UsageError whose message quotes
 * the offending text where there is any. The first argument selects the sub-command; a reader then
 * hands the remaining ones, strictly left to right, to that sub-command's parser. Values are
 * checked as they are read, except the tone length, which has to wait for the sample rate. The
 * resulting command owns its output name, so it does not depend on the argument storage.
 */
#include "cli.hpp"

#include <charconv>
#include <cmath>

#include "mp3_encoder.hpp"
#include "piece.hpp"
#include "score.hpp"

namespace synth {
namespace {

// Tones are held in memory whole; ten minutes is far beyond any test fixture.
constexpr double kMaxToneSeconds = 600.0;

// Accepts the text only if the whole of it is a number. from_chars skips no leading spaces and
// takes no plus sign, so " 5" and "+5" are rejected as well.
template <class Number>
Number parse_number(std::string_view option, std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use and still reports success, so "12abc"
    // would pass as 12 without the end check. Empty and out-of-range text sets the error code.
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw UsageError("invalid value '" + std::string(text) + "' for " + std::string(option));
    }
    return value;
}

double parse_seconds(std::string_view text, double max_seconds, int sample_rate) {
    const auto seconds = parse_number<double>("--seconds", text);
    // from_chars reads "nan" and "inf" as doubles, and NaN would slip through both comparisons, so
    // finiteness is tested first. The rounding test runs last, on a bounded value: at 44100 Hz,
    // 0.00001 s is 0.441 samples, rounds to 0 and is refused, while 0.00002 s rounds to 1 and
    // passes.
    if (!std::isfinite(seconds) || seconds <= 0.0 || seconds > max_seconds ||
        std::llround(seconds * sample_rate) < 1) {
        throw UsageError("--seconds must be at least one sample and at most " +
                         std::to_string(static_cast<int>(max_seconds)) + ", got '" + std::string(text) + "'");
    }
    return seconds;
}

// Walks the arguments after the sub-command: options may appear anywhere and
// exactly one plain argument names the output file.
class ArgumentReader {
public:
    explicit ArgumentReader(std::span<const std::string_view> args) : args_(args) {}

    bool done() const { return next_ >= args_.size(); }

    // Call only while done() is false; the index is not checked here.
    std::string_view take() { return args_[next_++]; }

    // Takes the next argument whatever it looks like, so in "--seconds --vbr" the second word
    // becomes the value and later fails as a number.
    std::string_view value_of(std::string_view option) {
        if (done()) {
            throw UsageError("option " + std::string(option) + " needs a value");
        }
        return take();
    }

private:
    std::span<const std::string_view> args_;
    std::size_t next_ = 0;
};

void set_output(std::string& output, std::string_view arg) {
    // A lone "-" is let through as a file name; anything longer that starts with a dash counts as
    // a mistyped option.
    if (arg.size() > 1 && arg.front() == '-') {
        throw UsageError("unknown option '" + std::string(arg) + "'");
    }
    if (!output.empty()) {
        throw UsageError("unexpected extra argument '" + std::string(arg) + "'");
    }
    // An empty output string means "not given yet" to the check above and to the callers, so an
    // empty name can't be stored.
    if (arg.empty()) {
        throw UsageError("output file name is empty");
    }
    output = arg;
}

Command parse_piece(ArgumentReader& reader) {
    PieceCommand piece;
    while (!reader.done()) {
        const std::string_view arg = reader.take();
        if (arg == "--seconds") {
            piece.seconds = parse_seconds(reader.value_of(arg), kPieceSeconds, kPieceSampleRate);
        } else if (arg == "--help" || arg == "-h") {
            // Help wins at once over whatever follows it and over a missing output file, but an
            // error in an earlier argument has already been thrown.
            return HelpCommand{};
        } else {
            set_output(piece.output, arg);
        }
    }
    if (piece.output.empty()) {
        throw UsageError("piece: missing output file");
    }
    return piece;
}

Command parse_tone(ArgumentReader& reader) {
    ToneCommand tone;
    // Kept as text until the loop ends; if the option is repeated, the last value wins and the
    // earlier ones are never parsed.
    std::optional<std::string_view> seconds;
    while (!reader.done()) {
        const std::string_view arg = reader.take();
        if (arg == "--seconds") {
            seconds = reader.value_of(arg);
        } else if (arg == "--rate") {
            const std::string_view text = reader.value_of(arg);
            tone.sample_rate = parse_number<int>(arg, text);
            if (!is_mp3_sample_rate(tone.sample_rate)) {
                throw UsageError("unsupported sample rate '" + std::string(text) +
                                 "' (MP3 allows 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000)");
            }
        } else if (arg == "--vbr") {
            tone.vbr = true;
        } else if (arg == "--no-xing") {
            tone.info_header = false;
        } else if (arg == "--help" || arg == "-h") {
            return HelpCommand{};
        } else {
            set_output(tone.output, arg);
        }
    }
    if (!seconds) {
        throw UsageError("tone: missing --seconds");
    }
    // Checked last because the shortest valid length depends on --rate.
    tone.seconds = parse_seconds(*seconds, kMaxToneSeconds, tone.sample_rate);
    if (tone.output.empty()) {
        throw UsageError("tone: missing output file");
    }
    return tone;
}

}  // namespace

Command parse_command_line(std::span<const std::string_view> args) {
    if (args.empty()) {
        throw UsageError("missing command (piece or tone)");
    }
    const std::string_view command = args.front();
    ArgumentReader reader(args.subspan(1));
    if (command == "--help" || command == "-h") {
        return HelpCommand{};
    }
    if (command == "piece") {
        return parse_piece(reader);
    }
    if (command == "tone") {
        return parse_tone(reader);
    }
    throw UsageError("unknown command '" + std::string(command) + "' (expected piece or tone)");
}

std::string_view usage_text() {
    return "usage: soundtrack-synth piece [--seconds S] OUT.mp3\n"
           "       soundtrack-synth tone --seconds S [--rate HZ] [--vbr] [--no-xing] OUT.mp3\n"
           "\n"
           "piece      compose the 190 s soundtrack: 44100 Hz stereo, CBR 192 kbit/s\n"
           "           with an Info header; --seconds S keeps only the first S seconds\n"
           "tone       440 Hz test tone of exactly S seconds (S may be fractional)\n"
           "  --rate HZ  sample rate, one of the MP3 rates 8000..48000 (default 44100)\n"
           "  --vbr      variable instead of constant bit rate\n"
           "  --no-xing  no Xing/Info header: the length is known only after a scan\n"
           "\n"
           "Exit status: 0 success, 1 output could not be written, 2 bad arguments.\n";
}

}  // namespace synth
