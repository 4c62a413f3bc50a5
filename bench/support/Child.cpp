#include "Child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Results are marked so that anything else a library prints on the standard output is ignored.
constexpr const char* kResultMark = "@";
constexpr const char* kNoteMark = "%";
constexpr const char* kDoneKey = "done";

std::string lastLines(const std::string& text, int count) {
    size_t position = text.size();
    for (int lines = 0; lines <= count && position != std::string::npos && position > 0; ++lines)
        position = text.rfind('\n', position - 1);
    return position == std::string::npos ? text : text.substr(position + 1);
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    return text;
}

void parseResults(const std::string& text, ChildResult& result) {
    std::istringstream lines(text);
    std::string line;
    const std::string notePrefix = std::string(kNoteMark) + " ";
    while (std::getline(lines, line)) {
        if (line.rfind(notePrefix, 0) == 0) {
            result.notes.push_back(line.substr(notePrefix.size()));
            continue;
        }
        std::istringstream fields(line);
        std::string mark, key;
        double value = 0.0;
        if (fields >> mark >> key >> value && mark == kResultMark)
            result.values[key].push_back(value);
    }
}

} // namespace

double ChildResult::first(const std::string& key, double fallback) const {
    auto found = values.find(key);
    return found == values.end() || found->second.empty() ? fallback : found->second.front();
}

const std::vector<double>& ChildResult::all(const std::string& key) const {
    static const std::vector<double> none;
    auto found = values.find(key);
    return found == values.end() ? none : found->second;
}

void emitResult(const std::string& key, double value) {
    std::printf("%s %s %.6f\n", kResultMark, key.c_str(), value);
}

void emitNote(const std::string& text) {
    std::printf("%s %s\n", kNoteMark, text.c_str());
}

void emitDone() {
    emitResult(kDoneKey, 1);
    std::fflush(stdout);
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     bool ownChild) {
    ChildResult result;
    int output[2];
    if (pipe(output) != 0) {
        result.failure = "no pipe for the child";
        return result;
    }
    // The child's standard error goes to an unlinked file, read back only on failure: a pipe
    // that nobody reads until the end could fill up and stall a chatty child.
    char errorPath[] = "/tmp/glimmerwick_bench_child_XXXXXX";
    const int errorFile = mkstemp(errorPath);
    if (errorFile < 0) {
        close(output[0]);
        close(output[1]);
        result.failure = "no file for the child's standard error";
        return result;
    }
    unlink(errorPath);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], 1);
        dup2(errorFile, 2);
        close(output[0]);
        close(output[1]);
        close(errorFile);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(output[1]);
    const std::string text = child > 0 ? readAll(output[0]) : std::string();
    close(output[0]);
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    lseek(errorFile, 0, SEEK_SET);
    const std::string errors = readAll(errorFile);
    close(errorFile);

    parseResults(text, result);
    if (!waited)
        result.failure = "the child could not be started";
    else if (WIFSIGNALED(status))
        result.failure = "the child was ended by signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        result.failure = "the child exited with status " + std::to_string(WEXITSTATUS(status));
    else if (ownChild && !result.has(kDoneKey))
        result.failure = "the child reported no result";
    result.ok = result.failure.empty();
    if (!result.ok && !errors.empty())
        result.failure += "; its last messages:\n" + lastLines(errors, 12);
    return result;
}

void printFailure(const std::string& what, const ChildResult& result) {
    std::printf("  %s: FAILED: %s\n", what.c_str(), result.failure.c_str());
}
