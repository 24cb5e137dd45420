/*
 * Turns the editor's arguments into an EditorOptions, stopping at the first one it cannot use.
 * parseEditorOptions splits each argument into a name and a value, and set stores the value or
 * returns the error text. The check of --start against the loop waits until every argument is
 * read, so their order does not matter. checkAgainstTrack is a separate step for the caller, since
 * it needs the length of the soundtrack.
 */
#include "editor_options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace velmora {
namespace {

constexpr int maxWarmup = 100'000;
// In bytes this is 2^36 once snapshotBytes shifts it, so the limit relies on a size_t wider than
// 32 bits.
constexpr int maxSnapshotMiB = 65'536;

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about the
// same string built with operator+ in an optimised build.
std::string quoted(std::string_view text) {
    std::string result(1, '\'');
    result += text;
    result += '\'';
    return result;
}

// Seconds as every program here takes them (command_line.h).
std::optional<double> seconds(std::string_view text) {
    const auto micro = parseSeconds(text);
    if (!micro)
        return std::nullopt;
    // The value stays in whole microseconds up to this one division: 99.5 is read as 99500000 and
    // becomes 99.5.
    return static_cast<double>(*micro) / 1'000'000.0;
}

std::string secondsError(std::string_view name, std::string_view value) {
    return std::string(name) + ": " + quoted(value) +
           " is not a time in seconds (like 100 or 99.5, at most six decimals)";
}

// A whole number from 0 to `most`, digits only.
std::optional<int> wholeNumber(std::string_view text, int most) {
    int number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars accepts a minus for an int, so without the test of the first character -0 would
    // pass as 0. The end pointer catches trailing text such as 12x, and the error code catches
    // numbers too large for an int.
    if (text.empty() || text[0] == '-' || error != std::errc{} || end != text.data() + text.size() || number > most)
        return std::nullopt;
    return number;
}

// Stores one value, or returns the message for it. A name it does not know falls through as
// success, so the caller must check names first, and a new option needs both a branch here and an
// entry in that list. An option given twice keeps its last value.
std::optional<std::string> set(EditorOptions& options, std::string_view name, std::string_view value) {
    if (name == "--start") {
        options.start = seconds(value);
        if (!options.start)
            return secondsError(name, value);
    } else if (name == "--loop") {
        const auto range = parseRange(value, seconds);
        if (!range)
            return "--loop: " + quoted(value) + " is not FROM:TO in seconds (like 95:110.5)";
        // Equal ends are refused too, as such a loop would hold no time. Both ends are stored
        // together after this, so later code may test one and read the other.
        if (range->first >= range->second)
            return "--loop: " + quoted(value) + " must start before it ends";
        options.loopStart = range->first;
        options.loopEnd = range->second;
    } else if (name == "--warmup") {
        const auto frames = wholeNumber(value, maxWarmup);
        if (!frames)
            return "--warmup: " + quoted(value) + " is not a whole number of frames from 0 to " +
                   std::to_string(maxWarmup);
        options.warmupFrames = *frames;
    } else if (name == "--snapshot-memory") {
        const auto mib = wholeNumber(value, maxSnapshotMiB);
        if (!mib)
            return "--snapshot-memory: " + quoted(value) + " is not a whole number of MiB from 0 to " +
                   std::to_string(maxSnapshotMiB);
        // wholeNumber never returns a negative number, so the cast cannot wrap.
        options.snapshotMiB = static_cast<std::size_t>(*mib);
    }
    return std::nullopt;
}

std::string text(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    return buffer;
}

} // namespace

std::variant<EditorOptions, HelpRequest, UsageError> parseEditorOptions(std::span<const char* const> args) {
    static constexpr std::string_view names[] = {"--start", "--loop", "--warmup", "--snapshot-memory"};
    EditorOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Help wins over whatever follows it, but an error in an earlier argument is reported
        // first. In --start --help the second word is taken as the value and refused as a time.
        if (arg == "--help" || arg == "-h")
            return HelpRequest{};
        // Without an equals sign find gives npos and substr keeps the whole argument as the name.
        const auto equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        if (std::find(std::begin(names), std::end(names), name) == std::end(names))
            return UsageError{arg.starts_with("-") ? "unknown option " + quoted(name)
                                                         : "unexpected argument " + quoted(arg) +
                                                               " (options start with --)"};
        // An equals sign settles where the value comes from: --start= has an empty value, which
        // set refuses, and does not reach for the next argument. Only the separate form advances
        // i, so that the value is not read again as an option.
        std::string_view value;
        if (equals != std::string_view::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            return UsageError{std::string(name) + " needs a value"};
        if (auto error = set(options, name, value))
            return UsageError{std::move(*error)};
    }
    // The range includes its start but not its end: with --loop 95:110.5, --start 95 is accepted
    // and --start 110.5 is refused.
    if (options.start && options.loopStart && (*options.start < *options.loopStart || *options.start >= *options.loopEnd))
        return UsageError{"--start " + text(*options.start) + " is outside the --loop range " +
                                text(*options.loopStart) + " to " + text(*options.loopEnd)};
    return options;
}

// A start must lie before the end of the track, while a loop may finish exactly on it: for a track
// of 180 s, --start 180 is refused and --loop 170:180 accepted. The loop's start needs no test,
// being less than its end.
std::optional<std::string> checkAgainstTrack(const EditorOptions& options, double trackSeconds) {
    const std::string track = " the end of the soundtrack (" + text(trackSeconds) + " s)";
    if (options.start && *options.start >= trackSeconds)
        return "--start " + text(*options.start) + " is not before" + track;
    if (options.loopEnd && *options.loopEnd > trackSeconds)
        return "--loop ends at " + text(*options.loopEnd) + ", past" + track;
    return std::nullopt;
}

std::string editorUsage(std::string_view program) {
    const std::string name(program);
    return "Usage: " + name + " [options]\n"
           "\n"
           "The presentation in a 1280x720 window, with the author's controls.\n"
           "Without options it starts at 0 and plays once.\n"
           "\n"
           "Options:\n"
           "  --start SECONDS    begin the show (picture and soundtrack) there\n"
           "  --loop FROM:TO     play FROM to TO over and over (begins at FROM unless\n"
           "                     --start says otherwise, inside the range)\n"
           "  --warmup FRAMES    frames drawn at 1/60 s steps before the moment shown\n"
           "                     after every jump, to build up the feedback (default:\n"
           "                     as many as that moment needs, from a measured table;\n"
           "                     0 shows the moment at once)\n"
           "  --snapshot-memory MIB\n"
           "                     graphics memory for copies of the frame memory kept\n"
           "                     every 2 s of the show while it draws, so that a jump\n"
           "                     near a moment drawn since warms up from there\n"
           "                     (default: 512; 0 keeps none)\n"
           "  --help             this text\n"
           "\n"
           "Keys:\n"
           "  Space              pause / resume\n"
           "  Left, Right        5 s back / forward; with Shift one frame while paused\n"
           "  Page Up, Page Down 30 s back / forward\n"
           "  Home               to the start\n"
           "  [  ]               loop from / to the current time;  \\  no loop\n"
           "  Ctrl+S             reload the shaders (saving a shader file also does)\n"
           "  Escape             quit\n";
}

} // namespace velmora
