// The editor build's command line: where the show starts, a range to loop,
// and the warm-up after a jump. Without options the show starts at 0 and
// plays once, as the release build does.
#pragma once

#include "command_line.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

// Warm-up frames after a jump when --warmup is not given, from what was
// measured on the capture (160x90, 30 fps, a range started at 60 s from
// fresh targets against the run from 0): after 20 frames the step into the
// first kept frame is about the change from one frame to the next (25.1
// against 22.6 to 25.0, of 255) and the mean level is 0.4 from the straight
// run's; 80 frames gave 24.0 and 0.0. Without warm-up the step is 70.8 and
// the picture far too bright. On a graphics card 20 frames pass in well
// under a second.
inline constexpr int defaultWarmupFrames = 20;

struct EditorOptions {
    std::optional<double> start;
    std::optional<double> loopStart;
    std::optional<double> loopEnd;
    int warmupFrames = defaultWarmupFrames;

    // Where the show begins: --start, else the loop's start, else nothing
    // (0, with no warm-up, as without options).
    std::optional<double> beginAt() const { return start ? start : loopStart; }
};

// The arguments after the program name; --name value and --name=value both
// work.
std::variant<EditorOptions, HelpRequest, UsageError> parseEditorOptions(std::span<const char* const> args);

// Why the times do not fit a track of `trackSeconds`, or nothing.
std::optional<std::string> checkAgainstTrack(const EditorOptions& options, double trackSeconds);

std::string editorUsage(std::string_view program);

} // namespace velmora
