// The editor's command line and window title.
#include "editor_options.h"
#include "editor_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Takes the arguments without a program name in front. The result holds exactly one of the
// options, a help request or an error.
std::variant<EditorOptions, HelpRequest, UsageError> parse(const std::vector<const char*>& args) {
    return parseEditorOptions(args);
}

// An option not given stays an empty optional, which differs from a given zero. Only the snapshot
// memory has a number at once: 512 MiB, or 536,870,912 bytes.
TEST(EditorOptions, WithoutArgumentsNothingChanges) {
    const auto parsed = parse({});
    ASSERT_TRUE(std::holds_alternative<EditorOptions>(parsed));
    const auto& options = std::get<EditorOptions>(parsed);
    EXPECT_FALSE(options.beginAt());
    EXPECT_FALSE(options.loopStart);
    EXPECT_FALSE(options.warmupFrames) << "the warm-up policy's count";
    EXPECT_EQ(options.snapshotBytes(), std::size_t{512} << 20);
}

TEST(EditorOptions, GoodValuesAreTaken) {
    // Values may follow as the next argument or after an equals sign, and both forms are mixed
    // here. If the parse were refused, std::get would throw and fail the test.
    auto options = std::get<EditorOptions>(parse({"--start", "100", "--warmup=0"}));
    EXPECT_EQ(options.beginAt(), 100.0);
    // Zero is a count that was asked for, so it must not be taken for the empty value that leaves
    // the choice to the policy.
    EXPECT_EQ(options.warmupFrames, 0);

    options = std::get<EditorOptions>(parse({"--loop", "95:110.5"}));
    EXPECT_EQ(options.loopStart, 95.0);
    EXPECT_EQ(options.loopEnd, 110.5);
    EXPECT_EQ(options.beginAt(), 95.0) << "a loop begins at its start";

    // A start inside the loop wins over the loop's own start. An empty result from
    // checkAgainstTrack means that the times fit.
    options = std::get<EditorOptions>(parse({"--loop=95:110", "--start", "100.25"}));
    EXPECT_EQ(options.beginAt(), 100.25);
    EXPECT_FALSE(checkAgainstTrack(options, 188.0));

    options = std::get<EditorOptions>(parse({"--snapshot-memory", "0"}));
    EXPECT_EQ(options.snapshotBytes(), 0u) << "keeps none";
    options = std::get<EditorOptions>(parse({"--snapshot-memory=65536"}));
    // The largest value accepted. The shift is done in std::size_t because 65536 << 20 is 2 to the
    // 36th, too large for a 32-bit int.
    EXPECT_EQ(options.snapshotBytes(), std::size_t{65536} << 20);

    EXPECT_TRUE(std::holds_alternative<HelpRequest>(parse({"--help"})));
}

// The bounds are tested one step outside, such as 65537 MiB. The start of 30 against the loop
// 10:20 is good by itself and is refused only once both options are known.
TEST(EditorOptions, BadValuesSayWhatIsWrong) {
    const struct {
        std::vector<const char*> args;
        std::string message;
    } cases[] = {
        {{"--start", "abc"}, "--start: 'abc' is not a time in seconds"},
        {{"--start", "-5"}, "--start: '-5' is not a time in seconds"},
        {{"--start"}, "--start needs a value"},
        {{"--loop", "100"}, "--loop: '100' is not FROM:TO in seconds"},
        {{"--loop", "110:100"}, "--loop: '110:100' must start before it ends"},
        {{"--loop", "100:100"}, "--loop: '100:100' must start before it ends"},
        {{"--loop", "1:x"}, "--loop: '1:x' is not FROM:TO"},
        {{"--warmup", "-1"}, "--warmup: '-1' is not a whole number of frames"},
        {{"--warmup", "2.5"}, "--warmup: '2.5' is not a whole number of frames"},
        {{"--warmup", "100001"}, "--warmup: '100001' is not a whole number of frames"},
        {{"--snapshot-memory", "-1"}, "--snapshot-memory: '-1' is not a whole number of MiB from 0 to 65536"},
        {{"--snapshot-memory", "1e3"}, "--snapshot-memory: '1e3' is not a whole number of MiB"},
        {{"--snapshot-memory", "65537"}, "--snapshot-memory: '65537' is not a whole number of MiB"},
        {{"--snapshot-memory"}, "--snapshot-memory needs a value"},
        {{"--loop", "10:20", "--start", "30"}, "--start 30.000 is outside the --loop range 10.000 to 20.000"},
        {{"--fast"}, "unknown option '--fast'"},
        {{"100"}, "unexpected argument '100'"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.args);
        // This has to stop the test, since reading the message from another alternative would
        // throw.
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.message;
        // Searching backwards from position 0 can match only at the beginning, so each expected
        // text is a prefix and may leave out the end of the message.
        EXPECT_EQ(std::get<UsageError>(parsed).message.rfind(c.message, 0), 0u)
            << std::get<UsageError>(parsed).message;
    }
}

