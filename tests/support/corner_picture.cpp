/*
 * Grabs the screen as raw RGB bytes and compares chosen pixels with four coloured quarters and
 * black bars. The bytes from grabScreen go to cornerPictureMismatches with the same width and
 * height, as the length of the string is the only check that they belong together. Mismatches are
 * collected rather than stopping at the first, so one run shows the whole pattern of what is
 * wrong.
 */
#include "support/corner_picture.h"

#include <cstdlib>

namespace velmora::test {
namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb black{0, 0, 0}, blue{0, 0, 255}, white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0};

} // namespace

std::string grabScreen(const VirtualDisplay& display, int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string pixels = display.on("ffmpeg -loglevel error -f x11grab -video_size " + size + " -i " +
                                          display.name + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    // The command's error output is dropped, so the length is what tells a failed or partial grab:
    // 1920 x 1080 must give exactly 6,220,800 bytes.
    return pixels.size() == static_cast<size_t>(width) * height * 3 ? pixels : "";
}

std::vector<std::string> cornerPictureMismatches(const std::string& rgb, int width, int height,
                                                 const ScreenRectangle& picture) {
    std::vector<std::string> mismatches;
    if (rgb.size() != static_cast<size_t>(width) * height * 3)
        return {"no grab of the screen"};
    const auto expect = [&](const char* what, int x, int y, Rgb wanted) {
        // Rows run from the top with no padding: on a screen 1920 wide, pixel (1, 1) starts at
        // byte (1920 + 1) * 3 = 5763. Unsigned bytes are needed, as 255 could otherwise read as
        // -1. Nothing checks x and y, so the picture must lie within the screen.
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
        // Scaling copies a colour that is the same all around exactly; a
        // little room for a driver that rounds otherwise.
        if (std::abs(p[0] - wanted.r) > 2 || std::abs(p[1] - wanted.g) > 2 || std::abs(p[2] - wanted.b) > 2)
            mismatches.push_back(std::string(what) + " at " + std::to_string(x) + "," + std::to_string(y) + " is " +
                                 std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]));
    };
    const int left = picture.x, top = picture.y;
    // The last column and row inside the picture, hence the -1: x = 0 with width 1920 ends at
    // 1919.
    const int right = picture.x + picture.width - 1, bottom = picture.y + picture.height - 1;
    const int middleX = picture.x + picture.width / 2, middleY = picture.y + picture.height / 2;
    expect("the top-left corner", left, top, blue);
    expect("the top-right corner", right, top, white);
    expect("the bottom-left corner", left, bottom, red);
    expect("the bottom-right corner", right, bottom, green);
    // Three pixels keep clear of the blend that scaling makes at the middle.
    expect("the middle's top left", middleX - 3, middleY - 3, blue);
    expect("the middle's top right", middleX + 3, middleY - 3, white);
    expect("the middle's bottom left", middleX - 3, middleY + 3, red);
    expect("the middle's bottom right", middleX + 3, middleY + 3, green);
    // Bars are sampled a quarter of the way along an edge, away from the corners and from the
    // middle where two colours meet.
    const int quarterX = picture.x + picture.width / 4, quarterY = picture.y + picture.height / 4;
    // A bar is expected only where the picture leaves room. A 1920 x 1080 picture at y = 60 on a
    // 1920 x 1200 screen has top 60 and bottom 1139, so rows 59 and 1140 must be black and the
    // side checks are skipped.
    if (top > 0) {
        expect("the bar above", quarterX, top - 1, black);
        expect("the screen's top-left corner", 0, 0, black);
    }
    if (bottom < height - 1) {
        expect("the bar below", quarterX, bottom + 1, black);
        expect("the screen's bottom-right corner", width - 1, height - 1, black);
    }
    if (left > 0) {
        expect("the bar on the left", left - 1, quarterY, black);
        expect("the screen's bottom-left corner", 0, height - 1, black);
    }
    if (right < width - 1) {
        expect("the bar on the right", right + 1, quarterY, black);
        expect("the screen's top-right corner", width - 1, 0, black);
    }
    return mismatches;
}

} // namespace velmora::test
