// The page's player in plain C++: keys to commands, where moves land, the
// bar's frames, the address that holds the moment shown, and the
// timeline's texts.
#include "frame_timeline.h"
#include "page_address.h"
#include "page_options.h"
#include "player_commands.h"
#include "timeline_text.h"

#include <gtest/gtest.h>

#include <variant>

namespace velmora::page {
namespace {

TEST(PagePlayer, KeysAreTheEditorsWhereTheyFit) {
    struct Case {
        const char* key;
        bool shift;
        bool modified;
        bool paused;
        PlayerCommand command;
    };
    // `none` leaves a key to the browser, while `ignored` takes it and does nothing. A modifier
    // turns even a known key such as f into `none`, but shift does not: it selects the frame steps
    // for the arrows and makes no difference to the F key.
    const Case cases[] = {
        {" ", false, false, false, PlayerCommand::togglePause},
        {" ", false, false, true, PlayerCommand::togglePause},
        {"ArrowLeft", false, false, false, PlayerCommand::back},
        {"ArrowRight", false, false, true, PlayerCommand::forward},
        {"PageUp", false, false, false, PlayerCommand::pageBack},
        {"PageDown", false, false, false, PlayerCommand::pageForward},
        {"Home", false, false, false, PlayerCommand::home},
        {"ArrowLeft", true, false, true, PlayerCommand::frameBack},
        {"ArrowRight", true, false, true, PlayerCommand::frameForward},
        // Frame steps only while paused; the key is still kept from the page.
        {"ArrowLeft", true, false, false, PlayerCommand::ignored},
        {"ArrowRight", true, false, false, PlayerCommand::ignored},
        {"f", false, false, false, PlayerCommand::fullscreen},
        {"F", true, false, false, PlayerCommand::fullscreen},
        {"Escape", false, false, false, PlayerCommand::end},
        // The browser's own shortcuts and keys the page has no use for.
        {"ArrowLeft", false, true, false, PlayerCommand::none},
        {"f", false, true, false, PlayerCommand::none},
        {"Tab", false, false, false, PlayerCommand::none},
        {"ArrowUp", false, false, false, PlayerCommand::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playerCommand(c.key, c.shift, c.modified, c.paused), c.command)
            << c.key << (c.shift ? " shift" : "") << (c.modified ? " ctrl" : "") << (c.paused ? " paused" : "");
}

TEST(PagePlayer, MovesLandOnTheTimelineWithinTheTrack) {
    struct Case {
        PlayerCommand command;
        std::int64_t shown;
        std::int64_t trackFrames;
        std::int64_t landed;
    };
    // The arrows move 300 frames and the page keys 1800, which is 5 s and 30 s at 60 fps. Results
    // are held between 0 and the last frame: 9900 + 300 would be 10200 and lands on 9999, and 1000
    // - 1800 lands on 0.
    const Case cases[] = {
        {PlayerCommand::forward, 100, 10000, 400},
        {PlayerCommand::back, 400, 10000, 100},
        {PlayerCommand::back, 100, 10000, 0},
        {PlayerCommand::forward, 9900, 10000, 9999},
        {PlayerCommand::pageForward, 100, 10000, 1900},
        {PlayerCommand::pageBack, 5000, 10000, 3200},
        {PlayerCommand::pageBack, 1000, 10000, 0},
        {PlayerCommand::pageForward, 9000, 10000, 9999},
        {PlayerCommand::home, 7777, 10000, 0},
        {PlayerCommand::frameForward, 41, 10000, 42},
        {PlayerCommand::frameBack, 42, 10000, 41},
        {PlayerCommand::frameBack, 0, 10000, 0},
        {PlayerCommand::frameForward, 9999, 10000, 9999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movedFrame(c.command, c.shown, c.trackFrames), c.landed)
            << static_cast<int>(c.command) << " from " << c.shown;
    // Commands that do not move the picture must give a result that tests false, even with a valid
    // frame and track.
    for (const PlayerCommand still : {PlayerCommand::none, PlayerCommand::ignored, PlayerCommand::togglePause,
                                      PlayerCommand::fullscreen, PlayerCommand::end})
        EXPECT_FALSE(movedFrame(still, 50, 100)) << static_cast<int>(still);
}

TEST(PagePlayer, TheBarsFractionIsAFrameOfTheTrack) {
    EXPECT_EQ(frameAtFraction(0.0, 600), 0);
    EXPECT_EQ(frameAtFraction(-0.3, 600), 0);
    EXPECT_EQ(frameAtFraction(0.5, 600), 300);
    // 0.999 x 600 is 599.4, which gives frame 599. At 1.0 the product is 600, one past the last
    // frame, so it has to be limited.
    EXPECT_EQ(frameAtFraction(0.999, 600), 599);
    // The right end and past it: the last frame, never the end of the track.
    EXPECT_EQ(frameAtFraction(1.0, 600), 599);
    EXPECT_EQ(frameAtFraction(1.7, 600), 599);
}

TEST(PagePlayer, TheAddressHoldsTheMomentShownAndKeepsTheOtherFields) {
    struct Case {
        const char* query;
        std::optional<std::int64_t> frame;
        const char* address;
    };
    // The old `t` fields and empty fields are dropped, and the new time goes last. Names are
    // compared whole, so `tt` stays while a bare `t` goes. Without a frame no time is written, and
    // if no other field is left the result is empty, without even the question mark. Frame 1
    // starts at 0.01666... s and is written as 0.016, cut and not rounded.
    const Case cases[] = {
        {"", 90, "?t=1.500"},
        {"?size=64x36", 90, "?size=64x36&t=1.500"},
        {"?t=20&size=64x36", 1, "?size=64x36&t=0.016"},
        {"?size=64x36&t=20&note=a", std::nullopt, "?size=64x36&note=a"},
        {"?t=3", std::nullopt, ""},
        {"?size=64x36&t&t=2&&tt=4", 0, "?size=64x36&tt=4&t=0.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(queryWithTime(c.query, c.frame), c.address) << c.query;
}

TEST(PagePlayer, ThePageOpenedFromTheAddressShowsTheSameFrame) {
    // 12000 frames are 200 s at 60 fps. Cutting the time to milliseconds is what makes the trip
    // exact: frame 1 becomes 0.016 s, or 0.96 frames, and the first frame at or after that is 1
    // again. Rounded to 0.017 s it would be 1.02 frames and open on frame 2. A frame lasts over 16
    // ms, so losing less than 1 ms cannot reach the frame before.
    for (std::int64_t frame = 0; frame < 12000; ++frame) {
        const auto parsed = parsePageOptions(queryWithTime("?size=16x9", frame));
        ASSERT_TRUE(std::holds_alternative<PageOptions>(parsed)) << frame;
        ASSERT_EQ(firstFrameAtOrAfter(std::get<PageOptions>(parsed).start, 60), frame);
    }
}

TEST(PagePlayer, TheTimelineShowsMinutesAndSeconds) {
    EXPECT_EQ(clockText(0.0), "0:00");
    EXPECT_EQ(clockText(-1.0), "0:00");
    // Seconds are cut, not rounded, so the text does not run ahead of the position.
    EXPECT_EQ(clockText(9.99), "0:09");
    EXPECT_EQ(clockText(60.0), "1:00");
    EXPECT_EQ(clockText(188.0), "3:08");
    // Minutes go on past 59; there is no hours field.
    EXPECT_EQ(clockText(3665.0), "61:05");
    EXPECT_EQ(timelineText(100.5, 188.0), "1:40 / 3:08");
}

} // namespace
} // namespace velmora::page
