// The browser's animation frames: the page never waits, it is called once
// per display frame. Web build only.
#pragma once

namespace velmora::platform {

// Calls `frame` with the page's clock (ms) on every animation frame while it
// returns true.
void onEachAnimationFrame(bool (*frame)(double nowMs));

} // namespace velmora::platform
