/*
 * Redirects descriptor 2 to a temporary file until finish() restores the saved descriptor and
 * reads the file back.
 */
#include "support/StderrCapture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

StderrCapture::StderrCapture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stderr-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("StderrCapture: mkstemp failed");
    path = pattern;
    // Flushing first keeps text buffered before the capture out of the file.
    std::fflush(stderr);
    std::cerr.flush();
    savedFd = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

StderrCapture::~StderrCapture() {
    finish();
}

std::string StderrCapture::finish() {
    if (savedFd >= 0) {
        std::fflush(stderr);
        std::cerr.flush();
        dup2(savedFd, STDERR_FILENO);
        close(savedFd);
        // Marks the capture finished, so later calls, the destructor's included, return the same
        // text.
        savedFd = -1;
        std::ifstream in(path, std::ios::binary);
        captured.assign(std::istreambuf_iterator<char>(in), {});
        std::remove(path.c_str());
    }
    return captured;
}
