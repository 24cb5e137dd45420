// The capture program's pieces that need no OpenGL: options, the frame
// timeline, the ffmpeg command line and the progress line.
#include "ffmpeg_output.h"
#include "options.h"
#include "progress.h"
#include "seam.h"
#include "frame_plan.h"
#include "warmup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace velmora::capture {
namespace {

// Takes the vector by value so that a test can pass its arguments as a braced list. The program's
// name is not among them: an empty list gives the defaults.
std::variant<CaptureOptions, HelpRequest, UsageError> parse(std::vector<const char*> args) {
    return parseOptions(args);
}

CaptureOptions parsed(std::vector<const char*> args) {
    auto result = parse(args);
    // A refused command line fails the test but does not end it. ADD_FAILURE is used because the
    // fatal assertions return without a value, which a function returning options cannot do.
    if (const auto* error = std::get_if<UsageError>(&result))
        ADD_FAILURE() << error->message;
    // After a refusal the caller gets default options, as std::get would throw on the other
    // alternatives. A help request also ends here, without a recorded failure.
    return std::holds_alternative<CaptureOptions>(result) ? std::get<CaptureOptions>(result) : CaptureOptions{};
}

std::string errorOf(std::vector<const char*> args) {
    const auto result = parse(args);
    const auto* error = std::get_if<UsageError>(&result);
    // The placeholder holds none of the expected texts, so arguments that were wrongly accepted
    // fail the search and show up plainly in the message.
    return error ? error->message : "(accepted)";
}

TEST(CaptureOptions, DefaultsAreTheEditorPictureAtSixtyFramesIntoAnMp4) {
    const CaptureOptions options = parsed({});
    EXPECT_EQ(options.width, 1280);
    EXPECT_EQ(options.height, 720);
    EXPECT_EQ(options.fps, 60);
    EXPECT_FALSE(options.from);
    EXPECT_FALSE(options.to);
    EXPECT_FALSE(options.still);
    // Unset is not the same as 0: without --warmup the frame plan asks the warm-up policy, while
    // --warmup 0 draws no frame before the first kept one.
    EXPECT_FALSE(options.warmup);
    EXPECT_EQ(options.soundtrack, "tarvi-velmora2020.mp3");
    EXPECT_EQ(options.out, "velmora2020.mp4");
    EXPECT_EQ(options.output, OutputKind::video);
    // The default name follows the kind of output: a still changes the extension from .mp4 to
    // .png.
    EXPECT_EQ(parsed({"--still", "3"}).out, "velmora2020.png");
}

TEST(CaptureOptions, ReadsEveryOptionInBothForms) {
    const CaptureOptions options = parsed({"--size", "320x180", "--fps=30", "--from", "12.5", "--to=20",
                                           "--warmup", "7", "--soundtrack", "a b.mp3", "--out=f-%04d.png"});
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 180);
    EXPECT_EQ(options.fps, 30);
    // Times are held as whole microseconds, so 12.5 s is 12'500'000 exactly and no later frame
    // arithmetic starts from a rounded value.
    EXPECT_EQ(options.from, 12'500'000);
    EXPECT_EQ(options.to, 20'000'000);
    EXPECT_EQ(options.warmup, 7);
    EXPECT_EQ(options.soundtrack, "a b.mp3");
    EXPECT_EQ(options.out, "f-%04d.png");
    EXPECT_EQ(options.output, OutputKind::pngSequence);

    // The upper-case extension is deliberate: s.PNG must be taken as a picture name just like
    // s.png.
    const CaptureOptions still = parsed({"--still", "60", "--out", "s.PNG", "--warmup", "0"});
    EXPECT_EQ(still.still, 60'000'000);
    EXPECT_EQ(still.output, OutputKind::picture);
    EXPECT_EQ(still.warmup, 0);
    EXPECT_TRUE(std::holds_alternative<HelpRequest>(parse({"--fps", "30", "--help"})));
}

