// Keys and clicks on the page. Web build only.
#pragma once

#include <string_view>

namespace velmora::platform {

struct PageKey {
    // The key's name as the browser gives it ("Escape", " ", "ArrowLeft").
    std::string_view key;
    bool shift = false;
    // Ctrl, Alt or Meta held: the browser's own shortcuts, not the page's.
    bool modified = false;
};

// `pressed` returns whether the page took the key; a key taken neither
// scrolls the page nor reaches the browser.
void onKeyDown(bool (*pressed)(const PageKey& key));

// What a click landed on.
enum class ClickTarget {
    picture,            // anywhere but the timeline
    timeline,           // the timeline's bar or texts: onBarPointer has it
    fullscreenButton,
};

// A click (or a tap) anywhere on the page, handled where a gesture is:
// audio and full screen may be asked for from it.
void onClick(void (*clicked)(ClickTarget target));

} // namespace velmora::platform
