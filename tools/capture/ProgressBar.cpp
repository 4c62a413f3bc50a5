// The capture's progress line: frames done, percent, a bar and the time spent and left.
#include "ProgressBar.h"

#include <algorithm>
#include <cstdio>

// Fractions are dropped and negative times show as 0. For example, 65 gives "1:05" and 3725 gives
// "1:02:05".
std::string clockText(double seconds) {
    const long whole = seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string progressLine(uint32_t done, uint32_t total, double elapsedSeconds, int barWidth) {
    done = std::min(done, total);
    const double fraction = total > 0 ? static_cast<double>(done) / total : 1.0;
    // With done 870 of 1740 and width 30, fraction is 0.5, giving 15 '#' and 50%. A total of 0
    // counts as complete.
    const int filled = static_cast<int>(fraction * barWidth);
    const int percent = static_cast<int>(fraction * 100.0);

    std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
    char counts[64];
    // The done count is padded to the width of total, so the line keeps its length: total 1740
    // gives 4 digits and " 870".
    const int digits = std::snprintf(nullptr, 0, "%u", total);
    std::snprintf(counts, sizeof counts, " %*u/%u %3d%%  ", digits, done, total, percent);
    line += counts;
    line += clockText(elapsedSeconds) + " elapsed";
    if (done > 0 && done < total)
        line += ", " + clockText(elapsedSeconds / done * (total - done)) + " left";
    return line;
}
