/*
 * Turns the command line into checked capture options, and those options plus the soundtrack's
 * length into the range of frames to draw. Arguments are first parsed one at a time into a shared
 * Parser that keeps the first error. Checks that involve several options wait until all arguments
 * are in, so the order on the command line does not matter. Planning comes last, because it needs
 * the track's frame count, and it relies on the ranges having passed those checks.
 */
#include "options.h"

#include "warmup.h"

#include <algorithm>
#include <string>

namespace velmora::capture {
namespace {

constexpr int maxFps = 1000;
constexpr std::int64_t maxWarmup = 1'000'000;
// The highest frame index at the highest rate, used whatever --fps says because --fps may come
// later on the command line. Dividing first gives whole seconds: a limit of one day makes 86,400 *
// 1000 = 86,400,000.
constexpr std::int64_t maxFrame = maxTime / 1'000'000 * maxFps;

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Only the letters of text are folded, and only ASCII ones, so suffix must be given in lower case:
// "A.MP4" matches ".mp4", but nothing would match ".MP4".
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size())
        return false;
    // The length check above keeps this start position inside text.
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

// The number of %d / %0Nd conversions, or nothing if the name holds any
// other use of '%'.
std::optional<int> frameNumberConversions(std::string_view name) {
    // Traced on "frame-%05d.png": the 0 is skipped, the single digit 5 is the width, and the d
    // makes one conversion. "100%%-%d.png" also counts one, while "%5d" gives nothing because a
    // width needs the leading zero.
    int conversions = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%')
            continue;
        if (i + 1 < name.size() && name[i + 1] == '%') {
            // Steps over the second percent sign, which would otherwise be taken for the start of
            // a conversion.
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        if (j < name.size() && name[j] == '0') {
            // Zero-padded to a width of one or two digits.
            const std::size_t width = ++j;
            while (j < name.size() && name[j] >= '0' && name[j] <= '9')
                ++j;
            // Refuses "%0d" (no width), "%0123d" (three digits) and "%00d" (a width that starts
            // with zero).
            if (j == width || j - width > 2 || name[width] == '0')
                return std::nullopt;
        }
        if (j >= name.size() || name[j] != 'd')
            return std::nullopt;
        ++conversions;
        // Leaves i on the d, so the loop's own increment moves past the conversion.
        i = j;
    }
    return conversions;
}

// Collects the options and the first error while the arguments are read. After an error the
// options may be half filled, so error has to be looked at before they are used.
struct Parser {
    CaptureOptions options;
    std::optional<UsageError> error;

    void fail(std::string message) {
        // A later failure never replaces an earlier one, so the user is told about the first
        // problem met.
        if (!error)
            error = UsageError{std::move(message)};
    }

    void seconds(std::string_view name, std::string_view value, std::optional<Microseconds>& into) {
        const auto time = parseSeconds(value);
        // Returning through fail leaves the target option untouched when the value does not parse.
        if (!time)
            return fail(std::string(name) + ": " + quoted(value) +
                        " is not a time in seconds (like 12 or 12.5, at most six decimals, at most a day)");
        into = *time;
    }

    // Stores one named value, and expects a name from the table in parseOptions. Giving an option
    // twice is no error: the later value overwrites the earlier one.
    void set(std::string_view name, std::string_view value) {
        if (name == "--size") {
            const auto size = parsePictureSize(value);
            if (!size)
                return fail(badPictureSize(value).message);
            options.width = size->width;
            options.height = size->height;
        } else if (name == "--fps") {
            const auto fps = parseWhole(value, 1, maxFps);
            if (!fps)
                return fail("--fps: " + quoted(value) + " is not a whole number of frames per second from 1 to " +
                            std::to_string(maxFps));
            options.fps = static_cast<int>(*fps);
        } else if (name == "--from") {
            seconds(name, value, options.from);
        } else if (name == "--to") {
            seconds(name, value, options.to);
        } else if (name == "--still") {
            seconds(name, value, options.still);
        } else if (name == "--frames") {
            const auto range =
                parseRange(value, [](std::string_view side) { return parseWhole(side, 0, maxFrame); });
            // The range is half-open, so 3600:3600 would hold no frame and is refused along with
            // reversed ranges. planFrames does not test this again.
            if (!range || range->first >= range->second)
                return fail("--frames: " + quoted(value) +
                            " is not FIRST:END with whole frame numbers, FIRST below END (like 3600:3720)");
            options.frames = FrameRange{range->first, range->second};
        } else if (name == "--warmup") {
            const auto frames = parseWhole(value, 0, maxWarmup);
            if (!frames)
                return fail("--warmup: " + quoted(value) + " is not a whole number of frames from 0 to " +
                            std::to_string(maxWarmup));
            options.warmup = *frames;
        } else if (name == "--state-after") {
            const auto frame = parseWhole(value, 0, maxFrame);
            if (!frame)
                return fail("--state-after: " + quoted(value) + " is not a whole frame number (like 3600)");
            options.stateAfter = *frame;
        } else {
            // An empty string in out, stateOut or stateIn means that the option was not given, so
            // an explicit empty path must not get through.
            if (value.empty())
                return fail(std::string(name) + " needs a non-empty path");
            (name == "--out"         ? options.out
             : name == "--state-out" ? options.stateOut
             : name == "--state-in"  ? options.stateIn
                                     : options.soundtrack) = value;
        }
    }

