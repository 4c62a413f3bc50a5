/*
 * Sorts or scans a list of timings for summary figures, and fits a straight line of time against
 * pixel count by least squares.
 */
#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count averages the two middle values: {3, 1, 2, 4} sorts to 1 2 3 4 and gives 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double mean(const std::vector<double>& values) {
    return values.empty() ? 0.0
                          : std::accumulate(values.begin(), values.end(), 0.0) /
                                static_cast<double>(values.size());
}

double minimum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(fraction * static_cast<double>(values.size()));
    // Nearest rank: 10 values at 0.9 give rank 9, the ninth smallest. A fraction of 0 gives the
    // smallest, and ranks past the end give the largest.
    const size_t index = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
    return values[std::min(index, values.size() - 1)];
}

PixelFit fitPixels(const std::vector<double>& pixels, const std::vector<double>& ms) {
    PixelFit fit;
    // Pairs beyond the end of the shorter list are ignored.
    const size_t count = std::min(pixels.size(), ms.size());
    if (count == 0)
        return fit;
    const std::vector<double> x(pixels.begin(), pixels.begin() + long(count));
    const std::vector<double> y(ms.begin(), ms.begin() + long(count));
    const double meanPixels = mean(x);
    const double meanMs = mean(y);
    double covariance = 0.0, variance = 0.0;
    for (size_t i = 0; i < count; ++i) {
        covariance += (x[i] - meanPixels) * (y[i] - meanMs);
        variance += (x[i] - meanPixels) * (x[i] - meanPixels);
    }
    // Equal pixel counts leave no variance, so the slope is 0 and fixed is the mean. Two points,
    // 307200 px at 4 ms and 480000 px at 5 ms, give about 5.79 ms per megapixel and 2.22 ms fixed.
    const double slope = variance > 0.0 ? covariance / variance : 0.0;
    fit.perMegapixelMs = slope * 1.0e6;
    fit.fixedMs = meanMs - slope * meanPixels;
    return fit;
}
