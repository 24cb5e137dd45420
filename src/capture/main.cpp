// velmora2020-capture: the presentation rendered offscreen frame by frame at
// a fixed frame rate and written out through ffmpeg (see --help).
#include "ffmpeg_output.h"
#include "offscreen_renderer.h"
#include "options.h"
#include "platform/interrupt.h"
#include "platform/mp3_decoder.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "progress.h"
#include "frame_plan.h"
#include "state_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <variant>

namespace velmora::capture {
namespace {

constexpr const char* programName = "velmora2020-capture";

// What a capture stopped by `signal` leaves, said on stderr.
void reportInterruption(int signal, const CaptureOptions& options, const FramePlan& plan, std::int64_t frame) {
    const std::int64_t kept = std::max<std::int64_t>(0, frame - plan.firstKept);
    std::string left;
    switch (options.output) {
    case OutputKind::video: left = "the video so far is '" + partialVideoName(options.out) + "'"; break;
    case OutputKind::chunk: left = "the chunk '" + options.out + "' is incomplete"; break;
    case OutputKind::pngSequence: left = "the frames written so far stay"; break;
    case OutputKind::picture: left = "no picture was written"; break;
    }
    platform::warn("stopped by " + platform::signalName(signal) + " after " + std::to_string(kept) + " of " +
                   std::to_string(plan.keptFrames()) + " frames; " + left);
}

// The state a capture starts from (--state-in) and the one it leaves
// (--state-out), kept until the capture has succeeded.
struct States {
    std::optional<StateFile> in;
    StateHeader out;
    std::vector<unsigned char> outPixels;
};

// The frames of `plan` drawn in order and the kept ones handed to ffmpeg;
// returns why the output is incomplete, or nothing. Asked to end from
// outside, it stops after the frame in progress, lets ffmpeg write out what
// it has and ends the program by that signal.
std::optional<std::string> capture(const CaptureOptions& options, const FramePlan& plan, States& states) {
    OffscreenRenderer renderer(options.width, options.height, options.nudge);
    if (states.in)
        renderer.loadState(states.in->pixels, states.in->header.parity);
    FfmpegPipe ffmpeg(ffmpegArguments(options, plan));
    if (!ffmpeg.started())
        return "cannot start ffmpeg: " + ffmpeg.failure();

    // The render farm reads this line to report the share of warm-up.
    const std::int64_t warmup = plan.firstKept - plan.firstDrawn;
    std::fprintf(stderr, "warm-up %lld frames from %s s, before frame %lld at %s s\n",
                 static_cast<long long>(warmup), secondsText(frameStart(plan.firstDrawn, options.fps)).c_str(),
                 static_cast<long long>(plan.firstKept), secondsText(frameStart(plan.firstKept, options.fps)).c_str());
    ProgressBar progress(plan.drawnFrames(), warmup, platform::stderrIsTerminal());
    std::vector<unsigned char> picture;
    std::int64_t frame = plan.firstDrawn;
    // A line per frame, warm-up included, so that a capture whose reader is
    // gone (a render farm killed by a signal it cannot trap) notices within a
    // frame instead of drawing a chunk for nobody.
    std::optional<std::string> unread;
    for (; frame < plan.end && ffmpeg.running() && platform::interruptSignal() == 0; ++frame) {
        renderer.drawFrame(frameTimeMs(frame, options.fps));
        if (!options.stateOut.empty() && frame == states.out.frame) {
            states.outPixels = renderer.readState();
            states.out.parity = renderer.nextParity();
        }
        const bool kept = frame >= plan.firstKept;
        if (kept) {
            renderer.readPicture(picture);
            if (!ffmpeg.write(picture))
                break;
        }
        if (options.progressLines && !writeProgressLine(frame, !kept)) {
            unread = std::string("cannot write the progress lines (") + std::strerror(errno) +
                     "): nobody reads them any more";
            break;
        }
        progress.frameDone();
    }
    progress.finish();
    const auto why = ffmpeg.finish();
    // Stopped before a frame was drawn, ffmpeg may complain of having none.
    if (const int signal = platform::interruptSignal()) {
        reportInterruption(signal, options, plan, frame);
        platform::exitProcessOnSignal(signal);
    }
    if (unread)
        return unread;
    if (why)
        return *why;
    if (frame < plan.end)
        return "ffmpeg stopped before the last frame";
    return std::nullopt;
}

// The identity of the pictures this capture draws (state_file.h).
std::string buildIdentityOf(const CaptureOptions& options) {
    const auto texts = capturedShaderTexts(options.nudge);
    const std::string_view views[3] = {texts[0], texts[1], texts[2]};
    return buildIdentity(views, options.width, options.height, options.nudge);
}

// The --state-in file, if it fits the capture; else the program ends with
// one line naming the file and what does not fit, before anything is
// written. Sets plan.firstDrawn to the first frame after the state.
StateFile stateToStartFrom(const CaptureOptions& options, FramePlan& plan, const std::string& build) {
    const auto refuse = [&](const std::string& why) { platform::fail("--state-in '" + options.stateIn + "': " + why); };
    auto read = readStateFile(options.stateIn);
    if (const auto* why = std::get_if<std::string>(&read))
        refuse(*why);
    StateFile& state = std::get<StateFile>(read);
    const StateNeeds needs{options.width, options.height, options.fps, plan.firstKept - 1, build};
    if (const auto why = stateMisfit(state.header, needs))
        refuse(*why);
    const StartPlan start = planWarmup(options, plan.firstKept, state.header.history());
    if (!start.snapshot) {
        const auto at = [&](std::int64_t frame) {
            return "frame " + std::to_string(frame) + " (" + secondsText(frameStart(frame, options.fps)) + " s)";
        };
        refuse("its history reaches back to " + at(state.header.historyFrom) + ", but frame " +
               std::to_string(plan.firstKept) + " needs " + std::to_string(plan.firstKept - plan.firstDrawn) +
               " warm-up frames, from " + at(plan.firstDrawn) +
               (options.warmup ? " (--warmup)" : " (the warm-up policy; --warmup sets another count)"));
    }
    plan.firstDrawn = start.firstDrawn;
    return std::move(state);
}

[[noreturn]] void run(std::span<const char* const> args) {
    platform::catchInterrupts();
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
    FramePlan plan = std::get<FramePlan>(planned);
    if (options.printFrames) {
        std::printf("%lld:%lld\n", static_cast<long long>(plan.firstKept), static_cast<long long>(plan.end));
        platform::exitProcess(0);
    }

    States states;
    const std::string build = buildIdentityOf(options);
    if (!options.stateIn.empty())
        states.in = stateToStartFrom(options, plan, build);
    if (!options.stateOut.empty()) {
        const std::int64_t historyFrom = states.in ? states.in->header.historyFrom : plan.firstDrawn;
        states.out = {options.width, options.height, options.fps, options.stateAfter.value_or(plan.end - 1),
                      0, historyFrom, build};
    }

    const bool video = options.output == OutputKind::video;
    const std::string written = video ? partialVideoName(options.out) : options.out;
    if (const auto why = capture(options, plan, states))
        platform::fail(*why + "; '" + written + "' is incomplete");
    if (video && std::rename(written.c_str(), options.out.c_str()) != 0)
        platform::fail("cannot rename '" + written + "' to '" + options.out + "': " + std::strerror(errno));
    if (!options.stateOut.empty()) {
        if (const auto why = writeStateFile(options.stateOut, states.out, states.outPixels))
            platform::fail("--state-out: " + *why);
    }
    std::printf("%s: %lld frame%s at %dx%d, %d fps, from %s s, after %lld warm-up frames\n", options.out.c_str(),
                static_cast<long long>(plan.keptFrames()), plan.keptFrames() == 1 ? "" : "s", options.width,
                options.height, options.fps, secondsText(frameStart(plan.firstKept, options.fps)).c_str(),
                static_cast<long long>(plan.firstKept - plan.firstDrawn));
    // Like the presentation, the context and window are never torn down.
    platform::exitProcess(0);
}

} // namespace
} // namespace velmora::capture

int main(int argc, char** argv) {
    velmora::capture::run({argv + 1, argv + argc});
}
