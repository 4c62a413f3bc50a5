// A child program fed through a pipe on its standard input, its messages kept aside until it
// ends so that they neither mix with our progress line nor fill a pipe nobody reads.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Full path of `program`: itself when it names a path, otherwise the first executable of that
// name on PATH; empty when there is none.
std::string findProgram(const std::string& program);

class FfmpegPipe {
public:
    FfmpegPipe() = default;
    ~FfmpegPipe();
    FfmpegPipe(const FfmpegPipe&) = delete;
    FfmpegPipe& operator=(const FfmpegPipe&) = delete;

    // Starts command[0] with the rest as its arguments. False, with the reason, when it could not
    // be started.
    bool start(const std::vector<std::string>& command, std::string& error);
    // False once the program has stopped reading (it ended or failed).
    bool write(const void* data, size_t size);
    // Ends the input, waits for the program and returns its exit status (-1 when a signal ended
    // it or nothing was started). `messages` receives all it wrote to standard output and error.
    int finish(std::string& messages);

private:
    pid_t child = -1;
    int input = -1;
    int messageFile = -1;
};
