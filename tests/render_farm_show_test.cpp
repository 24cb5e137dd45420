// The whole show through scripts/render-farm at its defaults, at 64 x 36 and
// 30 fps (the smallest size at which the former defaults, 45 warm-up frames
// and a seam judged by its jump against the motion around it, left visible
// seams), over four job slots, so that runs start mid-show after a warm-up.
// Every seam must hold, byte for byte inside a run, with the chunks after
// visible ones rendered again on their own, and one video come out; and the
// chunks must stand within the noise of the show drawn in sequence from the
// start, at moments across the timeline, at seams and between them.
#include "picture_measure.h"
#include "seam.h"
#include "support/child_process.h"
#include "support/ffprobe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildRun;
using test::runChild;

constexpr int width = 64;
constexpr int height = 36;
constexpr int fps = 30;
constexpr int showFrames = 5700;

// Frame `n` of an FFV1 file as RGB.
capture::Picture frameOf(const fs::path& file, int n) {
    const ChildRun run = runChild({"/usr/bin/env", "ffmpeg", "-v", "error", "-i", file.string(), "-vf",
                                   "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f", "rawvideo",
                                   "-pix_fmt", "rgb24", "pipe:1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return capture::Picture(run.out.begin(), run.out.end());
}

TEST(RenderFarmShow, TheWholeShowAtItsDefaultsHoldsEverySeamAndLooksLikeTheShowInSequence) {
    char pattern[] = "/tmp/velmora-show-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::copy_file(SHOW_SOUNDTRACK, folder / "tarvi-velmora2020.mp3");
    ChildOptions options;
    options.workingDirectory = folder.string();
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.timeLimitSeconds = 3000;

    const ChildRun farm = runChild({RENDER_FARM, "--capture", CAPTURE_PROGRAM, "--size", "64x36", "--fps", "30",
                                    "--jobs", "4", "--out", "show.mp4"},
                                   options);
    ASSERT_EQ(farm.exitCode, 0) << farm.err;
    std::printf("%s", farm.out.c_str());
    const std::regex seamLine(R"(seam (\d+) at frame (\d+) \(.*(, within 2x the floor|, its overlap identical))");
    int seams = 0;
    int identical = 0;
    for (auto it = std::sregex_iterator(farm.out.begin(), farm.out.end(), seamLine); it != std::sregex_iterator();
         ++it) {
        EXPECT_EQ(std::stoi((*it)[1]), ++seams);
        identical += (*it)[3] == ", its overlap identical";
    }
    // 19 chunks of 10 s, cut again at 32.6, 93 and 103.5 s; in four runs,
    // inside which the seams are identical unless a chunk before was
    // rendered again.
    EXPECT_EQ(seams, 21) << farm.out;
    EXPECT_GT(identical, 0) << farm.out;
    EXPECT_NE(farm.out.find("drawn in this run: "), std::string::npos) << farm.out;
    EXPECT_EQ(test::probeStreams(folder / "show.mp4").at("streams.stream.0.nb_read_frames"),
              std::to_string(showFrames));

    const ChildRun sequential = runChild({CAPTURE_PROGRAM, "--size", "64x36", "--fps", "30", "--frames",
                                          "0:" + std::to_string(showFrames), "--warmup", "0", "--out", "sequential.mkv"},
                                         options);
    ASSERT_EQ(sequential.exitCode, 0) << sequential.err;

    // The first frames of chunks (where a chunk's own history is shortest),
    // and frames between seams, through the lit part of the show.
    const capture::PictureDifference floor = capture::noiseFloor(width, height);
    for (const int seconds : {30, 80, 85, 100, 110, 120, 150, 160, 170, 175, 180, 185}) {
        const int n = seconds * fps;
        // The chunk that holds frame n, by its name.
        int chunkStart = -1;
        fs::path chunk;
        for (const auto& entry : fs::directory_iterator(folder / "show.chunks")) {
            int a = 0;
            int b = 0;
            if (std::sscanf(entry.path().filename().c_str(), "chunk-%d-%d.mkv", &a, &b) == 2 &&
                entry.path().extension() == ".mkv" && a <= n && n < b) {
                chunkStart = a;
                chunk = entry.path();
            }
        }
        ASSERT_GE(chunkStart, 0) << seconds << " s";
        const auto chunked = frameOf(chunk, n - chunkStart);
        const auto expected = frameOf(folder / "sequential.mkv", n);
        ASSERT_EQ(chunked.size(), std::size_t{width} * height * 3) << seconds << " s";
        ASSERT_EQ(expected.size(), chunked.size()) << seconds << " s";
        const auto d = capture::pictureDifference(capture::pictureStats(chunked, width, height),
                                                  capture::pictureStats(expected, width, height));
        std::printf("  %3d s: blocks %7.3f, level %7.3f (floor %.3f, %.3f)\n", seconds, d.blocks, d.level,
                    floor.blocks, floor.level);
        EXPECT_LE(d.blocks, capture::floorAllowance * floor.blocks) << seconds << " s";
        EXPECT_LE(d.level, capture::floorAllowance * floor.level) << seconds << " s";
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace velmora
