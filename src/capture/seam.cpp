#include "seam.h"

#include <cstdlib>

namespace velmora::capture {

double meanAbsoluteDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.empty() || a.size() != b.size())
        return 0;
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        sum += static_cast<std::uint64_t>(std::abs(int{a[k]} - int{b[k]}));
    return static_cast<double>(sum) / static_cast<double>(a.size());
}

Seam measureSeam(std::span<const std::uint8_t> beforeLast, std::span<const std::uint8_t> last,
                 std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    Seam seam;
    seam.jump = meanAbsoluteDifference(last, first);
    seam.natural = (meanAbsoluteDifference(beforeLast, last) + meanAbsoluteDifference(first, second)) / 2;
    return seam;
}

} // namespace velmora::capture
