// Full screen through html5.h: the whole page (#page), so that its texts stay
// over the picture.
#include "platform/page_fullscreen.h"

#include <emscripten/html5.h>

namespace velmora::platform {
namespace {

void (*fullscreenChanged)(bool) = nullptr;

EM_BOOL changed(int, const EmscriptenFullscreenChangeEvent* event, void*) {
    fullscreenChanged(event->isFullscreen != 0);
    return EM_FALSE;
}

} // namespace

bool requestFullscreen() {
    return emscripten_request_fullscreen("#page", EM_FALSE) == EMSCRIPTEN_RESULT_SUCCESS;
}

void exitFullscreen() {
    emscripten_exit_fullscreen();
}

void onFullscreenChange(void (*changedTo)(bool fullscreen)) {
    fullscreenChanged = changedTo;
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, changed);
}

} // namespace velmora::platform
