/*
 * Runs a child program and tracks it until it is reaped. The constructor builds the arguments and
 * environment and forks. In the child it joins a new process group, takes standard input from
 * /dev/null and output into in-memory files, then execs; an exec failure comes back over a
 * close-on-exec pipe. running, wait and stop share pid, ended and status: whichever first sees the
 * end calls reap, and later calls see ended. stop, which the destructor also runs, signals the
 * whole group and falls back to SIGKILL.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

constexpr std::chrono::milliseconds kPollInterval{5};
// How long a child gets to end on its stop signal before it is killed outright.
constexpr std::chrono::seconds kStopGrace{3};

// Output lands in an anonymous in-memory file: the child never blocks on a full pipe that nobody
// reads, and what it wrote can be read at any time without disturbing its writes.
int captureFile(const char* name) {
    return memfd_create(name, MFD_CLOEXEC);
}

// Sizes the read from fstat and uses pread from offset 0, which leaves the file offset the child
// writes at untouched; bytes written after the fstat wait for the next call.
std::string readAll(int fd) {
    std::string text;
    if (fd < 0)
        return text;
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return text;
    text.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = pread(fd, text.data() + got, text.size() - got, off_t(got));
        if (n <= 0)
            break;
        got += size_t(n);
    }
    text.resize(got);
    return text;
}

// Each change drops every entry starting with NAME= and then appends the new value, if any, so the
// last change to a name wins; the = keeps PATHX from matching PATH.
std::vector<std::string> environmentWith(const ProcessOptions& options) {
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v)
        variables.emplace_back(*v);
    for (const auto& change : options.environment) {
        const std::string prefix = change.first + "=";
        std::vector<std::string> kept;
        for (std::string& entry : variables)
            if (entry.compare(0, prefix.size(), prefix) != 0)
                kept.push_back(std::move(entry));
        variables = std::move(kept);
        if (change.second)
            variables.push_back(prefix + *change.second);
    }
    return variables;
}

// Points into the strings themselves, with the null terminator exec needs; the pointers stay valid
// only while the vector is unchanged.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options)
    : stopWith(options.stopSignal) {
    if (argv.empty()) {
        failure = "no program to run";
        return;
    }
    // When memfd_create fails the descriptor stays -1, and that stream is not redirected.
    if (options.captureOutput)
        outputFd = captureFile("standard output");
    if (options.captureErrors)
        errorFd = captureFile("standard error");

    // Everything the child needs is made before fork: between fork and exec only
    // async-signal-safe calls are allowed.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = environmentWith(options);
    std::vector<char*> argPointers = pointersTo(arguments);
    std::vector<char*> envPointers = pointersTo(variables);
    const std::string& directory = options.workingDirectory;
    const pid_t parent = getpid();

    // The child writes errno here when exec fails; a successful exec closes it unwritten.
    int report[2];
    // Close-on-exec makes a successful exec close the write end, so the parent's read sees end of
    // file.
    if (pipe2(report, O_CLOEXEC) != 0) {
        failure = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Covers a parent that died before prctl took effect, in which case the death signal would
        // never come.
        if (getppid() != parent)
            _exit(127);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, STDIN_FILENO);
        if (outputFd >= 0)
            dup2(outputFd, STDOUT_FILENO);
        if (errorFd >= 0)
            dup2(errorFd, STDERR_FILENO);
        int error = 0;
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            error = errno;
        if (error == 0) {
            execvpe(argPointers[0], argPointers.data(), envPointers.data());
            error = errno;
        }
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    // Closed before the read so that the child holds the only write end and the read can finish.
    close(report[1]);
    if (child < 0) {
        failure = std::string("fork: ") + std::strerror(errno);
        close(report[0]);
        return;
    }
    setpgid(child, child); // also here, so that it holds before either side goes on
    pid = child;
    startedAt = Clock::now();

    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    // A whole int means chdir or exec failed. The child is reaped here and pid goes back to -1, so
    // started() is false.
    if (got == ssize_t(sizeof error)) {
        failure = "cannot run " + argv[0];
        if (!directory.empty())
            failure += " in " + directory;
        failure += std::string(": ") + std::strerror(error);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

Process::~Process() {
    stop();
    if (outputFd >= 0)
        close(outputFd);
    if (errorFd >= 0)
        close(errorFd);
}

void Process::reap(int rawStatus) {
    ended = true;
    exitedAt = Clock::now();
    // A death by signal maps above 128: SIGKILL, signal 9, gives 137.
    status = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : 128 + WTERMSIG(rawStatus);
}

bool Process::running() {
    if (pid <= 0 || ended)
        return false;
    int raw = 0;
    // waitpid returns 0 while the child still runs; only the child's own pid means it ended.
    if (waitpid(pid, &raw, WNOHANG) == pid)
        reap(raw);
    return !ended;
}

bool Process::wait(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        // With seconds 0 this checks once and returns false if the child still runs.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

void Process::signal(int signal) {
    // A negative pid addresses the whole process group.
    if (running())
        kill(-pid, signal);
}

void Process::stop() {
    if (!running())
        return;
    if (stopWith != SIGKILL) {
        kill(-pid, stopWith);
        if (wait(std::chrono::duration<double>(kStopGrace).count()))
            return;
    }
    kill(-pid, SIGKILL);
    int raw = 0;
    // Blocks until the killed child is reaped, retrying when a signal interrupts waitpid.
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    reap(raw);
}

std::string Process::standardOutput() const {
    return readAll(outputFd);
}

std::string Process::standardError() const {
    return readAll(errorFd);
}

CommandResult runCommand(const std::vector<std::string>& argv, double seconds,
                         const ProcessOptions& options) {
    CommandResult result;
    Process process(argv, options);
    if (!process.started()) {
        result.errors = process.error();
        return result;
    }
    if (process.wait(seconds)) {
        result.status = process.exitStatus();
    } else {
        result.timedOut = true;
        // status stays -1 after a time-out; the output is read after stop, so it holds everything
        // the child wrote.
        process.stop();
    }
    result.output = process.standardOutput();
    result.errors = process.standardError();
    return result;
}
