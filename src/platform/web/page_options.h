// What the page's address asks for: ?size=WxH, ?t=SECONDS, ?still=SECONDS.
//
// Plain C++ (no browser calls), so that the native tests check it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::web {

struct PageOptions {
    int width = 1920;
    int height = 1080;
    // Where the show starts, in seconds; after a warm-up when not 0.
    double start = 0.0;
    // One picture at this time, no sound, no click.
    std::optional<double> still;
};

// The options in a query string ("?size=320x180&still=70", the leading '?'
// optional; unknown names are left to others), or one line naming the
// parameter and why it is refused.
std::variant<PageOptions, std::string> parsePageOptions(std::string_view query);

} // namespace velmora::web
