// Median, minimum and maximum of a set of measurements.
#pragma once

#include <algorithm>
#include <vector>

namespace velmora::bench {

struct Summary {
    double median = 0;
    double min = 0;
    double max = 0;
};

// Of an even count the median is the mean of the middle two; of none, all zero.
inline Summary summarize(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    const double median = values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
    return {median, values.front(), values.back()};
}

} // namespace velmora::bench