    // Derives the output kind from the file name, then checks the options against it and each
    // other. The kind has to be settled first because several of the later checks read it.
    void chooseOutput() {
        // The default name follows --still so that it passes the checks below: one picture needs a
        // .png name, and a plain range gets a video.
        if (options.out.empty())
            options.out = options.still ? "velmora2020.png" : "velmora2020.mp4";
        const std::string_view out = options.out;
        if (endsWithIgnoringCase(out, ".mp4")) {
            options.output = OutputKind::video;
        } else if (endsWithIgnoringCase(out, ".mkv")) {
            options.output = OutputKind::chunk;
        } else if (endsWithIgnoringCase(out, ".png")) {
            // A percent sign commits the name to being a sequence pattern, so from here on it must
            // hold one valid frame number.
            if (out.find('%') == std::string_view::npos) {
                options.output = OutputKind::picture;
            } else if (isFrameNumberPattern(out)) {
                options.output = OutputKind::pngSequence;
            } else {
                return fail("--out: " + quoted(out) +
                            " must hold exactly one frame number, written %d or %0Nd (like frame-%05d.png), and "
                            "no other '%' but %% for a percent sign");
            }
        } else {
            return fail("--out: " + quoted(out) +
                        " must end in .mp4 (a video), or in .png with a frame number like frame-%05d.png (a "
                        "sequence) or with --still (one picture)");
        }

        if (options.frames && (options.from || options.to || options.still))
            return fail("--frames chooses the frames by number: it takes no --from, --to or --still");
        if (options.output == OutputKind::chunk && !options.frames)
            return fail("--out: " + quoted(out) + " is a chunk: give its frames with --frames FIRST:END");
        // One picture and --still require each other: --still with a video or sequence name is
        // refused here, and a plain .png name without --still in the branch after it.
        if (options.still) {
            if (options.from || options.to)
                return fail("--still draws one picture: it takes no --from or --to");
            if (options.output != OutputKind::picture)
                return fail("--still draws one picture: --out must be a .png name without a frame number");
        } else if (options.output == OutputKind::picture) {
            return fail("--out: " + quoted(out) +
                        " is one picture: give --still SECONDS, or a frame number like frame-%05d.png for a sequence");
        }
        // Only the .mp4 output is held to even sizes; a PNG or a chunk may be 321x181.
        if (options.output == OutputKind::video && (options.width % 2 != 0 || options.height % 2 != 0))
            return fail("--size: a video needs an even width and height, not " + std::to_string(options.width) +
                        "x" + std::to_string(options.height));
        // Equal times are refused too, because the end is not included and the range would be
        // empty. Times that differ can still fall between the same two frames, which planFrames
        // catches.
        if (options.from && options.to && *options.from >= *options.to)
            return fail("--from must be before --to");
        if (options.stateAfter && options.stateOut.empty())
            return fail("--state-after says when to write the state: give --state-out FILE too");
    }
};

} // namespace

bool isFrameNumberPattern(std::string_view name) {
    return frameNumberConversions(name) == 1;
}

