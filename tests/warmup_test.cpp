// A start mid-show with the warm-up policy's count draws what the show drawn
// in sequence draws at that moment: the capture's --still (the real program)
// at 30 frames per second, and the first frame after an editor seek (the
// transport and the passes, drawn here as the editor draws them) on the
// editor's 60-per-second timeline, at 110 s and at 170 s, where one second
// of warm-up draws another picture.
//
// The pictures are judged by measure (picture_measure.h: block means of
// luma, mean levels), since the path tracer is chaotic to rounding and the
// feedback carries a last-bit change on for seconds. The noise floor is
// measured here: the same run with the field of view or the polar fold
// changed in its last bit, three runs at each rate, each against the show
// over the last frames up to the moment. A start passes when the mean of its
// two measures, as multiples of their floors, is at most `allowance`; one
// second of warm-up, as the capture drew before, and the editor's former 20
// frames must stand above it at 170 s, or the test could not tell.
//
// The show in sequence is drawn from the black frames at 103.5 s: the
// feedback has faded to nothing there, and a run that starts there draws the
// run from 0 bit for bit from ten frames later on (docs/performance.md), at
// a fraction of the cost. The picture is 64 x 36, where the effect holds as
// at the sizes people capture (docs/performance.md).
#include "frame_loop.h"
#include "picture_measure.h"
#include "support/child_process.h"
#include "support/gl_test_context.h"
#include "transport.h"
#include "warmup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using capture::PictureDifference;
using capture::PictureStats;

constexpr int W = 64;
constexpr int H = 36;
constexpr double blackoutSeconds = 103.5;
constexpr double moments[] = {110.0, 170.0};
// The floor is taken over this many frames up to the moment.
constexpr int floorFrames = 5;
constexpr double allowance = 2.0;

PictureStats readFrame() {
    std::vector<unsigned char> bottomUp(std::size_t{W} * H * 3);
    std::vector<unsigned char> rgb(bottomUp.size());
    GLPROC(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < H; ++y)
        std::copy_n(bottomUp.begin() + (H - 1 - y) * W * 3, W * 3, rgb.begin() + y * W * 3);
    return capture::pictureStats(rgb, W, H);
}

// The scene program with `factor *` put before `what`, which occurs once.
std::string nudged(const std::string& what, const std::string& factor) {
    std::string text = test::shaderFile("fragment.frag");
    const auto at = text.find(what);
    EXPECT_NE(at, std::string::npos) << "the scene program no longer holds '" << what << "'";
    EXPECT_EQ(text.find(what, at + 1), std::string::npos) << "'" << what << "' occurs more than once";
    return at == std::string::npos ? text : text.insert(at, factor + " * ");
}

struct Floor {
    double blocks = 0;
    double level = 0;
};

// How far a picture stands from the show's, as the mean of its two measures
// in multiples of their floors.
double multiple(const PictureDifference& d, const Floor& floor) {
    return (d.blocks / floor.blocks + d.level / floor.level) / 2;
}

class WarmupTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::useGlContext(W, H);
        char pattern[] = "/tmp/velmora-warmup-XXXXXX";
        folder = new fs::path(mkdtemp(pattern));
        const auto run = test::runChild({SOUNDTRACK_SYNTH, "tone", "--seconds", "175", (*folder / "track.mp3").string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    static void TearDownTestSuite() {
        fs::remove_all(*folder);
        delete folder;
    }

    // The show in sequence at `fps` from the blackout up to the last moment,
    // with `fragment` as the scene program; the stats of the frames that the
    // floor and the comparisons use, by frame.
    static std::map<long, PictureStats> run(int fps, const std::string& fragment) {
        OffscreenPasses passes = test::offscreenPasses(W, H, fragment);
        glViewport(0, 0, W, H);
        std::map<long, PictureStats> kept;
        int parity = 0;
        const long first = std::lround(blackoutSeconds * fps);
        const long last = std::lround(moments[std::size(moments) - 1] * fps);
        for (long frame = first; frame <= last; ++frame) {
            drawPasses(passes.targets, passes.programs, parity, static_cast<int>(frame * 1000 / fps));
            for (const double moment : moments)
                if (const long at = std::lround(moment * fps); frame > at - floorFrames && frame <= at)
                    kept[frame] = readFrame();
        }
        return kept;
    }

    // The show and its noise floor at each moment, at `fps`.
    struct Reference {
        std::map<double, PictureStats> show;
        std::map<double, Floor> floor;
    };

    static const Reference& reference(int fps) {
        auto [it, inserted] = references.try_emplace(fps);
        if (!inserted)
            return it->second;
        const auto show = run(fps, "");
        const std::string one = "1.00000012", belowOne = "0.99999988";
        const std::vector<std::string> variants = {nudged("radians(60.0) * z);", one),
                                                   nudged("radians(60.0) * z);", belowOne),
                                                   nudged("vec2(m.x, q.y < 0.0 ? -m.y : m.y);", one)};
        std::vector<std::map<long, PictureStats>> nudgedRuns;
        for (const auto& variant : variants)
            nudgedRuns.push_back(run(fps, variant));
        for (const double moment : moments) {
            const long at = std::lround(moment * fps);
            it->second.show[moment] = show.at(at);
            Floor floor;
            int count = 0;
            for (const auto& nudgedRun : nudgedRuns)
                for (long frame = at - floorFrames + 1; frame <= at; ++frame) {
                    const auto d = capture::pictureDifference(show.at(frame), nudgedRun.at(frame));
                    floor.blocks += d.blocks;
                    floor.level += d.level;
                    ++count;
                }
            floor.blocks /= count;
            floor.level /= count;
            it->second.floor[moment] = floor;
        }
        return it->second;
    }

    // The capture program's still at `moment`, 30 fps; `warmup` empty for the
    // policy's count. The stderr line with the count must agree with it.
    static PictureStats still(double moment, const std::string& warmup) {
        const std::string name = (*folder / "still.png").string();
        std::vector<std::string> args = {CAPTURE_PROGRAM, "--soundtrack", (*folder / "track.mp3").string(),
                                         "--size", "64x36", "--fps", "30", "--still", std::to_string(moment),
                                         "--out", name};
        if (!warmup.empty())
            args.insert(args.end(), {"--warmup", warmup});
        test::ChildOptions options;
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.timeLimitSeconds = 600;
        const auto run = test::runChild(args, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const long frames = warmup.empty() ? static_cast<long>(warmupFrames(moment, 30)) : std::stol(warmup);
        EXPECT_NE(run.err.find("warm-up " + std::to_string(frames) + " frames"), std::string::npos) << run.err;
        const auto pixels = test::runChild({"/usr/bin/env", "ffmpeg", "-v", "error", "-i", name, "-f", "rawvideo",
                                            "-pix_fmt", "rgb24", "pipe:1"});
        EXPECT_EQ(pixels.out.size(), std::size_t{W} * H * 3) << pixels.err;
        const std::vector<unsigned char> rgb(pixels.out.begin(), pixels.out.end());
        return capture::pictureStats(rgb, W, H);
    }

    // The first frame the editor shows after a jump to `moment`, drawn as its
    // loop draws the transport's frames, on targets it used before.
    static PictureStats seek(double moment, std::optional<int> warmup) {
        static OffscreenPasses passes = test::offscreenPasses(W, H);
        double position = 0.0;
        const TransportClock clock{[&] { return position; }, [] { return 175.0; },
                                   [&](double seconds) { position = seconds; }, [] {}, [] {}};
        Transport transport(clock, warmup);
        transport.begin(moment);
        glViewport(0, 0, W, H);
        int parity = 0;
        for (;;) {
            const auto frame = transport.nextFrame();
            if (!frame)
                break;
            if (frame->start)
                clearRenderTargets(passes.targets);
            drawPasses(passes.targets, passes.programs, parity, frame->timeMs);
            if (!frame->warmup)
                break;
        }
        return readFrame();
    }

    // Prints the figures and returns the multiple of the floor.
    static double judged(const char* what, double moment, int fps, const PictureStats& picture) {
        const Reference& ref = reference(fps);
        const Floor& floor = ref.floor.at(moment);
        const auto d = capture::pictureDifference(picture, ref.show.at(moment));
        const double m = multiple(d, floor);
        std::printf("  %-28s %5.1f s %2d fps  blocks %6.2f (floor %6.2f)  level %6.2f (floor %5.2f)  x floor %5.2f\n",
                    what, moment, fps, d.blocks, floor.blocks, d.level, floor.level, m);
        return m;
    }

    static inline fs::path* folder = nullptr;
    static inline std::map<int, Reference> references;
};

TEST_F(WarmupTest, StillsWithThePolicyMatchTheShowAndOneSecondDoesNot) {
    for (const double moment : moments) {
        EXPECT_LE(judged("still, policy", moment, 30, still(moment, "")), allowance) << moment << " s";
        EXPECT_GT(judged("still, 1 s (30 frames)", moment, 30, still(moment, "30")), allowance)
            << moment << " s: one second of warm-up passes for the show; the test cannot tell";
    }
}

// At 110 s the show at 60 fps is, at this size, as far from itself after a
// last-bit change as 20 frames of warm-up are from it (floors of about 38
// blocks and 22 levels), so only 170 s can tell the former count apart.
TEST_F(WarmupTest, EditorSeeksWithThePolicyMatchTheShowAndTwentyFramesDoNot) {
    for (const double moment : moments) {
        EXPECT_LE(judged("seek, policy", moment, 60, seek(moment, std::nullopt)), allowance) << moment << " s";
        const double former = judged("seek, 20 frames", moment, 60, seek(moment, 20));
        if (moment == 170.0) {
            EXPECT_GT(former, allowance) << "20 frames of warm-up pass for the show; the test cannot tell";
        }
    }
}

} // namespace
} // namespace velmora
