/*
 * Rebuilds a query field by field, dropping empty fields and each t, then appends the given
 * frame's time as the last field.
 */
#include "page_address.h"

#include "frame_timeline.h"

namespace velmora::page {

std::string queryWithTime(std::string_view query, std::optional<std::int64_t> frame) {
    if (query.starts_with('?'))
        query.remove_prefix(1);
    std::string kept;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        // Without another '&' the rest must become empty to end the loop: npos + 1 wraps to 0, so
        // substr would return the same field for ever.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (field.empty() || field == "t" || field.starts_with("t="))
            continue;
        kept += kept.empty() ? "?" : "&";
        kept += field;
    }
    if (frame) {
        // frameTimeMs truncates: ceil(ms × 60 / 1000) gives the frame back,
        // where its rounded microsecond could give the next.
        kept += kept.empty() ? "?" : "&";
        kept += "t=" + secondsText(Microseconds{frameTimeMs(*frame, 60)} * 1000);
    }
    return kept;
}

} // namespace velmora::page
