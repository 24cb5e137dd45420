// What the page's address asks for: ?size=WxH, ?t=SECONDS, ?still=SECONDS,
// read by the command lines' own parsers (src/command_line/) with their
// limits, so that the page takes what the capture program takes.
//
// Plain C++ (no browser calls), so that the native tests check it.
#pragma once

#include "command_line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::page {

struct PageOptions {
    int width = 1920;
    int height = 1080;
    // Where the show starts; after a warm-up when not 0.
    Microseconds start = 0;
    // One picture at this time, no sound, no click.
    std::optional<Microseconds> still;
};

// The longest query the page reads; a longer address is refused, not cut.
constexpr std::size_t maxQueryBytes = 1023;

// The options in a query string ("?size=320x180&still=70", the leading '?'
// optional; unknown names are left to others), or one line naming the
// parameter and why it is refused.
std::variant<PageOptions, std::string> parsePageOptions(std::string_view query);

// Why the start (or the still) cannot be shown with a soundtrack of
// `trackFrames` frames at `fps` lasting `trackLength`, or nothing: like the
// capture program, the page draws no frame at or past the end of the track.
std::optional<std::string> refusedByTrack(const PageOptions& options, std::int64_t trackFrames,
                                          Microseconds trackLength, int fps);

} // namespace velmora::page
