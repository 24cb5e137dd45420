// Reading back the picture of the corner texts (tests/corner_shader_sources.cpp)
// from a grab of the whole screen: whether the 1920 x 1080 picture is shown
// whole in the expected place, with black bars around it.
#pragma once

#include "support/virtual_display.h"

#include <string>
#include <vector>

namespace velmora::test {

// A rectangle on the screen, x to the right and y down from the top-left
// corner.
struct ScreenRectangle {
    int x = 0, y = 0, width = 0, height = 0;
};

// The whole width x height screen as RGB bytes; empty if the grab failed.
std::string grabScreen(const VirtualDisplay& display, int width, int height);

// What in the grab differs from the corner picture shown at `picture`: each
// corner pixel of the picture and the pixels three in from its middle in
// each quarter's colour, and the pixels beside each edge that has a bar, and
// the screen's corners outside the picture, black. Empty when all is as
// expected.
std::vector<std::string> cornerPictureMismatches(const std::string& rgb, int width, int height,
                                                 const ScreenRectangle& picture);

} // namespace velmora::test
