/*
 * Turns the benchmark's command-line arguments into a BenchOptions, or into a help request or an
 * error message for main to act on. parseOptions walks the arguments once, left to right, splits
 * each into a name and a value, and passes the value to a setter. The setters write to the options
 * only after their whole text has parsed, and return an error otherwise. The first error or help
 * request met ends the walk, and a repeated option overwrites its earlier value.
 */
#include "options.h"

#include <optional>

namespace velmora::bench {
namespace {

// The largest frame count accepted; beyond it a typo is likelier than intent.
constexpr int maxFrames = 100000;
std::optional<UsageError> setSize(BenchOptions& options, std::string_view text) {
    const auto size = parsePictureSize(text);
    if (!size)
        return badPictureSize(text);
    options.width = size->width;
    options.height = size->height;
    return std::nullopt;
}

// Replaces the default times as a whole, keeping the given order and any duplicates. For "5,30"
// the first round takes "5" and leaves "30"; the second finds no comma, so substr takes all the
// rest and the loop ends. At least one item must parse before that, so the list is never left
// empty.
std::optional<UsageError> setTimes(BenchOptions& options, std::string_view text) {
    std::vector<double> times;
    for (;;) {
        const auto comma = text.find(',');
        const auto item = text.substr(0, comma);
        const auto seconds = parseSeconds(item);
        if (!seconds)
            return UsageError{"--times wants seconds from 0 to " + std::to_string(maxTime / 1'000'000) +
                              ", at most six decimals, separated by commas; '" + std::string(item) +
                              "' is not one"};
        // parseSeconds counts in millionths of a second, so 2500000 becomes 2.5.
        times.push_back(static_cast<double>(*seconds) / 1'000'000.0);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    options.times = std::move(times);
    return std::nullopt;
}

// Serves both counts; the caller's `least` decides whether zero is accepted.
std::optional<UsageError> setCount(int& count, std::string_view name, std::string_view text, int least) {
    const auto value = parseWhole(text, least, maxFrames);
    if (!value)
        return UsageError{std::string(name) + " wants a whole number from " + std::to_string(least) + " to " +
                          std::to_string(maxFrames) + ", not '" + std::string(text) + "'"};
    count = static_cast<int>(*value);
    return std::nullopt;
}

} // namespace

std::variant<BenchOptions, HelpRequest, UsageError> parseOptions(std::span<const char* const> args) {
    BenchOptions options;
    for (size_t k = 0; k < args.size(); ++k) {
        std::string_view arg = args[k];
        if (arg == "--help" || arg == "-h")
            return HelpRequest{};
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Only the first '=' splits, so a file name after --compare= may itself contain one, or
        // start with a dash.
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        // Checked before a value is looked for, so a mistyped name is reported as unknown rather
        // than as lacking a value. The last else below relies on this list: a name added here
        // without its own branch would set the warm-up count.
        if (name != "--size" && name != "--times" && name != "--frames" && name != "--warmup" && name != "--compare")
            return UsageError{"unknown option '" + std::string(arg) + "'"};
        if (name == "--compare") {
            // The file is optional; no option value starts with a dash.
            if (!value && k + 1 < args.size() && !std::string_view(args[k + 1]).starts_with("-"))
                value = args[++k];
            // Bench::setUp takes an empty compareFile to mean the straightforward variant, so an
            // empty name must not get through as a file.
            if (value && value->empty())
                return UsageError{"--compare needs a file name after '='"};
            options.compare = true;
            options.compareFile = value.value_or("");
            continue;
        }
        if (!value) {
            if (k + 1 == args.size())
                return UsageError{std::string(name) + " needs a value"};
            // Taken whatever it looks like: in "--frames --help" the second word is read as the
            // count, not as a request for help.
            value = args[++k];
        }
        // At least one measured frame is required, but warm-up may be 0: Bench::run still draws
        // its two first frames, and the remaining count of -2 simply skips the warm-up loop.
        std::optional<UsageError> error;
        if (name == "--size")
            error = setSize(options, *value);
        else if (name == "--times")
            error = setTimes(options, *value);
        else if (name == "--frames")
            error = setCount(options.frames, name, *value, 1);
        else
            error = setCount(options.warmup, name, *value, 0);
        if (error)
            return *error;
    }
    return options;
}

std::string usageText(std::string_view program) {
    const std::string name(program);
    // The defaults are written out by hand here and must be kept in step with the initializers in
    // BenchOptions.
    return "Usage: " + name + " [options]\n"
           "Times the presentation's three passes, drawn by its own set-up and frame code on\n"
           "an invisible context, at fixed soundtrack times. For each time it draws warm-up\n"
           "frames, then measured frames, and prints per pass the median, minimum and maximum\n"
           "GPU time (timer queries), the whole frame (wall clock until it is presented) and\n"
           "the host thread's CPU time per frame. It also prints what compiling each program\n"
           "and drawing it in the first two frames cost, and at the end the scene evaluations\n"
           "per pixel (mean and maximum) counted by the scene program's counting variant.\n"
           "\n"
           "Options:\n"
           "  --size WxH        resolution (default 320x180)\n"
           "  --times LIST      soundtrack times in seconds, separated by commas\n"
           "                    (default 5,30,70,100,130,170)\n"
           "  --frames N        measured frames per time (default 9)\n"
           "  --warmup N        frames drawn before measuring, per time (default 3; the first\n"
           "                    time always draws the two frames that carry one-time costs)\n"
           "  --compare [FILE]  also time a second scene program in every frame, on the\n"
           "                    same inputs, and print both and their ratio: the\n"
           "                    straightforward variant of the built-in one, or the\n"
           "                    program made from FILE (a text like\n"
           "                    src/shaders/fragment.frag)\n"
           "  --help            this text\n"
           "\n"
           "Shader caches are off unless MESA_SHADER_CACHE_DISABLE is set, so compile costs\n"
           "are those of a first start.\n";
}

} // namespace velmora::bench
