#include "seam.h"

#include <algorithm>

namespace velmora::capture {
namespace {

struct MeasuredFloor {
    int width;
    int height;
    PictureDifference floor;
};

// Largest pixel count first. 320 x 180: copies of the show nudged all along
// against it (tools/moments-check.sh), the largest over 30 to 185 s; a copy
// nudged only for the last 90 frames (tools/seam-floor.sh) stays closer in the
// bright passage from 160 s than the show keeps to itself, and held seams
// there to a bound no rendering meets. 64 x 36: tools/seam-floor.sh, 90
// frames of history, above what copies nudged all along show at that size.
constexpr MeasuredFloor measuredFloors[] = {
    {320, 180, {17.43, 6.75}},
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
