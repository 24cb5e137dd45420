// The times the page's timeline shows. Plain C++, so that the native tests
// check it.
#pragma once

#include <string>

namespace velmora::page {

// Whole seconds as m:ss ("0:00", "3:08", "61:05"), rounded down.
std::string clockText(double seconds);

// "time / length", both as clockText.
std::string timelineText(double seconds, double lengthSeconds);

} // namespace velmora::page
