// The command-line toolkit that the editor, the capture and the benchmark
// share, and the three programs reading times through it alike.
#include "bench/options.h"
#include "capture/options.h"
#include "command_line.h"
#include "editor_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {
namespace {

// Every text is read with the bounds 0 to 9. "007" passes because the value is bounded, not the
// count of digits. "10" is all digits but above the bound, and the twenty-digit text exceeds what
// 64 bits hold, so it must be refused and not wrap round into the range.
TEST(CommandLine, WholeNumbersAreDigitsOnlyWithinTheirBounds) {
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {{"0", 0},           {"7", 7},           {"007", 7},           {"10", std::nullopt},
                 {"", std::nullopt},  {"-1", std::nullopt}, {"+5", std::nullopt}, {"5 ", std::nullopt},
                 {"0x5", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseWhole(c.text, 0, 9), c.expected) << "'" << c.text << "'";
}

// The comparison is in whole microseconds with no tolerance. "86400" is accepted as maxTime itself
// and one microsecond more is refused, while a seventh decimal is refused and not rounded away.
TEST(CommandLine, SecondsAreReadExactlyToTheMicrosecond) {
    const struct {
        const char* text;
        std::optional<Microseconds> expected;
    } cases[] = {{"0", 0},          {"1.001", 1'001'000}, {"12.5", 12'500'000}, {"0.000001", 1},
                 {"86400", maxTime}, {"", std::nullopt},   {".5", std::nullopt},  {"5.", std::nullopt},
                 {"+5", std::nullopt}, {"5s", std::nullopt}, {"0x10", std::nullopt}, {"1e2", std::nullopt},
                 {"86400.000001", std::nullopt}, {"1.2.3", std::nullopt}, {" 5", std::nullopt},
                 {"1.0000001", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseSeconds(c.text), c.expected) << "'" << c.text << "'";
}

TEST(CommandLine, RangesAreTwoSidesAroundAColon) {
    // The reader of one side is handed to parseRange, so "3:700" fails by this bound of 100 and
    // not by a rule about ranges. Order is left to the caller: "7:3" comes back as it stands.
    const auto whole = [](std::string_view side) { return parseWhole(side, 0, 100); };
    using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
    const struct {
        const char* text;
        Range expected;
    } cases[] = {{"3:7", std::pair<std::int64_t, std::int64_t>{3, 7}},
                 {"7:3", std::pair<std::int64_t, std::int64_t>{7, 3}},
                 {"3", std::nullopt}, {"3:", std::nullopt}, {":7", std::nullopt}, {"3:7:9", std::nullopt},
                 {"3:700", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseRange(c.text, whole), c.expected) << "'" << c.text << "'";
}

// The largest side accepted is 8192. "0x10" is a width of zero here, not a hexadecimal number.
TEST(CommandLine, PictureSizesAreWidthByHeightInDigits) {
    const struct {
        const char* text;
        int width; // 0: refused
        int height;
    } cases[] = {{"1280x720", 1280, 720}, {"1x1", 1, 1},     {"8192x8192", 8192, 8192}, {"8193x10", 0, 0},
                 {"0x10", 0, 0},          {"10x", 0, 0},     {"x10", 0, 0},             {"10X10", 0, 0},
                 {"+10x10", 0, 0},        {"10x10x10", 0, 0}};
    for (const auto& c : cases) {
        const auto size = parsePictureSize(c.text);
        EXPECT_EQ(size.has_value(), c.width != 0) << c.text;
        // Without this guard a case wrongly refused would read an empty optional; with it the
        // mismatch is reported above and the remaining cases still run.
        if (size && c.width != 0) {
            EXPECT_EQ(size->width, c.width) << c.text;
            EXPECT_EQ(size->height, c.height) << c.text;
        }
    }
}

// Each program's answer to one time given on its command line: accepted or
// refused.
template <typename Parse>
bool accepts(Parse parse, std::vector<std::string> args) {
    // These pointers borrow from the strings in args, which is held by value and left unchanged,
    // so they stay valid throughout the call.
    std::vector<const char*> pointers;
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    const auto parsed = parse(std::span<const char* const>(pointers));
    // Accepted means the first alternative of the result, so each program's parser must list its
    // options type first; a help request would count as refused.
    return parsed.index() == 0;
}

TEST(CommandLine, EditorCaptureAndBenchmarkReadTheSameTimes) {
    for (const char* time : {"0", "12.5", "0.000001", "86400", "1e2", "-1", "12.", "0.0000001", "86401", "inf"}) {
        // The expected answer comes from parseSeconds itself, so this checks agreement only; which
        // times are right is settled by the test of parseSeconds.
        const bool expected = parseSeconds(time).has_value();
        EXPECT_EQ(accepts(parseEditorOptions, {"--start", time}), expected) << "editor --start " << time;
        EXPECT_EQ(accepts(capture::parseOptions, {"--from", time}), expected) << "capture --from " << time;
        EXPECT_EQ(accepts(bench::parseOptions, {"--times", time}), expected) << "bench --times " << time;
    }
}

} // namespace
} // namespace velmora
