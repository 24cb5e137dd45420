/*
 * Cuts each time to whole seconds, then splits it into minutes and seconds.
 */
#include "timeline_text.h"

#include <cmath>
#include <cstdio>

namespace velmora::page {

std::string clockText(double seconds) {
    // Negative and NaN times fail the comparison and become 0.
    const long whole = seconds > 0.0 ? static_cast<long>(std::floor(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string timelineText(double seconds, double lengthSeconds) {
    return clockText(seconds) + " / " + clockText(lengthSeconds);
}

} // namespace velmora::page
