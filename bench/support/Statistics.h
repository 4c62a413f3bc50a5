// Figures from a list of timings. Every function takes its values by copy or reference and
// returns 0 for an empty list, so a benchmark whose child measured nothing prints zeros, not junk.
#pragma once

#include <vector>

double median(std::vector<double> values);
double mean(const std::vector<double>& values);
double minimum(const std::vector<double>& values);
double maximum(const std::vector<double>& values);
// The value below which `fraction` of the values lie (nearest rank): 0.9 is where the slowest
// tenth begins.
double percentile(std::vector<double> values, double fraction);

// Least squares of ms = fixed + perMegapixel * megapixels: the part of a cost that grows with the
// window's size told from the part that does not.
struct PixelFit {
    double fixedMs = 0.0;
    double perMegapixelMs = 0.0;
};
PixelFit fitPixels(const std::vector<double>& pixels, const std::vector<double>& ms);
