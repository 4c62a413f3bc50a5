// Facts about this process and this machine, read from getrusage, /proc and the environment.
// Wall times on a shared machine follow whatever else runs; processor times hardly do, so the
// benchmarks print them beside each other.
#pragma once

#include <chrono>
#include <string>

using BenchClock = std::chrono::steady_clock;

double millisecondsSince(BenchClock::time_point start);

// Processor time of the whole process, every thread (the renderer's too), in ms.
double processorMs();
// Processor time of the calling thread alone: the show's own calls, vertex work and triangle
// set-up, without the renderer's rasterising threads.
double threadProcessorMs();
// Processor time of the finished and reaped children (and theirs), in ms.
double childrenProcessorMs();
// The peak resident size so far (getrusage), in kB.
double maxResidentKilobytes();
// A line of /proc/self/status such as "VmHWM:  1234 kB", in kB; 0 when absent.
double statusKilobytes(const char* field);

// "1.23 0.98 0.50" from /proc/loadavg.
std::string loadAverage();
long processorCount();
// The threads the renderer rasterises on: LP_NUM_THREADS when set, else one per processor.
double rasterThreads();

// One line for the top of a report: processors, load, and whether assertions are on.
void printMachineLine();
