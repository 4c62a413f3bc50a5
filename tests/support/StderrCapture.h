// Captures everything written to the standard error stream, at the file-descriptor level, so that
// C stdio, std::cerr and libraries' own messages are all seen.
#pragma once

#include <string>

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Stops capturing (once) and returns what was written meanwhile.
    std::string finish();

private:
    int savedFd = -1;
    std::string path;
    std::string captured;
};
