/*
 * Runs parsePageOptions over two tables of query strings. The result is a variant, holding either
 * the PageOptions or an error text, so each test checks which alternative it got before reading
 * it.
 */
#include "page_options.h"

#include <gtest/gtest.h>

namespace velmora::web {
namespace {

TEST(PageOptions, ReadsSizeStartAndStillAndLeavesOtherParametersAlone) {
    struct Case {
        const char* query;
        int width, height;
        double start;
        std::optional<double> still;
    };
    // A missing parameter keeps its default: 1920 by 1080, start 0, no still. The last row has no
    // leading question mark, an unknown lang and a bare .25, which must read as 0.25.
    const Case cases[] = {
        {"", 1920, 1080, 0.0, std::nullopt},
        {"?", 1920, 1080, 0.0, std::nullopt},
        {"?size=320x180", 320, 180, 0.0, std::nullopt},
        {"?t=95.5", 1920, 1080, 95.5, std::nullopt},
        {"?still=70&size=320x180", 320, 180, 0.0, 70.0},
        {"size=64x36&t=1&lang=fi&still=.25", 64, 36, 1.0, 0.25},
    };
    for (const auto& c : cases) {
        const auto parsed = parsePageOptions(c.query);
        // The error text is fetched only when the assertion fails, so std::get cannot throw on a
        // good parse.
        ASSERT_TRUE(std::holds_alternative<PageOptions>(parsed)) << c.query << ": " << std::get<std::string>(parsed);
        const auto& options = std::get<PageOptions>(parsed);
        EXPECT_EQ(options.width, c.width) << c.query;
        EXPECT_EQ(options.height, c.height) << c.query;
        // Exact comparison works because the table's times, such as 95.5, have exact binary
        // values.
        EXPECT_EQ(options.start, c.start) << c.query;
        EXPECT_EQ(options.still, c.still) << c.query;
    }
}

TEST(PageOptions, RefusesWhatIsNotASizeOrATimeNamingTheParameter) {
    // 1e3 is refused although strtod would read it as 1000.
    const std::pair<const char*, const char*> cases[] = {
        {"?size=wide", "size=wide is not a picture size WxH with sides from 1 to 4096"},
        {"?size=320x", "size=320x is not a picture size WxH with sides from 1 to 4096"},
        {"?size=0x180", "size=0x180 is not a picture size WxH with sides from 1 to 4096"},
        {"?size=8192x180", "size=8192x180 is not a picture size WxH with sides from 1 to 4096"},
        {"?size=-3x4", "size=-3x4 is not a picture size WxH with sides from 1 to 4096"},
        {"?t=-5", "t=-5 is not a time in seconds"},
        {"?t=1e3", "t=1e3 is not a time in seconds"},
        {"?t=", "t= is not a time in seconds"},
        {"?still=.", "still=. is not a time in seconds"},
        {"?still=1.2.3", "still=1.2.3 is not a time in seconds"},
    };
    for (const auto& [query, message] : cases) {
        const auto parsed = parsePageOptions(query);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << query;
        EXPECT_EQ(std::get<std::string>(parsed), message);
    }
}

} // namespace
} // namespace velmora::web
