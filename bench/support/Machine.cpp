/*
 * Reads the timings and sizes of this process and facts about the machine from getrusage, /proc,
 * sysconf and LP_NUM_THREADS, and prints the machine line for a report.
 */
#include "Machine.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

double millisecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

namespace {

double usageMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    // User and system seconds and microseconds are summed separately: user 1 s 500000 µs plus
    // system 0 s 250000 µs gives 1000 + 750 = 1750 ms.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

} // namespace

double processorMs() {
    return usageMs(RUSAGE_SELF);
}

double threadProcessorMs() {
    return usageMs(RUSAGE_THREAD);
}

double childrenProcessorMs() {
    return usageMs(RUSAGE_CHILDREN);
}

double maxResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is already in kilobytes.
    return double(usage.ru_maxrss);
}

double statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // The colon must follow the name at once, so "VmHWM" does not match "VmHWMx". atof skips
        // the spaces and stops at " kB".
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atof(line.c_str() + length + 1);
    }
    return 0.0;
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

long processorCount() {
    return sysconf(_SC_NPROCESSORS_ONLN);
}

double rasterThreads() {
    const char* threads = std::getenv("LP_NUM_THREADS");
    // At least 1, even when LP_NUM_THREADS is 0 or text that atof reads as 0.
    return std::max(1.0, threads != nullptr ? std::atof(threads) : double(processorCount()));
}

void printMachineLine() {
    std::printf("Machine: %ld processors, load average %s at the start. Build: %s.\n",
                processorCount(), loadAverage().c_str(),
#ifdef NDEBUG
                "optimised, assertions off"
#else
                "ASSERTIONS ON (not a release build: figures are pessimistic)"
#endif
    );
}
