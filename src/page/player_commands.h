// The page's keys as a player's commands, and where each move lands: the
// editor's keys where they fit (src/editor/transport.h), on the same 60 fps
// timeline. Plain C++, so that the native tests check it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::page {

enum class PlayerCommand {
    none,           // a key the page leaves to the browser
    ignored,        // the page's, but nothing to do now (kept from scrolling)
    togglePause,    // Space
    back,           // Left: 5 s
    forward,        // Right: 5 s
    pageBack,       // Page Up: 30 s
    pageForward,    // Page Down: 30 s
    home,           // to the start
    frameBack,      // Shift+Left, while paused: one frame
    frameForward,   // Shift+Right, while paused: one frame
    fullscreen,     // F: enter or leave
    end,            // Escape
};

// The command of a key (the browser's name for it, e.g. " ", "ArrowLeft")
// with Shift held or not, while paused or not. Keys with Ctrl, Alt or Meta
// are the browser's.
PlayerCommand playerCommand(std::string_view key, bool shift, bool modified, bool paused);

// The frame a move lands on from `shown`, within [0, trackFrames): the
// frame steps by one, the seeks by 5 s and 30 s at 60 fps; nothing for a
// command that does not move.
std::optional<std::int64_t> movedFrame(PlayerCommand command, std::int64_t shown, std::int64_t trackFrames);

// The frame at `fraction` (0 at the left end of the bar, 1 at the right) of
// a track of `trackFrames`, within [0, trackFrames).
std::int64_t frameAtFraction(double fraction, std::int64_t trackFrames);

} // namespace velmora::page
