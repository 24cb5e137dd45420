// The release build's picture on a display that kept a mode other than the
// picture's size: the post pass draws into a target of its own at the
// picture's size, and each frame that target is scaled onto the window to
// the largest rectangle of the picture's aspect that fits, centred, with
// black bars where the aspects differ. Where the window is the picture's
// size none of this is made: the post pass draws straight to the window.
#pragma once

#include "platform/gl.h"

namespace velmora {

struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rectangle&) const = default;
};

// Where a width x height picture goes in a windowWidth x windowHeight
// window: scaled by one factor to touch two opposite edges, its size rounded
// to whole pixels, centred (an odd remainder leaves the extra pixel on the
// right or at the top).
Rectangle letterboxRectangle(int width, int height, int windowWidth, int windowHeight);

// The picture's target: an 8-bit RGBA colour buffer like the window's back
// buffer, so that the picture is quantised as it is on the window.
struct PictureTarget {
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
};

// Made on the current context and kept to the end of the process. Sets the
// viewport to the picture's size, which the passes draw over: the context's
// first viewport is the window's.
PictureTarget createPictureTarget(int width, int height);

// Clears the window's back buffer to black and copies the picture onto it,
// scaled with linear filtering to letterboxRectangle of the window's size.
void showLetterboxed(const PictureTarget& picture, int windowWidth, int windowHeight);

} // namespace velmora
