/*
 * Reduces an RGB picture to its mean channel levels and a coarse grid of mean brightness, so that
 * two pictures can be compared through these summaries instead of pixel by pixel.
 */
#include "picture_measure.h"

#include <algorithm>
#include <cmath>

namespace velmora::capture {

PictureStats pictureStats(std::span<const std::uint8_t> rgb, int width, int height) {
    PictureStats stats;
    stats.blocks.assign(measureColumns * measureRows, 0.0);
    std::vector<int> counts(stats.blocks.size(), 0);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The grid is already allocated, so short or empty input still returns a full set of zero
    // blocks.
    if (rgb.size() < pixels * 3 || pixels == 0)
        return stats;
    for (int y = 0; y < height; ++y) {
        const int row = std::min(y * measureRows / height, measureRows - 1);
        for (int x = 0; x < width; ++x) {
            const int column = std::min(x * measureColumns / width, measureColumns - 1);
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
            const double r = rgb[at], g = rgb[at + 1], b = rgb[at + 2];
            stats.level[0] += r;
            stats.level[1] += g;
            stats.level[2] += b;
            const std::size_t block = static_cast<std::size_t>(row * measureColumns + column);
            // Rec. 709 luma weights, which sum to 1, applied directly to the stored byte values.
            stats.blocks[block] += 0.2126 * r + 0.7152 * g + 0.0722 * b;
            ++counts[block];
        }
    }
    for (double& level : stats.level)
        level /= static_cast<double>(pixels);
    for (std::size_t k = 0; k < stats.blocks.size(); ++k)
        stats.blocks[k] /= std::max(counts[k], 1);
    return stats;
}

PictureDifference pictureDifference(const PictureStats& a, const PictureStats& b) {
    PictureDifference d;
    const std::size_t n = std::min(a.blocks.size(), b.blocks.size());
    for (std::size_t k = 0; k < n; ++k)
        d.blocks += std::abs(a.blocks[k] - b.blocks[k]);
    if (n > 0)
        d.blocks /= static_cast<double>(n);
    // Takes the largest channel difference, so a shift of 6 in red alone counts as 6, not 2.
    for (int c = 0; c < 3; ++c)
        d.level = std::max(d.level, std::abs(a.level[c] - b.level[c]));
    return d;
}

} // namespace velmora::capture
