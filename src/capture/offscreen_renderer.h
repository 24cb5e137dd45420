// The presentation's passes drawn offscreen at any size: the same render
// targets, programs and frame wiring, on a context that needs no display.
#pragma once

#include "render_targets.h"

#include <vector>

namespace velmora::capture {

class OffscreenRenderer {
public:
    // Opens an invisible width x height context and builds the targets and
    // the programs from the embedded shader texts rewritten for that size.
    // With `nudge`, the scene time is scaled by 1.00000024, a change in its
    // last bits (see CaptureOptions::nudge). Never returns on failure: the
    // program ends with a message.
    OffscreenRenderer(int width, int height, bool nudge = false);

    // Draws the three passes of the next frame at timeMs.
    void drawFrame(int timeMs);

    // The picture of the last frame: RGB, 3 bytes per pixel, rows from the top.
    void readPicture(std::vector<unsigned char>& rgb) const;

private:
    int width;
    int height;
    RenderTargets targets;
    Programs programs;
    int parity = 0;
};

} // namespace velmora::capture