TEST(CaptureOptions, BadValuesAreRefusedWithTheirReason) {
    // Each text is only a part of the message, enough to tell which check refused the arguments.
    // Some rows lean on defaults: 63x36 is refused because the output is a video unless told
    // otherwise, and 1.0000001 because its seventh decimal is finer than a microsecond.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"--size", "640"}, "--size: '640' is not WIDTHxHEIGHT"},
        {{"--size", "0x10"}, "--size: '0x10'"},
        {{"--size", "-64x36"}, "--size: '-64x36'"},
        {{"--size", "9000x10"}, "from 1 to 8192"},
        {{"--size", "63x36"}, "a video needs an even width and height"},
        {{"--fps", "abc"}, "--fps: 'abc' is not a whole number"},
        {{"--fps", "0"}, "--fps: '0'"},
        {{"--fps", "2.5"}, "--fps: '2.5'"},
        {{"--from", "-1"}, "--from: '-1' is not a time in seconds"},
        {{"--to", "1e3"}, "--to: '1e3'"},
        {{"--to", "nan"}, "--to: 'nan'"},
        {{"--from", "1.0000001"}, "at most six decimals"},
        {{"--from", "5", "--to", "5"}, "--from must be before --to"},
        {{"--warmup", "-1"}, "--warmup: '-1'"},
        {{"--out", "frame-%s.png"}, "exactly one frame number"},
        {{"--out", "frame-%d-%d.png"}, "exactly one frame number"},
        {{"--out", "frame-%5d.png"}, "exactly one frame number"},
        {{"--out", "frame-%n.png"}, "exactly one frame number"},
        {{"--out", "frame-%.png"}, "exactly one frame number"},
        {{"--out", "movie.avi"}, "must end in .mp4"},
        {{"--out", "one.png"}, "is one picture: give --still"},
        {{"--out", ""}, "--out needs a non-empty path"},
        {{"--still", "5", "--out", "x.mp4"}, "--out must be a .png name"},
        {{"--still", "5", "--out", "x-%03d.png"}, "--out must be a .png name"},
        {{"--still", "5", "--from", "4"}, "takes no --from or --to"},
        {{"--frames", "10"}, "--frames: '10' is not FIRST:END"},
        {{"--frames", "10:10"}, "--frames: '10:10'"},
        {{"--frames", "20:10"}, "--frames: '20:10'"},
        {{"--frames", "-1:10"}, "--frames: '-1:10'"},
        {{"--frames", "0:10", "--from", "1"}, "takes no --from, --to or --still"},
        {{"--frames", "0:10", "--still", "1", "--out", "s.png"}, "takes no --from, --to or --still"},
        {{"--out", "chunk.mkv"}, "is a chunk: give its frames with --frames"},
        {{"--state-out", ""}, "--state-out needs a non-empty path"},
        {{"--state-in="}, "--state-in needs a non-empty path"},
        {{"--state-out", "s.state", "--state-after", "-1"}, "--state-after: '-1' is not a whole frame number"},
        {{"--state-after", "10"}, "give --state-out FILE too"},
        {{"--fps"}, "--fps needs a value"},
        {{"--speed", "2"}, "unknown option '--speed'"},
        {{"out.mp4"}, "unexpected argument 'out.mp4'"},
    };
    for (const auto& [args, expected] : cases)
        EXPECT_NE(errorOf(args).find(expected), std::string::npos)
            << "args starting " << args[0] << ": " << errorOf(args);
}

