// Writing the captured frames through the ffmpeg program.
//
// Frames go to ffmpeg's standard input as raw RGB, 3 bytes per pixel, rows
// from the top. ffmpeg is started directly with an argument vector (never
// through a shell), found on PATH; every path handed to it carries the
// "file:" protocol so that no user-given name is read as an option, a URL or
// another protocol.
#pragma once

#include "options.h"
#include "platform/piped_program.h"
#include "frame_plan.h"

#include <string>
#include <vector>

namespace velmora::capture {

// The ffmpeg command line (program name first) that writes the frames of
// `plan` as options.out asks. A video goes to partialVideoName(options.out)
// until it is complete; each PNG appears under its name only once written
// whole.
std::vector<std::string> ffmpegArguments(const CaptureOptions& options, const FramePlan& plan);

// "clip.partial.mp4" for "clip.mp4": where the video is written until its
// last frame is in, so that a capture that is stopped, or fails, never
// leaves a file that looks complete under the name asked for.
std::string partialVideoName(const std::string& out);

// ffmpeg started with `arguments` and a pipe to its input (see
// platform/piped_program.h); messages call it "ffmpeg".
class FfmpegPipe : public platform::PipedProgram {
public:
    explicit FfmpegPipe(const std::vector<std::string>& arguments) : PipedProgram("ffmpeg", arguments) {}
};

} // namespace velmora::capture
