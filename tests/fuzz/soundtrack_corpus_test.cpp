// The fuzzer's corpus, replayed through the loading path it fuzzes: every
// input either opens and decodes within its length or is refused with a
// one-line reason. Inputs the fuzzer once broke the decoder with stay here.
#include "fuzz/soundtrack_loading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace velmora::fuzz {
namespace {

namespace fs = std::filesystem;

TEST(SoundtrackCorpus, EveryInputLoadsWithoutAFault) {
    int opened = 0;
    int refused = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(SOUNDTRACK_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const Loading loading = loadSoundtrack(bytes);
        EXPECT_EQ(loading.fault, "") << entry.path().filename();
        ++(loading.opened ? opened : refused);
    }
    // Both ways through the loading path.
    EXPECT_GE(opened, 3);
    EXPECT_GE(refused, 2);
}

} // namespace
} // namespace velmora::fuzz
