// The show benchmark runs each measurement in a child process of its own: every load then starts
// from a process that has never opened a window, and the peak resident size a child reports is its
// own, not what an earlier measurement left behind. A child writes "key value" lines on its
// standard output; its standard error is kept aside and shown only when it fails.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct ChildResult {
    bool ok = false;
    std::string failure; // why it is not ok, with the end of the child's standard error
    std::map<std::string, std::vector<double>> values;
    std::vector<std::string> notes; // free text the child wants shown, such as the renderer

    double first(const std::string& key, double fallback = 0.0) const {
        auto found = values.find(key);
        return found == values.end() || found->second.empty() ? fallback : found->second.front();
    }
    bool has(const std::string& key) const { return values.count(key) != 0; }
};

// Results are marked so that anything else a library prints on the standard output is ignored.
constexpr const char* kResultMark = "@";
constexpr const char* kNoteMark = "%";

inline void emitResult(const std::string& key, double value) {
    std::printf("%s %s %.6f\n", kResultMark, key.c_str(), value);
}

inline void emitNote(const std::string& text) {
    std::printf("%s %s\n", kNoteMark, text.c_str());
}

inline std::string lastLines(const std::string& text, int count) {
    size_t position = text.size();
    for (int lines = 0; lines <= count && position != std::string::npos && position > 0; ++lines)
        position = text.rfind('\n', position - 1);
    return position == std::string::npos ? text : text.substr(position + 1);
}

// Runs `program` with `arguments`, collecting its results. A child that exits non-zero, dies by a
// signal or never reports "done" has failed.
inline ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments) {
    ChildResult result;
    int output[2];
    if (pipe(output) != 0) {
        result.failure = "no pipe for the child";
        return result;
    }
    char errorPath[] = "/tmp/show_bench_child_XXXXXX";
    const int errorFile = mkstemp(errorPath);
    if (errorFile < 0) {
        close(output[0]);
        close(output[1]);
        result.failure = "no file for the child's standard error";
        return result;
    }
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
    std::string text;
    if (child > 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(output[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(got));
    }
    close(output[0]);
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;

    std::string errors;
    lseek(errorFile, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = read(errorFile, buffer, sizeof buffer)) > 0)
        errors.append(buffer, size_t(got));
    close(errorFile);
    unlink(errorPath);

    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(std::string(kNoteMark) + " ", 0) == 0) {
            result.notes.push_back(line.substr(2));
            continue;
        }
        std::istringstream fields(line);
        std::string mark, key;
        double value = 0.0;
        if (fields >> mark >> key >> value && mark == kResultMark)
            result.values[key].push_back(value);
    }

    if (!waited)
        result.failure = "the child could not be started";
    else if (WIFSIGNALED(status))
        result.failure = "the child was ended by signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        result.failure = "the child exited with status " + std::to_string(WEXITSTATUS(status));
    else if (!result.has("done"))
        result.failure = "the child reported no result";
    result.ok = result.failure.empty();
    if (!result.ok && !errors.empty())
        result.failure += "; its last messages:\n" + lastLines(errors, 12);
    return result;
}
