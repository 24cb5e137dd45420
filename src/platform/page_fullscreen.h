// Full screen for the page. Web build only.
#pragma once

namespace velmora::platform {

// Asks for the whole page in full screen; only works inside the handler of a
// click or a key (page_input.h). Whether the browser took the request.
bool requestFullscreen();
void exitFullscreen();

// Called when the page enters or leaves full screen, whoever asked (the
// browser leaves it on Escape itself).
void onFullscreenChange(void (*changed)(bool fullscreen));

} // namespace velmora::platform
