/*
 * Reads a query into options, stopping at the first value refused, and separately checks the
 * chosen time against the track, whose length is needed only there. Names match exactly and
 * nothing is percent-decoded. A repeated parameter overwrites the earlier one, so the last wins.
 */
#include "page_options.h"

#include "frame_timeline.h"

namespace velmora::page {

std::variant<PageOptions, std::string> parsePageOptions(std::string_view query) {
    if (query.starts_with('?'))
        query.remove_prefix(1);
    PageOptions options;
    while (!query.empty()) {
        const auto end = query.find('&');
        const auto pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        const auto equals = pair.find('=');
        const auto name = pair.substr(0, equals);
        // Only the first '=' splits, so "t=1=2" has the value "1=2"; a bare "size" gets an empty
        // value, the same as "size=".
        const auto value = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        if (name == "size") {
            const auto size = parsePictureSize(value);
            if (!size)
                return "size=" + std::string(value) + " is not a picture size WxH with each side from 1 to " +
                       std::to_string(maxPictureSide) + " (like 1280x720)";
            options.width = size->width;
            options.height = size->height;
        } else if (name == "t" || name == "still") {
            const auto time = parseSeconds(value);
            if (!time)
                return std::string(name) + "=" + std::string(value) +
                       " is not a time in seconds (like 12 or 12.5, at most six decimals, at most a day)";
            if (name == "t")
                options.start = *time;
            else
                options.still = *time;
        }
    }
    return options;
}

std::optional<std::string> refusedByTrack(const PageOptions& options, std::int64_t trackFrames,
                                          Microseconds trackLength, int fps) {
    const char* name = options.still ? "still" : "t";
    const Microseconds time = options.still.value_or(options.start);
    // The time is rounded up to a frame before the comparison: in 600 frames at 60 fps, 9.99 s
    // falls at 599.4, becomes frame 600 and is refused.
    if (firstFrameAtOrAfter(time, fps) < trackFrames)
        return std::nullopt;
    return std::string(name) + "=" + secondsText(time) + " is not before the end of the soundtrack (" +
           secondsText(trackLength) + " s)";
}

} // namespace velmora::page
