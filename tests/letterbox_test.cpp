// Where the release build's 1920 x 1080 picture goes on a window of another
// size: scaled by one factor, centred, never cropped or stretched.
#include "letterbox.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Letterbox, ThePictureFitsTheWindowCentredAtItsOwnAspect) {
    struct Case {
        int windowWidth, windowHeight;
        Rectangle expected;  // GL's origin: lower left
    };
    const Case cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}},   // the picture's own size
        {2560, 1440, {0, 0, 2560, 1440}},   // 16:9, larger
        {1280, 720, {0, 0, 1280, 720}},     // 16:9, smaller
        {1280, 800, {0, 40, 1280, 720}},    // 16:10: bars at the top and bottom
        {1920, 1200, {0, 60, 1920, 1080}},
        {2560, 1080, {320, 0, 1920, 1080}}, // wider: bars at the sides
        {1024, 768, {0, 96, 1024, 576}},    // 4:3
        {1366, 768, {0, 0, 1365, 768}},     // 1365.33 wide, rounded: a bar of one column on the right
        {1368, 768, {1, 0, 1365, 768}},     // an odd remainder: the extra pixel on the right
        {1920, 1081, {0, 0, 1920, 1080}},   // likewise at the top
        {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Rectangle shown = letterboxRectangle(1920, 1080, c.windowWidth, c.windowHeight);
        EXPECT_EQ(shown, c.expected) << c.windowWidth << "x" << c.windowHeight << ": got " << shown.x << ","
                                     << shown.y << " " << shown.width << "x" << shown.height;
    }
}

} // namespace
} // namespace velmora
