// The page's address while it plays: paused, it holds ?t= of the moment
// shown, so that a copied address opens there; playing, it has no t=. The
// other fields (size, ...) stay as they were. Plain C++, so that the native
// tests check it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::page {

// `query` ("?size=64x36&t=3", the '?' optional) with every t= removed and,
// given a frame of the 60 fps timeline, t= of that frame's time appended:
// whole milliseconds, so that the page started from it (firstFrameAtOrAfter)
// lands on the same frame. "" when nothing is left.
std::string queryWithTime(std::string_view query, std::optional<std::int64_t> frame);

} // namespace velmora::page
