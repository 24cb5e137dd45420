// The page's canvas and its WebGL2 context. Web build only.
#pragma once

namespace velmora::platform {

// Makes a WebGL2 context on the canvas (no alpha, depth, stencil or
// antialiasing: the passes draw into targets of their own) current; false
// where the browser gives none.
bool createCanvasContext();

struct CanvasSize {
    int width = 0;
    int height = 0;
};

// Sets the canvas's picture size; returns what the context really draws,
// which a browser may quietly make smaller.
CanvasSize setCanvasSize(int width, int height);

// The canvas is hidden while a warm-up draws unseen.
void showCanvas(bool visible);

} // namespace velmora::platform
