// The capture's progress line on the terminal.
#pragma once

#include <cstdint>
#include <string>

// "[#########---------]  870/1740  50%  0:42 elapsed, 0:42 left", `barWidth` characters between
// the brackets. The time left is estimated from the pace so far and omitted until a frame is done.
std::string progressLine(uint32_t done, uint32_t total, double elapsedSeconds, int barWidth = 30);

// "1:05" or "1:02:05".
std::string clockText(double seconds);
