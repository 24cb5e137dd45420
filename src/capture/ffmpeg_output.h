// Writing the captured frames through the ffmpeg program.
//
// Frames go to ffmpeg's standard input as raw RGB, 3 bytes per pixel, rows
// from the top. ffmpeg is started directly with an argument vector (never
// through a shell), found on PATH; every path handed to it carries the
// "file:" protocol so that no user-given name is read as an option, a URL or
// another protocol.
#pragma once

#include "options.h"
#include "timeline.h"

#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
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

class FfmpegPipe {
public:
    // Starts the program in a process group of its own: Ctrl+C in the
    // terminal reaches only the capture program, which then ends ffmpeg's
    // input so that what it has is written out properly. On failure
    // started() is false and failure() says why.
    explicit FfmpegPipe(const std::vector<std::string>& arguments);
    // Closes the pipe and waits for the program, if finish() has not.
    ~FfmpegPipe();
    FfmpegPipe(const FfmpegPipe&) = delete;
    FfmpegPipe& operator=(const FfmpegPipe&) = delete;

    bool started() const { return pid > 0; }
    const std::string& failure() const { return reason; }

    // Writes all of `bytes`; false once the program takes no more input.
    bool write(std::span<const unsigned char> bytes);
    // Whether the program is still running (it may stop early on an error).
    bool running();
    // Ends the input and waits for the program; nothing if it exited with
    // status 0, else how it ended.
    std::optional<std::string> finish();

private:
    pid_t pid = -1;
    int input = -1;
    std::optional<int> exitStatus;
    std::string reason;
};

} // namespace velmora::capture
