// The animation frame loop through html5.h.
#include "platform/page_frames.h"

#include <emscripten/html5.h>

namespace velmora::platform {
namespace {

EM_BOOL animationFrame(double nowMs, void* frame) {
    return reinterpret_cast<bool (*)(double)>(frame)(nowMs) ? EM_TRUE : EM_FALSE;
}

} // namespace

void onEachAnimationFrame(bool (*frame)(double nowMs)) {
    emscripten_request_animation_frame_loop(animationFrame, reinterpret_cast<void*>(frame));
}

} // namespace velmora::platform
