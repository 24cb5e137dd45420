#include "ffmpeg_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

FfmpegPipe::FfmpegPipe(const std::vector<std::string>& arguments) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        reason = std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so only standard input survives.
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (error != 0) {
        pid = -1;
        close(ends[1]);
        reason = std::strerror(error);
        return;
    }
    input = ends[1];
}

FfmpegPipe::~FfmpegPipe() {
    if (started())
        finish();
}

bool FfmpegPipe::write(std::span<const unsigned char> bytes) {
    while (!bytes.empty() && input >= 0) {
        const ssize_t n = ::write(input, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return bytes.empty();
}

bool FfmpegPipe::running() {
    if (exitStatus)
        return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return true;
    exitStatus = status;
    return false;
}

std::optional<std::string> FfmpegPipe::finish() {
    if (input >= 0) {
        close(input);
        input = -1;
    }
    while (!exitStatus) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid)
            exitStatus = status;
        else if (errno != EINTR)
            return std::string("cannot wait for ffmpeg: ") + std::strerror(errno);
    }
    const int status = *exitStatus;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::nullopt;
    if (WIFEXITED(status))
        return "ffmpeg exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "ffmpeg ended abnormally";
}

} // namespace velmora::capture
