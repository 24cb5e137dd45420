// The editor build's command line: where the show starts, a range to loop,
// the warm-up after a jump and the memory its snapshots may take. Without options the show starts at 0 and
// plays once, as the release build does.
#pragma once

#include "command_line.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

struct EditorOptions {
    std::optional<double> start;
    std::optional<double> loopStart;
    std::optional<double> loopEnd;
    // Warm-up frames after every jump; unset, as many as the moment needs at
    // 60 frames per second (warmup.h).
    std::optional<int> warmupFrames;
    // Graphics memory for snapshots of the frame memory, in MiB; 0 keeps none.
    std::size_t snapshotMiB = 512;

    std::size_t snapshotBytes() const { return snapshotMiB << 20; }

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