// Reads the arguments from left to right and stops at the first error. --help returns at once,
// whatever follows it, but an error before it is reported instead.
std::variant<CaptureOptions, HelpRequest, UsageError> parseOptions(std::span<const char* const> args) {
    static constexpr std::string_view names[] = {"--size",  "--fps",       "--from",        "--to",
                                                 "--still", "--frames",    "--warmup",      "--soundtrack",
                                                 "--out",   "--state-out", "--state-after", "--state-in"};
    Parser parser;
    for (std::size_t i = 0; i < args.size() && !parser.error; ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h")
            return HelpRequest{};
        // Flags are compared with the whole argument, so "--nudge=1" does not match here and ends
        // up as an unknown option.
        if (arg == "--print-frames" || arg == "--progress-lines" || arg == "--nudge") {
            (arg == "--print-frames"     ? parser.options.printFrames
             : arg == "--progress-lines" ? parser.options.progressLines
                                         : parser.options.nudge) = true;
            continue;
        }
        const auto equals = arg.find('=');
        // Without an equals sign the position is npos and the name is the whole argument. With
        // several, the first one splits: "--out=a=b.png" gives the value "a=b.png".
        const std::string_view name = arg.substr(0, equals);
        if (std::find(std::begin(names), std::end(names), name) == std::end(names)) {
            parser.fail(arg.starts_with("-") ? "unknown option " + quoted(name)
                                             : "unexpected argument " + quoted(arg) + " (options start with --)");
            break;
        }
        if (equals != std::string_view::npos) {
            parser.set(name, arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, so in "--size
            // --help" the second word is a bad size and not a request for help.
            parser.set(name, args[++i]);
        } else {
            parser.fail(std::string(name) + " needs a value");
        }
    }
    // The combined checks run only on a clean parse; otherwise they would judge options that were
    // never filled in.
    if (!parser.error)
        parser.chooseOutput();
    if (parser.error)
        return *parser.error;
    return parser.options;
}

// Picks the kept range [firstKept, end) from --still, --frames or --from and --to, checks it
// against the track, then works out where drawing starts. At 60 fps, --from 60 --to 61 keeps
// frames 3600 to 3659.
std::variant<FramePlan, UsageError> planFrames(const CaptureOptions& options, std::int64_t trackFrames,
                                               Microseconds trackLength) {
    const std::string trackEnd = "the end of the soundtrack (" + secondsText(trackLength) + " s)";
    FramePlan plan;
    if (options.still) {
        plan.firstKept = firstFrameAtOrAfter(*options.still, options.fps);
        if (plan.firstKept >= trackFrames)
            return UsageError{"--still " + secondsText(*options.still) + " is not before " + trackEnd};
        plan.end = plan.firstKept + 1;
    } else if (options.frames) {
        plan.firstKept = options.frames->first;
        plan.end = options.frames->end;
        // An end equal to trackFrames is fine, since the end itself is not drawn.
        if (plan.end > trackFrames)
            return UsageError{"--frames " + std::to_string(plan.firstKept) + ":" + std::to_string(plan.end) +
                              " goes past the last frame of the soundtrack (" + std::to_string(trackFrames) +
                              " frames at " + std::to_string(options.fps) + " fps)"};
    } else {
        plan.firstKept = options.from ? firstFrameAtOrAfter(*options.from, options.fps) : 0;
        plan.end = options.to ? firstFrameAtOrAfter(*options.to, options.fps) : trackFrames;
        // Only a given --to can get here, because without one the end is trackFrames itself. That
        // is why reading *options.to in the message is valid.
        if (plan.end > trackFrames)
            return UsageError{"--to " + secondsText(*options.to) + " is past " + trackEnd};
        // Catches a start at or beyond the end of the track, and also two times with no frame
        // between them: at 60 fps, 1.001 s and 1.002 s both lead to frame 61.
        if (plan.firstKept >= plan.end)
            return UsageError{"no frame to capture: --from " + secondsText(options.from.value_or(0)) +
                              " is not before " + (options.to ? "--to" : trackEnd)};
    }
    // A state file holds what the frame before the first kept one left behind, and frame 0 has no
    // such frame.
    if (!options.stateIn.empty() && plan.firstKept == 0)
        return UsageError{"--state-in: the capture starts at frame 0, which follows no state"};
    plan.firstDrawn = planWarmup(options, plan.firstKept).firstDrawn;
    if (options.stateAfter) {
        // From a state file, the first frame drawn is the first kept.
        const std::int64_t first = options.stateIn.empty() ? plan.firstDrawn : plan.firstKept;
        // With --frames 3660:3720 and --state-in, frames 3660 to 3719 are accepted. Without a
        // state file the lower limit moves down to the first warm-up frame.
        if (*options.stateAfter < first || *options.stateAfter >= plan.end)
            return UsageError{"--state-after " + std::to_string(*options.stateAfter) +
                              " is not one of the frames drawn, " + std::to_string(first) + " to " +
                              std::to_string(plan.end - 1)};
    }
    return plan;
}

StartPlan planWarmup(const CaptureOptions& options, std::int64_t firstKept, std::optional<FeedbackHistory> state) {
    // The span points at the state held in this function's own parameter, so it is valid only
    // until the function returns. Both arms name the span type because the conditional needs a
    // common one.
    const std::span<const FeedbackHistory> snapshots =
        state ? std::span<const FeedbackHistory>(&*state, 1) : std::span<const FeedbackHistory>();
    return planStart(firstKept, options.fps, warmupFramesBefore(options, firstKept), snapshots);
}

std::int64_t warmupFramesBefore(const CaptureOptions& options, std::int64_t firstKept) {
    const std::int64_t frames =
        options.warmup ? *options.warmup
                       : warmupFrames(static_cast<double>(firstKept) / options.fps, options.fps);
    // Keeps the first drawn frame from going below 0: asking for 500 warm-up frames before frame
    // 100 gives 100.
    return std::min(frames, firstKept);
}

// Builds the text by joining strings, so the %05d in it is literal and the result must not be
// passed to printf as a format. The defaults are written out by hand and have to follow
// CaptureOptions when those change.
std::string usageText(std::string_view program) {
    const std::string name(program);
    return "Usage: " + name + " [options]\n"
           "\n"
           "Renders the presentation offscreen, frame by frame at a fixed frame rate,\n"
           "with no display and no real-time clock, and writes a video with the\n"
           "soundtrack, a PNG sequence or one PNG (encoded by the ffmpeg program).\n"
           "Frame n is the picture the presentation draws at n * 1000 / fps ms\n"
           "(truncated), with the feedback between frames running frame after frame.\n"
           "\n"
           "Options:\n"
           "  --size WxH         picture size (default 1280x720; even for a video)\n"
           "  --fps N            frames per second (default 60)\n"
           "  --from SECONDS     start of the capture (default 0)\n"
           "  --to SECONDS       end of the capture, not included (default: the end of\n"
           "                     the soundtrack)\n"
           "  --warmup FRAMES    frames drawn before the first captured one, from cleared\n"
           "                     targets, to build up the feedback (default: as many as\n"
           "                     that moment of the show needs, from a measured table:\n"
           "                     at most 31.5 s worth; stderr says how many)\n"
           "  --still SECONDS    one picture: the first frame at or after SECONDS\n"
           "  --frames FIRST:END the frames with timeline index FIRST to END-1 (index =\n"
           "                     seconds * fps), instead of --from and --to; the warm-up\n"
           "                     frames before FIRST are drawn from cleared targets\n"
           "  --soundtrack PATH  the MP3 soundtrack (default tarvi-velmora2020.mp3)\n"
           "  --out PATH         what to write (default velmora2020.mp4, or\n"
           "                     velmora2020.png with --still):\n"
           "                       NAME.mp4       H.264 video with the soundtrack of the range\n"
           "                       NAME-%05d.png  a PNG sequence; the number is the frame's\n"
           "                                      index on the timeline (seconds * fps)\n"
           "                       NAME.png       one picture, with --still\n"
           "                       NAME.mkv       a chunk for scripts/render-farm, with\n"
           "                                      --frames: lossless FFV1 RGB, no sound\n"
           "  --state-out FILE   write the state the frames leave (the three render\n"
           "                     targets, drawn on frame after frame) to FILE after the\n"
           "                     last frame drawn, once the capture has succeeded; a\n"
           "                     later capture starts from it with --state-in\n"
           "  --state-after N    write that state after timeline frame N instead (one of\n"
           "                     the frames drawn)\n"
           "  --state-in FILE    start from the state in FILE instead of a warm-up: the\n"
           "                     state after the frame before the first one captured,\n"
           "                     drawn at the same --size and --fps by this build\n"
           "                     (shaders, --nudge), with a history that reaches back as\n"
           "                     far as the warm-up would (or --warmup FRAMES); a file\n"
           "                     that does not fit is refused before anything is written\n"
           "  --print-frames     print FIRST:END of the frames the options select, and\n"
           "                     draw nothing\n"
           "  --progress-lines   print \"frame N\" on stdout as each frame is written\n"
           "                     (\"warm-up frame N\" as each warm-up frame is drawn);\n"
           "                     the capture stops when nobody reads them\n"
           "  --nudge            draw with the scene time scaled by 1.00000024, a change\n"
           "                     in its last bits: compared with the same frames drawn\n"
           "                     without it, it shows the rounding noise of the picture\n"
           "  --help             this text\n"
           "\n"
           "Examples:\n"
           "  " + name + " --size 640x360 --fps 30 --to 24 --out opening.mp4\n"
           "  " + name + " --size 320x180 --from 60 --to 61 --out frames/frame-%05d.png\n"
           "  " + name + " --size 320x180 --still 90 --out ninety.png\n"
           "  " + name + " --size 320x180 --frames 3600:3660 --state-out a.state --out a.mkv\n"
           "  " + name + " --size 320x180 --frames 3660:3720 --state-in a.state --out b.mkv\n";
}

} // namespace velmora::capture
