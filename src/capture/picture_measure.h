// How far apart two pictures of the show are, measured so that the path
// tracer's noise does not dominate: a last-bit change anywhere moves single
// pixels a long way, while block means and mean levels stay.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora::capture {

// The picture cut into a fixed grid of blocks, the same at every size, so
// that figures taken at different sizes compare.
inline constexpr int measureColumns = 16;
inline constexpr int measureRows = 9;

struct PictureStats {
    // Mean level of red, green and blue, of 255.
    std::array<double, 3> level{};
    // Mean luma (Rec. 709 weights) of each block, row by row from the top.
    std::vector<double> blocks;
};

// The stats of an RGB picture (3 bytes per pixel, rows from the top); the
// blocks are measureColumns x measureRows, the last ones taking the rest.
PictureStats pictureStats(std::span<const std::uint8_t> rgb, int width, int height);

struct PictureDifference {
    // Mean absolute difference of the block lumas.
    double blocks = 0;
    // The largest difference of a channel's mean level.
    double level = 0;
};

PictureDifference pictureDifference(const PictureStats& a, const PictureStats& b);

} // namespace velmora::capture
