// The presentation's passes drawn offscreen at any size: the same render
// targets, programs and frame wiring, on a context that needs no display.
#pragma once

#include "render_targets.h"

#include <array>
#include <string>
#include <vector>

namespace velmora::capture {

// The texts the renderer builds its programs from, in the order fragment,
// post, gather, before they are set to its size: the embedded ones, with the
// scene time nudged when `nudge` is set.
std::array<std::string, 3> capturedShaderTexts(bool nudge);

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

    // The state the next frame draws on: level 0 of the three targets (as
    // readTargets in state_file.h gives them) and the parity it starts with.
    std::vector<unsigned char> readState() const;
    int nextParity() const { return parity; }

    // Draws on from that state from the next frame on, as if the frames that
    // left it had been drawn here.
    void loadState(const std::vector<unsigned char>& pixels, int nextParity);

private:
    int width;
    int height;
    RenderTargets targets;
    Programs programs;
    int parity = 0;
};

} // namespace velmora::capture
