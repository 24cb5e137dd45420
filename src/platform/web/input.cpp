// Keys and clicks through html5.h, whose handlers count as gestures: audio
// and full screen may be asked for from them.
#include "platform/page_input.h"

#include <emscripten/html5.h>

extern "C" int velmora_page_click_target();

namespace velmora::platform {
namespace {

bool (*keyPressed)(const PageKey&) = nullptr;
void (*pageClicked)(ClickTarget) = nullptr;

// Returning true keeps the key's default action (scrolling, the browser's
// own use) from happening.
EM_BOOL keyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    const PageKey key{event->key, event->shiftKey != 0, event->ctrlKey || event->altKey || event->metaKey};
    return keyPressed(key) ? EM_TRUE : EM_FALSE;
}

EM_BOOL click(int, const EmscriptenMouseEvent*, void*) {
    // page.js notes the element in the click's capture, before this.
    pageClicked(static_cast<ClickTarget>(velmora_page_click_target()));
    return EM_TRUE;
}

} // namespace

void onKeyDown(bool (*pressed)(const PageKey& key)) {
    keyPressed = pressed;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, keyDown);
}

void onClick(void (*clicked)(ClickTarget target)) {
    pageClicked = clicked;
    emscripten_set_click_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, click);
}

} // namespace velmora::platform