TEST(CaptureOptions, FrameNumberPatternsHoldExactlyOneIntegerConversion) {
    // A width may be left out or be zero-padded, with one or two digits after the padding zero:
    // %010d is padding plus width 10. A doubled percent sign is plain text and does not count as a
    // conversion.
    for (const char* good : {"f%d.png", "frame-%05d.png", "%010d", "100%%-%d.png", "dir/%02d"})
        EXPECT_TRUE(isFrameNumberPattern(good)) << good;
    // %%d is an escaped percent sign followed by the letter d, so it holds no conversion at all.
    // %005d has a second zero where the width should start, %0d has no width, and %0123d has a
    // width of three digits.
    for (const char* bad : {"f.png", "%d%d", "%s", "%ld", "%-5d", "%+d", "%x", "%00d", "%005d", "%0d", "%0123d",
                            "%%d", "%", "%d%"})
        EXPECT_FALSE(isFrameNumberPattern(bad)) << bad;
}

TEST(CaptureTimeline, FrameTimesAreTruncatedExactly) {
    EXPECT_EQ(frameTimeMs(0, 60), 0);
    // 1000 / 60 is 16.67 and becomes 16; frame 59 is at 983.33 and becomes 983. Rounding to
    // nearest would give 17 for the first.
    EXPECT_EQ(frameTimeMs(1, 60), 16);
    EXPECT_EQ(frameTimeMs(59, 60), 983);
    EXPECT_EQ(frameTimeMs(60, 60), 1000);
    // 1001 frames at 1000 per second are 1.001 s, which in double times 1000
    // truncates to 1000.
    EXPECT_EQ(frameTimeMs(1001, 1000), 1001);
    EXPECT_EQ(frameTimeMs(2, 3), 666);
    // A whole day at 1000 frames per second: the frame number times 1000 is 86'400'000'000, which
    // needs 64-bit arithmetic.
    EXPECT_EQ(frameTimeMs(86'400LL * 1000, 1000), 86'400'000);
}

TEST(CaptureTimeline, RangesAndTrackEndsCountWholeFrames) {
    EXPECT_EQ(firstFrameAtOrAfter(0, 60), 0);
    EXPECT_EQ(firstFrameAtOrAfter(1'000'000, 60), 60);
    // Rounds up: one microsecond past frame 60 already belongs to frame 61, because frame 60
    // started before the moment asked for. A moment exactly on a frame, such as 1.1 s on frame 66,
    // adds nothing.
    EXPECT_EQ(firstFrameAtOrAfter(1'000'001, 60), 61);
    EXPECT_EQ(firstFrameAtOrAfter(1'100'000, 60), 66);
    EXPECT_EQ(firstFrameAtOrAfter(1, 60), 1);
    // 44100 samples are one second: frames 0..59 start before its end.
    EXPECT_EQ(framesInTrack(44'100, 44'100, 60), 60);
    // One sample more than a second reaches past the start of frame 60, so that frame counts too.
    // By the same rule a track of a single sample still has one frame.
    EXPECT_EQ(framesInTrack(44'101, 44'100, 60), 61);
    EXPECT_EQ(framesInTrack(1, 48'000, 60), 1);
    // Frame starts in microseconds round to nearest, unlike the truncated milliseconds above:
    // frame 2 at 3 fps is 666'667 here but 666 there.
    EXPECT_EQ(frameStart(1, 3), 333'333);
    EXPECT_EQ(frameStart(2, 3), 666'667);
    EXPECT_EQ(secondsText(12'500'000), "12.500");
    // At least three decimals are written, and up to six where the value needs them.
    EXPECT_EQ(secondsText(666'667), "0.666667");
    EXPECT_EQ(secondsText(0), "0.000");
}

TEST(CaptureTimeline, PlansDrawTheWarmUpBeforeTheKeptFrames) {
    constexpr std::int64_t trackFrames = 600; // ten seconds at 60 fps
    constexpr Microseconds trackLength = 10'000'000;
    // Gives the plan as "firstDrawn firstKept end", or the error's text, so that one string
    // comparison checks either outcome. The end is exclusive: a still of frame 540 ends at 541.
    const auto plan = [&](std::vector<const char*> args) {
        const auto result = planFrames(parsed(args), trackFrames, trackLength);
        if (const auto* error = std::get_if<UsageError>(&result))
            return error->message;
        const FramePlan& p = std::get<FramePlan>(result);
        return std::to_string(p.firstDrawn) + " " + std::to_string(p.firstKept) + " " + std::to_string(p.end);
    };
    EXPECT_EQ(plan({}), "0 0 600");
    // Without --warmup, what the policy asks for the first kept frame's
    // moment at the capture's rate, and never before frame 0.
    ASSERT_GT(warmupFrames(2.0, 60), 0);
    // Keeps the expected values below meaningful: with a warm-up of 540 frames or more, the plan
    // would be held at frame 0 and the plain subtraction would no longer predict it.
    ASSERT_LT(warmupFrames(9.0, 60), 540);
    EXPECT_EQ(plan({"--from", "2", "--to", "3"}), "0 120 180");
    EXPECT_EQ(plan({"--from", "9", "--to", "10"}), std::to_string(540 - warmupFrames(9.0, 60)) + " 540 600");
    // 0.5 s is frame 30, and 100 warm-up frames would begin at -70, so drawing begins at 0.
    EXPECT_EQ(plan({"--from", "0.5", "--warmup", "100"}), "0 30 600");
    // 2.0001 s times 60 is 120.006, so the first kept frame is 121, and with no warm-up it is also
    // the first drawn.
    EXPECT_EQ(plan({"--from", "2.0001", "--warmup", "0"}), "121 121 600");
    EXPECT_EQ(plan({"--still", "9", "--out", "s.png"}), std::to_string(540 - warmupFrames(9.0, 60)) + " 540 541");
    // 9.98 s falls at 598.8 and becomes frame 599, the last of the track; two warm-up frames put
    // the first drawn at 597.
    EXPECT_EQ(plan({"--still", "9.98", "--out", "s.png", "--warmup", "2"}), "597 599 600");
    // 9.99 s is before the end of the track, yet the next frame start is 600, which is past the
    // last frame, so the still is refused.
    EXPECT_NE(plan({"--still", "9.99", "--out", "s.png"}).find("is not before the end of the soundtrack (10.000 s)"),
              std::string::npos);
    EXPECT_NE(plan({"--to", "11"}).find("--to 11.000 is past the end of the soundtrack"), std::string::npos);
    EXPECT_NE(plan({"--from", "10"}).find("no frame to capture"), std::string::npos);
    // The end of a range may equal the length of the soundtrack; only a later one is refused.
    EXPECT_EQ(plan({"--to", "10"}), "0 0 600");
    // A chunk: its own frames, the warm-up from cleared targets before them.
    EXPECT_EQ(plan({"--frames", "540:600", "--out", "c.mkv"}),
              std::to_string(540 - warmupFrames(9.0, 60)) + " 540 600");
    EXPECT_EQ(plan({"--frames", "300:360", "--out", "c.mkv", "--warmup", "60"}), "240 300 360");
    // Makes sure that the warm-up for frame 20 covers everything before it, so the 0 expected next
    // comes from holding the plan at the start of the show.
    ASSERT_GE(warmupFrames(20.0 / 60, 60), 20);
    EXPECT_EQ(plan({"--frames", "20:40", "--out", "c.mkv"}), "0 20 40");
    EXPECT_EQ(plan({"--frames", "599:600", "--warmup", "0", "--out", "c.mkv"}), "599 599 600");
    // --state-after falls on a frame drawn: a warm-up frame too, but from a
    // state file only the kept frames are drawn.
    EXPECT_EQ(plan({"--frames", "300:360", "--out", "c.mkv", "--warmup", "60", "--state-out", "s", "--state-after",
                    "240"}),
              "240 300 360");
    // 239 is one frame before the warm-up begins. The message names the last frame drawn, 359, not
    // the exclusive end 360.
    EXPECT_NE(plan({"--frames", "300:360", "--out", "c.mkv", "--warmup", "60", "--state-out", "s", "--state-after",
                    "239"})
                  .find("--state-after 239 is not one of the frames drawn, 240 to 359"),
              std::string::npos);
    // A state file replaces the warm-up, so drawing starts at the first kept frame and 299 is
    // never drawn.
    EXPECT_NE(plan({"--frames", "300:360", "--out", "c.mkv", "--state-in", "a", "--state-out", "s", "--state-after",
                    "299"})
                  .find("--state-after 299 is not one of the frames drawn, 300 to 359"),
              std::string::npos);
    EXPECT_NE(plan({"--frames", "300:360", "--out", "c.mkv", "--state-out", "s", "--state-after", "360"})
                  .find("is not one of the frames drawn"),
              std::string::npos);
    EXPECT_NE(plan({"--frames", "0:60", "--out", "c.mkv", "--state-in", "a"}).find("frame 0, which follows no state"),
              std::string::npos);
    // A range that only partly overruns the track is refused, not shortened: a chunk has exactly
    // the frames it was asked for.
    EXPECT_NE(plan({"--frames", "590:601", "--out", "c.mkv"})
                  .find("--frames 590:601 goes past the last frame of the soundtrack (600 frames at 60 fps)"),
              std::string::npos);
}

TEST(CaptureOptions, StateFilesAreNamedAndTheirFrameChosen) {
    const CaptureOptions options = parsed({"--frames", "10:20", "--out", "c.mkv", "--state-in", "a.state",
                                           "--state-out=b.state", "--state-after", "15"});
    EXPECT_EQ(options.stateIn, "a.state");
    EXPECT_EQ(options.stateOut, "b.state");
    EXPECT_EQ(options.stateAfter, 15);
    EXPECT_FALSE(parsed({}).stateAfter);
    EXPECT_TRUE(parsed({}).stateOut.empty());
}

// The one start plan with a state file's history as its only snapshot: taken
// when it reaches back as far as the warm-up it stands in for.
TEST(CaptureTimeline, AStateFileStandsInForTheWarmUpItsHistoryCovers) {
    const CaptureOptions options = parsed({"--warmup", "60"});
    // Builds the history of a state that was drawn from one frame through another, as times in
    // milliseconds at the default 60 fps.
    const auto after = [](std::int64_t from, std::int64_t frame) {
        return FeedbackHistory{frameTimeMs(from, 60), frameTimeMs(frame, 60)};
    };
    const StartPlan cold = planWarmup(options, 300);
    EXPECT_FALSE(cold.snapshot);
    EXPECT_EQ(cold.firstDrawn, 240);
    // The warm-up for frame 300 begins at frame 240. This history begins there too and ends at
    // 299, the frame just before, so nothing has to be drawn again.
    const StartPlan covered = planWarmup(options, 300, after(240, 299));
    ASSERT_TRUE(covered.snapshot);
    EXPECT_EQ(covered.firstDrawn, 300);
    EXPECT_EQ(covered.warmupFrames(), 0);
    // One frame short: frame 241 is at 4016 ms while the warm-up begins at 4000 ms, so the state
    // is passed over.
    EXPECT_FALSE(planWarmup(options, 300, after(241, 299)).snapshot);
    // With no warm-up asked for, any history will do.
    EXPECT_TRUE(planWarmup(parsed({"--warmup", "0"}), 300, after(299, 299)).snapshot);
}

TEST(CaptureOptions, ScriptOptionsAreFlagsWithoutValues) {
    // Each flag is followed directly by another option, so a flag that took a value would swallow
    // its neighbour and fail the checks below.
    const CaptureOptions options =
        parsed({"--print-frames", "--frames=3600:3720", "--progress-lines", "--nudge", "--out", "c.mkv"});
    EXPECT_TRUE(options.printFrames);
    EXPECT_TRUE(options.progressLines);
    EXPECT_TRUE(options.nudge);
    ASSERT_TRUE(options.frames);
    EXPECT_EQ(options.frames->first, 3600);
    EXPECT_EQ(options.frames->end, 3720);
    EXPECT_EQ(options.output, OutputKind::chunk);
    EXPECT_FALSE(parsed({}).printFrames);
    EXPECT_FALSE(parsed({}).progressLines);
    EXPECT_FALSE(parsed({}).nudge);
}

// Pictures of 64 x 36 whose left and right halves have the given grey levels.
Picture halves(std::uint8_t left, std::uint8_t right) {
    Picture picture(64 * 36 * 3);
    // Three bytes make a pixel, so at / 3 is the pixel and its remainder by 64 the column. Byte 96
    // is pixel 32, the first of the right half.
    for (std::size_t at = 0; at < picture.size(); at += 3)
        std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(at), 3, at / 3 % 64 < 32 ? left : right);
    return picture;
}

TEST(CaptureSeam, TheSameFramesFromTwoHistoriesAreComparedAgainstTheNoiseFloor) {
    const PictureDifference floor = noiseFloor(64, 36);
    ASSERT_GT(floor.level, 1.0);
    // The largest whole number of levels within the allowance, and one more.
    const auto within = static_cast<std::uint8_t>(std::floor(floorAllowance * floor.level));
    // One level above the largest allowed, so the two rows that use these values sit on either
    // side of the limit and catch a threshold that moves by a single level.
    const auto beyond = static_cast<std::uint8_t>(within + 1);
    ASSERT_LE(within + 100, 255);
    struct Case {
        const char* what;
        std::vector<Picture> earlier, later;
        bool visible;
    };
    const Case cases[] = {
        {"the same frames", {halves(100, 100), halves(100, 100)}, {halves(100, 100), halves(100, 100)}, false},
        // A camera cut between the overlap's frames is drawn by both chunks.
        {"a cut inside the overlap", {halves(10, 10), halves(250, 250), halves(250, 250)},
         {halves(10, 10), halves(250, 250), halves(250, 250)}, false},
        {"a level within the allowance", {halves(100, 100)}, {halves(static_cast<std::uint8_t>(100 + within), 100 + within)},
         false},
        {"a level beyond it", {halves(100, 100)}, {halves(static_cast<std::uint8_t>(100 + beyond), 100 + beyond)}, true},
        // The mean level is the same; the blocks are not.
        {"the picture's halves swapped", {halves(0, 200)}, {halves(200, 0)}, true},
        // The worst frame counts: the histories differ most at the seam.
        {"only the first frame differs", {halves(0, 0), halves(50, 50)}, {halves(200, 200), halves(50, 50)}, true},
    };
    for (const Case& c : cases) {
        const Seam seam = measureSeam(c.earlier, c.later, 64, 36);
        EXPECT_EQ(seam.visible(), c.visible) << c.what << ": blocks " << seam.difference.blocks << ", level "
                                             << seam.difference.level;
        // The floor kept in the result must be the one for this picture size, since the verdict is
        // measured against it.
        EXPECT_EQ(seam.floor.level, floor.level) << c.what;
    }
    // With the halves swapped, every pixel changes by 200 in all three channels. The Rec. 709 luma
    // weights add up to 1, so the weighted difference is 200, compared with room for rounding in
    // the last bits.
    EXPECT_DOUBLE_EQ(measureSeam(std::vector<Picture>{halves(0, 200)}, std::vector<Picture>{halves(200, 0)}, 64, 36).difference.blocks,
                     200 * 0.2126 + 200 * 0.7152 + 200 * 0.0722);
}

TEST(CaptureSeam, ASizeBetweenMeasuredOnesTakesTheLargerFloorOfTheSmaller) {
    // Compares exactly, because a floor is taken over whole from a measured size and not blended
    // between two.
    const auto same = [](PictureDifference a, PictureDifference b) {
        return a.blocks == b.blocks && a.level == b.level;
    };
    const PictureDifference small = noiseFloor(64, 36);
    const PictureDifference large = noiseFloor(320, 180);
    EXPECT_GT(small.level, large.level);
    EXPECT_GT(small.blocks, large.blocks);
    EXPECT_TRUE(same(noiseFloor(32, 18), small));
    // 160x90 lies between the two sizes and takes the floor of 64x36, the larger one. Sizes
    // outside them use the nearer end, as 32x18 and 1280x720 show.
    EXPECT_TRUE(same(noiseFloor(160, 90), small));
    EXPECT_TRUE(same(noiseFloor(1280, 720), large));
}

TEST(CaptureFfmpeg, CommandLinesNameEveryPathAsAFile) {
    // The names are awkward on purpose: one starts like an option and the other looks like a web
    // address. The file: prefix makes ffmpeg take both as local paths.
    CaptureOptions options = parsed({"--size", "64x36", "--fps", "25", "--soundtrack", "-i evil.mp3", "--out",
                                     "http://host/x.mp4"});
    const FramePlan plan{0, 25, 55};
    const auto video = ffmpegArguments(options, plan);
    // Looks for the words as one unbroken run, so an option must stand directly before its value
    // and in the given order. This matters to ffmpeg, where options apply to the input or output
    // that follows them.
    const auto has = [](const std::vector<std::string>& args, std::vector<std::string> run) {
        return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
    };
    EXPECT_EQ(video.front(), "ffmpeg");
    EXPECT_TRUE(has(video, {"-video_size", "64x36", "-framerate", "25", "-i", "pipe:0"}));
    // At 25 fps the first kept frame, 25, is at 1.000 s, and the 30 frames up to 55 last 1.200 s.
    // The soundtrack is cut to the kept frames, so the warm-up has no part in it.
    EXPECT_TRUE(has(video, {"-ss", "1.000", "-t", "1.200", "-i", "file:-i evil.mp3"}));
    EXPECT_TRUE(has(video, {"-c:v", "libx264"}));
    // Under a name that says it is partial until the last frame is in.
    EXPECT_EQ(video.back(), "file:http://host/x.partial.mp4");
    EXPECT_EQ(partialVideoName("clip.mp4"), "clip.partial.mp4");
    // The marker goes before the last dot only, so the .mp4 ending stays and the dots in the
    // version number are left alone.
    EXPECT_EQ(partialVideoName("out/v1.2.mp4"), "out/v1.2.partial.mp4");

    options = parsed({"--out", "shots/f-%05d.png", "--from", "1"});
    const auto sequence = ffmpegArguments(options, {0, 60, 70});
    // Pictures are numbered by their frame in the show, not from 0, so the first file is
    // f-00060.png.
    EXPECT_TRUE(has(sequence, {"-start_number", "60"}));
    // A picture appears under its name only once written whole.
    EXPECT_TRUE(has(sequence, {"-atomic_writing", "1"}));
    EXPECT_EQ(sequence.back(), "file:shots/f-%05d.png");

    options = parsed({"--frames", "60:70", "--out", "c.mkv"});
    const auto chunk = ffmpegArguments(options, {0, 60, 70});
    EXPECT_TRUE(has(chunk, {"-c:v", "ffv1"}));
    EXPECT_TRUE(has(chunk, {"-fflags", "+bitexact"}));
    // The frames from the pipe are the only input: a chunk carries no sound.
    EXPECT_EQ(std::count(chunk.begin(), chunk.end(), "-i"), 1);
    EXPECT_EQ(chunk.back(), "file:c.mkv");

    options = parsed({"--still", "1", "--out", "-y.png"});
    const auto picture = ffmpegArguments(options, {0, 60, 61});
    // Tells ffmpeg's image writer that the name is one fixed file and not a numbered pattern.
    EXPECT_TRUE(has(picture, {"-update", "1"}));
    EXPECT_EQ(picture.back(), "file:-y.png");
}

TEST(CaptureFfmpeg, AProgramThatCannotStartOrFailsIsReported) {
    FfmpegPipe missing({"velmora-no-such-program"});
    // A program that cannot be found is known at once, with the system's reason, and not only when
    // the pipe is finished.
    EXPECT_FALSE(missing.started());
    EXPECT_EQ(missing.failure(), "No such file or directory");

    // The shell itself starts, so the failure can only show in its exit status, which finish()
    // reports.
    FfmpegPipe failing({"sh", "-c", "exit 3"});
    ASSERT_TRUE(failing.started());
    EXPECT_EQ(failing.finish(), "ffmpeg exited with status 3");

    // wc reads until its input ends, so finish() must close the pipe before it waits or both sides
    // would wait forever. The script succeeds only if exactly six bytes arrived, and success is
    // reported as nullopt.
    FfmpegPipe reading({"sh", "-c", "test \"$(wc -c)\" -eq 6"});
    ASSERT_TRUE(reading.started());
    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(reading.write(bytes));
    EXPECT_EQ(reading.finish(), std::nullopt);
}

// A parent may hand SIGCHLD down ignored; the system would then reap ffmpeg
// itself and its exit status would be lost.
TEST(CaptureFfmpeg, AnInheritedIgnoredSigchldLeavesTheExitStatusToBeRead) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    // The old setting is kept in before and put back at the end, since signal handling belongs to
    // the whole process and later tests share it. It must be changed before a program starts.
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
    const struct {
        const char* script;
        std::optional<std::string> expected;
    } cases[] = {{"exit 0", std::nullopt}, {"exit 3", "ffmpeg exited with status 3"}};
    // Success and failure are both tried, as a finish() that lost the status and gave one fixed
    // answer could still satisfy one of them.
    for (const auto& c : cases) {
        FfmpegPipe program({"sh", "-c", c.script});
        ASSERT_TRUE(program.started()) << program.failure();
        EXPECT_EQ(program.finish(), c.expected) << c.script;
    }
    sigaction(SIGCHLD, &before, nullptr);
}

TEST(CaptureProgress, TheLineShowsFramesRateAndTimeLeft) {
    // With no frame done and no time passed there is no rate to work out, so the rate and the time
    // left are omitted.
    EXPECT_EQ(progressLine(0, 600, 0, 0), "[..............................] 0/600 frames");
    // 120 frames in 50 s are 2.40 fps, and the 480 left take 200 s, or 3:20. A fifth of the 30 bar
    // cells are filled.
    EXPECT_EQ(progressLine(120, 600, 0, 50), "[######........................] 120/600 frames  2.40 fps  3:20 left");
    EXPECT_EQ(progressLine(600, 600, 0, 20), "[##############################] 600/600 frames  30.0 fps  0:00 left");
    // 9999 frames at one per second are 2 h 46 min 39 s; hours appear only when needed. The bar
    // rounds down, so one frame in 10000 fills no cell.
    EXPECT_EQ(progressLine(1, 10000, 0, 1), "[..............................] 1/10000 frames  1.00 fps  2:46:39 left");
    // The warm-up's own count while its frames are drawn, and not after.
    EXPECT_EQ(progressLine(0, 600, 360, 0), "[..............................] 0/600 frames  warm-up 0/360");
    EXPECT_EQ(progressLine(120, 600, 360, 50),
              "[######........................] 120/600 frames  2.40 fps  3:20 left  warm-up 120/360");
    // The count goes away once all 360 warm-up frames are drawn. They are part of the 600, so the
    // 240 left at 2.40 fps take 100 s.
    EXPECT_EQ(progressLine(360, 600, 360, 150), "[##################............] 360/600 frames  2.40 fps  1:40 left");
}

} // namespace
} // namespace velmora::capture
