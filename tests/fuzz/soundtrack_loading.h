// The soundtrack loading path on arbitrary bytes, as the player takes it:
// open, length, a few frames decoded, seeks and decoding from there to the
// end. Shared by the fuzzer and by the replay of its corpus in the suite.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velmora::fuzz {

struct Loading {
    bool opened = false;
    // The first thing the decoder did that it must not, or empty.
    std::string fault;
};

Loading loadSoundtrack(std::span<const std::uint8_t> bytes);

} // namespace velmora::fuzz
