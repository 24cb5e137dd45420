// The benchmark's --compare option, whose file is optional: without one the
// scene program is timed against its straightforward variant.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::bench {
namespace {

TEST(BenchOptions, CompareTakesAnOptionalFile) {
    struct Case {
        std::vector<const char*> args;
        bool compare;
        std::string file;
        int frames;
    };
    // With no --frames the count is 9, so a row expecting 4 proves that --frames was still read
    // beside --compare. After a bare --compare, a word that starts with dashes is the next option
    // and not the file name.
    const std::vector<Case> table = {
        {{}, false, "", 9},
        {{"--compare"}, true, "", 9},
        {{"--compare", "--frames", "4"}, true, "", 4},
        {{"--frames", "4", "--compare"}, true, "", 4},
        {{"--compare", "old.frag", "--frames", "4"}, true, "old.frag", 4},
        {{"--compare=old.frag"}, true, "old.frag", 9},
    };
    for (const auto& c : table) {
        const auto result = parseOptions(c.args);
        // Fatal, because std::get below would throw if the row had been refused. The argument
        // count stands in for a row name in the messages.
        ASSERT_TRUE(std::holds_alternative<BenchOptions>(result)) << c.args.size() << " arguments";
        const auto& options = std::get<BenchOptions>(result);
        EXPECT_EQ(options.compare, c.compare) << c.args.size() << " arguments";
        EXPECT_EQ(options.compareFile, c.file) << c.args.size() << " arguments";
        EXPECT_EQ(options.frames, c.frames) << c.args.size() << " arguments";
    }
}

TEST(BenchOptions, AnEmptyCompareFileIsAnError) {
    // An equals sign with nothing after it is refused, unlike the bare --compare above, which is
    // accepted with an empty file name.
    const std::vector<const char*> args = {"--compare="};
    const auto result = parseOptions(args);
    const auto* error = std::get_if<UsageError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->message.find("--compare"), std::string::npos) << error->message;
}

} // namespace
} // namespace velmora::bench