// The two limits differ at the very end of the track: a start at 188 s of 188 s is refused, but a
// loop may end there.
TEST(EditorOptions, TimesMustFitTheTrack) {
    const auto start = std::get<EditorOptions>(parse({"--start", "188"}));
    EXPECT_EQ(checkAgainstTrack(start, 188.0), "--start 188.000 is not before the end of the soundtrack (188.000 s)");
    EXPECT_FALSE(checkAgainstTrack(start, 188.5));
    const auto loop = std::get<EditorOptions>(parse({"--loop", "100:190"}));
    EXPECT_EQ(checkAgainstTrack(loop, 188.0), "--loop ends at 190.000, past the end of the soundtrack (188.000 s)");
    EXPECT_FALSE(checkAgainstTrack(std::get<EditorOptions>(parse({"--loop", "100:188"})), 188.0));
}

TEST(EditorTitle, ShowsTimeLengthRateAndEachStateThatHolds) {
    EXPECT_EQ(clockText(100.0), "1:40.000");
    EXPECT_EQ(clockText(0.0), "0:00.000");
    EXPECT_EQ(clockText(1.9999), "0:01.999") << "truncated, as the shaders see it";
    EXPECT_EQ(clockText(188.0), "3:08.000");
    // Minutes run on past 59 with no field for hours.
    EXPECT_EQ(clockText(3600.5), "60:00.500");
    EXPECT_EQ(clockTextMs(6650), "0:06.650");

    TitleState state;
    state.shownMs = 100'000;
    state.durationSeconds = 188.0;
    EXPECT_EQ(editorTitle(state), "1:40.000 / 3:08.000");
    // The rate is rounded to one decimal, unlike the times, which are cut off: 0.66 shows as 0.7.
    state.framesPerSecond = 0.66;
    EXPECT_EQ(editorTitle(state), "1:40.000 / 3:08.000 | 0.7 fps");
    // The rate of 0.66 is still set from above, yet the expected title has none once these states
    // hold. The other parts keep a fixed order, with the reload failure last.
    state.paused = true;
    state.loop = LoopRange{95.0, 110.5};
    state.warmupDrawn = 3;
    state.warmupTotal = 20;
    state.reloadFailure = "post.frag: 0:2(27): error: syntax error";
    EXPECT_EQ(editorTitle(state), "1:40.000 / 3:08.000 | paused | loop 1:35.000-1:50.500 | warm-up 3/20 | "
                                  "post.frag: 0:2(27): error: syntax error");
}

TEST(EditorTitle, TheRateIsOverAtLeastASecond) {
    FrameRate rate;
    rate.frameDrawn(10.0);
    EXPECT_FALSE(rate.perSecond());
    // The first frame only starts the measuring. The second comes 1.5 s later, so one frame in 1.5
    // s gives about 0.667.
    rate.frameDrawn(11.5);
    ASSERT_TRUE(rate.perSecond());
    EXPECT_NEAR(*rate.perSecond(), 1.0 / 1.5, 1e-9);
    // Thirty frames end exactly one second after 11.5. The slow stretch before must no longer
    // count: 31 frames over the whole 2.5 s would give 12.4, not 30.
    for (int k = 1; k <= 30; ++k)
        rate.frameDrawn(11.5 + k / 30.0);
    EXPECT_NEAR(*rate.perSecond(), 30.0, 1e-6);
    rate.reset();
    EXPECT_FALSE(rate.perSecond());
}

} // namespace
} // namespace velmora
