// Starting ffmpeg with posix_spawn: the capture has OpenGL's worker threads running by then, and
// a plain fork would copy them half-way through whatever they hold.
#include "FfmpegPipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// A larger pipe lets ffmpeg take a whole frame while we draw the next one.
constexpr int kPipeBytes = 1 << 20;

// stat follows symbolic links, so a link to an executable regular file counts. Directories are
// refused even though access grants them X_OK.
bool isExecutable(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

} // namespace

// A name with a slash is checked as given, relative to the current folder. An empty PATH entry
// means the current folder, so "/usr/bin::/bin" tries ".". With no PATH set, a fixed list of three
// folders is searched.
std::string findProgram(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return isExecutable(program) ? program : "";
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    // The test is "<=" so that a trailing empty entry is still tried: for "a:", begin reaches 2 ==
    // size and "." is checked. The loop ends when begin passes size.
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        const std::string candidate = folder + "/" + program;
        if (isExecutable(candidate))
            return candidate;
        begin = end + 1;
    }
    return "";
}

// A still-running child is waited for and its messages are discarded.
FfmpegPipe::~FfmpegPipe() {
    if (child > 0) {
        std::string ignored;
        finish(ignored);
    }
    if (messageFile >= 0)
        close(messageFile);
}

bool FfmpegPipe::start(const std::vector<std::string>& command, std::string& error) {
    char messageName[] = "/tmp/glimmerwick-capture-XXXXXX";
    messageFile = mkostemp(messageName, O_CLOEXEC);
    if (messageFile < 0) {
        error = std::string("cannot make a file for ffmpeg's messages: ") + std::strerror(errno);
        return false;
    }
    // Unlinking at once leaves the file reachable only through the descriptor, so nothing remains
    // in /tmp once it closes.
    unlink(messageName);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes); // only a hint: the default size works too

    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // dup2 onto 0, 1 and 2 clears close-on-exec there; every other descriptor of ours closes.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, messageFile, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, messageFile, STDERR_FILENO);
    // posix_spawnp reports failure through its return value, not errno, hence strerror(result).
    const int result = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent keeps only the write end. Once ffmpeg exits, no reader is left and write() gets
    // EPIPE instead of blocking.
    close(ends[0]);
    if (result != 0) {
        child = -1;
        close(ends[1]);
        error = "cannot start " + command[0] + ": " + std::strerror(result);
        return false;
    }
    input = ends[1];
    return true;
}

bool FfmpegPipe::write(const void* data, size_t size) {
    if (input < 0)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // A pipe may take fewer bytes than asked, so the loop continues from where the last write
        // stopped.
        const ssize_t written = ::write(input, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false; // EPIPE: the reader is gone (SIGPIPE is ignored by the caller)
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

int FfmpegPipe::finish(std::string& messages) {
    if (input >= 0) {
        // Closing the input first gives ffmpeg end of file. Waiting before that would block, since
        // ffmpeg would keep waiting for frames.
        close(input);
        input = -1;
    }
    int exitStatus = -1;
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        child = -1;
        if (WIFEXITED(status))
            exitStatus = WEXITSTATUS(status);
    }
    messages.clear();
    // The child's descriptors share this file's offset, which its writes left at the end, so
    // reading starts again from offset 0.
    if (messageFile >= 0 && lseek(messageFile, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(messageFile, buffer, sizeof buffer)) > 0)
            messages.append(buffer, static_cast<size_t>(got));
    }
    return exitStatus;
}
