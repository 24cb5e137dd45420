#include "ffmpeg_output.h"

#include <filesystem>

namespace velmora::capture {
namespace {

std::string asFile(const std::string& path) {
    return "file:" + path;
}

} // namespace

std::vector<std::string> ffmpegArguments(const CaptureOptions& options, const FramePlan& plan) {
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error",
        "-f", "rawvideo", "-pix_fmt", "rgb24",
        "-video_size", std::to_string(options.width) + "x" + std::to_string(options.height),
        "-framerate", std::to_string(options.fps),
        "-i", "pipe:0"};
    const auto append = [&args](std::initializer_list<std::string> more) { args.insert(args.end(), more); };
    switch (options.output) {
    case OutputKind::video:
        // The soundtrack from the first kept frame's start, for as long as
        // the kept frames last.
        append({"-ss", secondsText(frameStart(plan.firstKept, options.fps)),
                "-t", secondsText(frameStart(plan.keptFrames(), options.fps)),
                "-i", asFile(options.soundtrack),
                "-map", "0:v", "-map", "1:a",
                "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-b:a", "192k",
                "-movflags", "+faststart", "-f", "mp4"});
        break;
    case OutputKind::pngSequence:
        // Files numbered by the frame's index on the timeline.
        append({"-c:v", "png", "-f", "image2", "-atomic_writing", "1", "-start_number",
                std::to_string(plan.firstKept)});
        break;
    case OutputKind::chunk:
        // Lossless and intra-only, so that any frame decodes alone and the
        // joined video is encoded once from the pictures as drawn. Each slice
        // carries a CRC, so a damaged file fails to decode. Bit-exact
        // muxing keeps random ids out: the same frames give the same bytes.
        append({"-c:v", "ffv1", "-level", "3", "-g", "1", "-slicecrc", "1", "-pix_fmt", "bgr0",
                "-fflags", "+bitexact", "-flags:v", "+bitexact", "-f", "matroska"});
        break;
    case OutputKind::picture:
        // -update writes the one name as given, with no frame number.
        append({"-c:v", "png", "-f", "image2", "-atomic_writing", "1", "-update", "1", "-frames:v", "1"});
        break;
    }
    append({"-y", asFile(options.output == OutputKind::video ? partialVideoName(options.out) : options.out)});
    return args;
}

std::string partialVideoName(const std::string& out) {
    std::filesystem::path name(out);
    name.replace_extension(".partial" + name.extension().string());
    return name.string();
}

} // namespace velmora::capture
