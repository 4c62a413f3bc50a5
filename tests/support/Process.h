// A child process for tests, benchmarks and drivers: started from an argument vector (no shell,
// so nothing needs quoting), with changes to the environment, its standard output and error
// captured, waited for with a time-out, and killed and reaped when the object goes, so that a
// check that fails half-way leaves nothing running behind it. Depends on nothing but the C++
// and POSIX libraries, so a program outside the test suite can compile it in.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProcessOptions {
    // Applied on top of this process's own environment, in order: a value sets the variable,
    // none removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string workingDirectory; // empty: this process's own
    // Captured output can be read at any time, also while the child runs; output that is not
    // captured goes where this process's own goes.
    bool captureOutput = true;
    bool captureErrors = true;
    // Sent to the child's process group when the object goes while it still runs; SIGKILL
    // follows when that does not end it within a moment. A server that cleans up after itself
    // (its lock files) wants SIGTERM.
    int stopSignal = SIGKILL;

    ProcessOptions& set(const std::string& name, const std::string& value) {
        environment.emplace_back(name, value);
        return *this;
    }
    ProcessOptions& unset(const std::string& name) {
        environment.emplace_back(name, std::nullopt);
        return *this;
    }
};

class Process {
public:
    using Clock = std::chrono::steady_clock;

    // Starts argv[0], found on PATH when it has no slash, in a process group of its own (so that
    // whatever it starts in turn is stopped with it). The child is killed should the thread that
    // made the object end first.
    explicit Process(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // False when the program could not be run at all (not found, not executable); error() says
    // why.
    bool started() const { return pid > 0; }
    const std::string& error() const { return failure; }
    pid_t id() const { return pid; }

    // Whether it still runs; notices (and reaps) its end.
    bool running();
    // Waits for the end; false when it still runs after `seconds`.
    bool wait(double seconds);
    // Sends `signal` to the child's process group while the child runs.
    void signal(int signal);
    // Ends it with stopSignal, then SIGKILL when that is not enough, and reaps it.
    void stop();

    // The exit status, or 128 + the signal that ended it; -1 while it runs or when it never
    // started.
    int exitStatus() const { return status; }
    Clock::time_point startTime() const { return startedAt; }
    // When its end was noticed, within the polling interval of running() or wait().
    Clock::time_point exitTime() const { return exitedAt; }

    // Everything written so far.
    std::string standardOutput() const;
    std::string standardError() const;

private:
    void reap(int rawStatus);

    pid_t pid = -1;
    bool ended = false;
    int status = -1;
    int stopWith = SIGKILL;
    int outputFd = -1;
    int errorFd = -1;
    std::string failure;
    Clock::time_point startedAt;
    Clock::time_point exitedAt;
};

struct CommandResult {
    int status = -1; // as Process::exitStatus; -1 when it could not start or ran out of time
    bool timedOut = false;
    std::string output;
    std::string errors;
};

// Runs a command to its end; one still running after `seconds` is killed.
CommandResult runCommand(const std::vector<std::string>& argv, double seconds = 30,
                         const ProcessOptions& options = {});
