/*
 * Checks how a page's query string becomes a picture size, a start time and an optional still
 * time, and which values are refused. `parsePageOptions` returns a variant that holds either the
 * options or a message, so each test checks which one it got before reading it. It knows nothing
 * of the soundtrack; `refusedByTrack` takes the parsed options afterwards and compares their times
 * with the track's frames. Times are whole microseconds.
 */
#include "page_options.h"

#include <gtest/gtest.h>

namespace velmora::page {
namespace {

TEST(PageOptions, ReadsSizeStartAndStillAndLeavesOtherParametersAlone) {
    struct Case {
        const char* query;
        int width, height;
        Microseconds start;
        // An optional, so that a query without `still` differs from one that asks for time 0.
        std::optional<Microseconds> still;
    };
    const Case cases[] = {
        {"", 1920, 1080, 0, std::nullopt},
        {"?", 1920, 1080, 0, std::nullopt},
        {"?size=320x180", 320, 180, 0, std::nullopt},
        {"?t=95.5", 1920, 1080, 95'500'000, std::nullopt},
        {"?still=70&size=320x180", 320, 180, 0, 70'000'000},
        {"size=64x36&t=1&lang=fi&still=0.25", 64, 36, 1'000'000, 250'000},
        // The command lines' limits: sides to 8192, a day, six decimals.
        {"?size=8192x1&t=86400&still=1.000001", 8192, 1, 86'400'000'000, 1'000'001},
    };
    for (const auto& c : cases) {
        const auto parsed = parsePageOptions(c.query);
        // The streamed text is evaluated only when the check fails, so `std::get<std::string>`
        // does not throw while the variant holds options.
        ASSERT_TRUE(std::holds_alternative<PageOptions>(parsed)) << c.query << ": " << std::get<std::string>(parsed);
        const auto& options = std::get<PageOptions>(parsed);
        EXPECT_EQ(options.width, c.width) << c.query;
        EXPECT_EQ(options.height, c.height) << c.query;
        EXPECT_EQ(options.start, c.start) << c.query;
        EXPECT_EQ(options.still, c.still) << c.query;
    }
}

TEST(PageOptions, RefusesWhatIsNotASizeOrATimeNamingTheParameter) {
    const std::string size = " is not a picture size WxH with each side from 1 to 8192 (like 1280x720)";
    const std::string time = " is not a time in seconds (like 12 or 12.5, at most six decimals, at most a day)";
    // 400 nines lie far beyond the largest double, about 1.8e308.
    const std::string longNumber(400, '9');
    // Each message repeats the name and value as typed, so the whole text is compared. Several
    // cases sit just past a limit: 8193 is one over the largest side, 1.0000001 has seven
    // decimals, and .25 lacks the digit before the point that 0.25 has.
    const std::pair<std::string, std::string> cases[] = {
        {"?size=wide", "size=wide" + size},
        {"?size=320x", "size=320x" + size},
        {"?size=0x180", "size=0x180" + size},
        {"?size=8193x180", "size=8193x180" + size},
        {"?size=-3x4", "size=-3x4" + size},
        {"?size=99999999999999999999x9", "size=99999999999999999999x9" + size},
        {"?t=-5", "t=-5" + time},
        {"?t=1e3", "t=1e3" + time},
        {"?t=", "t=" + time},
        {"?still=.", "still=." + time},
        {"?still=.25", "still=.25" + time},
        {"?still=1.2.3", "still=1.2.3" + time},
        {"?still=1.0000001", "still=1.0000001" + time},
        // Past a day: beyond it the frame timeline would leave an int.
        {"?size=64x36&still=40000000", "still=40000000" + time},
        {"?t=86400.000001", "t=86400.000001" + time},
        // More digits than a double holds: refused, never thrown.
        {"?t=" + longNumber, "t=" + longNumber + time},
    };
    for (const auto& [query, message] : cases) {
        const auto parsed = parsePageOptions(query);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << query;
        EXPECT_EQ(std::get<std::string>(parsed), message);
    }
}

TEST(PageOptions, RefusesAStartOrAStillAtOrPastTheEndOfTheTrack) {
    // Two seconds at 60 fps: frames 0 to 119.
    const Microseconds length = 2'000'000;
    // `frames` and `length` must agree at the 60 fps passed below: 2 s x 60 = 120.
    const std::int64_t frames = 120;
    struct Case {
        const char* query;
        const char* refusal;
    };
    // A time counts as the first frame at or after it: 1.98 s x 60 is 118.8, so frame 119, which
    // exists. Refusals are written from the parsed microseconds, not the typed text, so `t=2`
    // comes back as 2.000 while 1.983334 keeps its six decimals.
    const Case cases[] = {
        {"?t=0", nullptr},
        {"?t=1.98", nullptr},
        {"?still=1.983333", nullptr},
        // Frame 119 starts at 1.983333... s: a moment after it has no frame.
        {"?still=1.983334", "still=1.983334 is not before the end of the soundtrack (2.000 s)"},
        {"?t=2", "t=2.000 is not before the end of the soundtrack (2.000 s)"},
        {"?t=1&still=86400", "still=86400.000 is not before the end of the soundtrack (2.000 s)"},
    };
    for (const auto& c : cases) {
        const auto parsed = parsePageOptions(c.query);
        ASSERT_TRUE(std::holds_alternative<PageOptions>(parsed)) << c.query;
        const auto refusal = refusedByTrack(std::get<PageOptions>(parsed), frames, length, 60);
        // A null `refusal` means the options are accepted; both sides then become "(none)", as a
        // string cannot be built from a null pointer.
        EXPECT_EQ(refusal.value_or("(none)"), c.refusal ? c.refusal : "(none)") << c.query;
    }
}

} // namespace
} // namespace velmora::page
