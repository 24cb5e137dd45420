// velmora2020-capture: the presentation rendered offscreen frame by frame at
// a fixed frame rate and written out through ffmpeg (see --help).
#include "ffmpeg_output.h"
#include "offscreen_renderer.h"
#include "options.h"
#include "platform/mp3_decoder.h"
#include "platform/process.h"
#include "progress.h"
#include "timeline.h"

#include <csignal>
#include <cstdio>
#include <span>
#include <unistd.h>
#include <variant>

namespace velmora::capture {
namespace {

constexpr const char* programName = "velmora2020-capture";

// The frames of `plan` drawn in order and the kept ones handed to ffmpeg;
// returns why the output is incomplete, or nothing.
std::optional<std::string> capture(const CaptureOptions& options, const FramePlan& plan) {
    OffscreenRenderer renderer(options.width, options.height);
    FfmpegPipe ffmpeg(ffmpegArguments(options, plan));
    if (!ffmpeg.started())
        return "cannot start ffmpeg: " + ffmpeg.failure();

    ProgressBar progress(plan.drawnFrames(), isatty(STDERR_FILENO) == 1);
    std::vector<unsigned char> picture;
    std::int64_t frame = plan.firstDrawn;
    for (; frame < plan.end && ffmpeg.running(); ++frame) {
        renderer.drawFrame(frameTimeMs(frame, options.fps));
        if (frame >= plan.firstKept) {
            renderer.readPicture(picture);
            if (!ffmpeg.write(picture))
                break;
            if (options.progressLines) {
                std::printf("frame %lld\n", static_cast<long long>(frame));
                std::fflush(stdout);
            }
        }
        progress.frameDone();
    }
    progress.finish();
    if (const auto why = ffmpeg.finish())
        return *why;
    if (frame < plan.end)
        return "ffmpeg stopped before the last frame";
    return std::nullopt;
}

[[noreturn]] void run(std::span<const char* const> args) {
    const auto parsed = parseOptions(args);
    const auto& options = optionsOrExit(parsed, programName, usageText(programName));

    // The soundtrack's exact length bounds the timeline.
    const platform::Mp3Decoder track(options.soundtrack.c_str());
    if (!track.isOpen())
        platform::fail("cannot read the soundtrack '" + options.soundtrack + "': " + track.failure());
    const Microseconds trackLength = track.length() * 1'000'000 / track.rate();
    const auto planned = planFrames(options, framesInTrack(track.length(), track.rate(), options.fps), trackLength);
    if (const auto* error = std::get_if<UsageError>(&planned))
        usageError(programName, error->message);
    const auto& plan = std::get<FramePlan>(planned);
    if (options.printFrames) {
        std::printf("%lld:%lld\n", static_cast<long long>(plan.firstKept), static_cast<long long>(plan.end));
        platform::exitProcess(0);
    }

    // A stopped ffmpeg shows as a failed write, not as a signal that ends us.
    std::signal(SIGPIPE, SIG_IGN);
    if (const auto why = capture(options, plan))
        platform::fail(*why + "; '" + options.out + "' is incomplete");
    std::printf("%s: %lld frame%s at %dx%d, %d fps, from %s s\n", options.out.c_str(),
                static_cast<long long>(plan.keptFrames()), plan.keptFrames() == 1 ? "" : "s", options.width,
                options.height, options.fps, secondsText(frameStart(plan.firstKept, options.fps)).c_str());
    // Like the presentation, the context and window are never torn down.
    platform::exitProcess(0);
}

} // namespace
} // namespace velmora::capture

int main(int argc, char** argv) {
    velmora::capture::run({argv + 1, argv + argc});
}
