#include "seam.h"

#include <algorithm>

namespace velmora::capture {
namespace {

struct MeasuredFloor {
    int width;
    int height;
    PictureDifference floor;
};

// Measured by tools/seam-floor.sh, largest pixel count first.
constexpr MeasuredFloor measuredFloors[] = {
    {320, 180, {10.555, 2.187}},
    {64, 36, {45.073, 22.868}},
};

} // namespace

PictureDifference noiseFloor(int width, int height) {
    // Larger pictures average more pixels into each block and each level, so
    // their noise is lower: a size between two measured ones takes the floor
    // of the smaller, the less strict.
    const double pixels = static_cast<double>(width) * height;
    for (const auto& measured : measuredFloors)
        if (pixels >= static_cast<double>(measured.width) * measured.height)
            return measured.floor;
    return std::end(measuredFloors)[-1].floor;
}

Seam measureSeam(std::span<const Picture> earlier, std::span<const Picture> later, int width, int height) {
    Seam seam;
    seam.floor = noiseFloor(width, height);
    for (std::size_t k = 0; k < std::min(earlier.size(), later.size()); ++k) {
        const auto d =
            pictureDifference(pictureStats(earlier[k], width, height), pictureStats(later[k], width, height));
        seam.difference.blocks = std::max(seam.difference.blocks, d.blocks);
        seam.difference.level = std::max(seam.difference.level, d.level);
    }
    return seam;
}

} // namespace velmora::capture
