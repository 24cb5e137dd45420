// The capture program's command line.
#pragma once

#include "command_line.h"
#include "feedback_history.h"
#include "frame_plan.h"
#include "start_plan.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::capture {

enum class OutputKind {
    video,       // an .mp4 name: H.264 with the soundtrack of the captured range
    pngSequence, // a .png name with one frame number, like frame-%05d.png
    picture,     // a .png name, with --still
    chunk,       // an .mkv name: lossless FFV1 pictures, no sound, to be joined later
};

// Frames by their index on the timeline (seconds x fps), first to end - 1.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

struct CaptureOptions {
    int width = 1280;
    int height = 720;
    int fps = 60;
    std::optional<Microseconds> from;
    std::optional<Microseconds> to;
    std::optional<Microseconds> still;
    std::optional<FrameRange> frames;
    // Unset: as many as the moment of the first kept frame needs
    // (warmup.h).
    std::optional<std::int64_t> warmup;
    std::string soundtrack = "tarvi-velmora2020.mp3";
    std::string out;
    OutputKind output = OutputKind::video;
    // Print the range FIRST:END that the options select and draw nothing.
    bool printFrames = false;
    // A line "frame N" on stdout as each kept frame is written ("warm-up
    // frame N" as each warm-up frame is drawn), for scripts that follow many
    // captures at once. When they cannot be written the capture stops: whoever
    // started it is gone, and nobody would take its output.
    bool progressLines = false;
    // Draw with the scene time changed in its last bits: the same frames
    // drawn with and without tell the rounding noise apart from a real
    // difference (the seam check's floor is measured so).
    bool nudge = false;
    // Where to write the state after frame stateAfter (default: the last
    // frame drawn), for a later capture's --state-in; empty: nowhere.
    std::string stateOut;
    std::optional<std::int64_t> stateAfter;
    // A state file to start from instead of a warm-up from cleared targets.
    std::string stateIn;
};

using velmora::HelpRequest;
using velmora::UsageError;

// The options after the program name. --name value and --name=value are
// both accepted; --print-frames, --progress-lines and --nudge take no value.
std::variant<CaptureOptions, HelpRequest, UsageError> parseOptions(std::span<const char* const> args);

std::string usageText(std::string_view program);

// Whether `name` holds exactly one frame-number conversion (%d or %0Nd) and
// no other conversion; "%%" stands for a plain percent sign. The same
// pattern then means the same file names to printf and to ffmpeg.
bool isFrameNumberPattern(std::string_view name);

// The warm-up frames before timeline frame `firstKept`: --warmup when given,
// else the warm-up policy's count for that moment at options.fps; never
// more than the frames before it.
std::int64_t warmupFramesBefore(const CaptureOptions& options, std::int64_t firstKept);

// How the capture comes to timeline frame `firstKept`: the one start plan
// (start_plan.h) for warmupFramesBefore's count, with the state read by
// --state-in as its only snapshot, if any.
StartPlan planWarmup(const CaptureOptions& options, std::int64_t firstKept,
                     std::optional<FeedbackHistory> state = std::nullopt);

// The frames to draw for `options` on a soundtrack of trackFrames frames
// (at options.fps) and trackLength, or why the range does not fit the track
// (or --state-after does not fall on a frame drawn). The warm-up is the one
// from cleared targets (planWarmup without a state); with --state-in the
// state file stands in for it once its history is found to hold, so
// --state-after must fall on a kept frame.
std::variant<FramePlan, UsageError> planFrames(const CaptureOptions& options, std::int64_t trackFrames,
                                               Microseconds trackLength);

} // namespace velmora::capture
