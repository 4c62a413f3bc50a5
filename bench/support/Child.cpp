/*
 * Carries measurements from a child process to its parent over the child's standard output. The
 * child prints marked lines with emitResult and emitNote and ends with emitDone. runChild starts
 * it, parses those lines into a ChildResult, and judges the run by timeout, by exit status and,
 * for its own children, by the done mark.
 */
#include "Child.h"

#include "support/Process.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Results are marked so that anything else a library prints on the standard output is ignored.
constexpr const char* kResultMark = "@";
constexpr const char* kNoteMark = "%";
constexpr const char* kDoneKey = "done";
// Far beyond the slowest measurement (the whole show captured at 1024x768 on a busy machine), so
// only a child that hangs is stopped.
constexpr double kChildTimeLimitS = 1800;

std::string lastLines(const std::string& text, int count) {
    size_t position = text.size();
    // Steps back over count + 1 newlines. When the text ends with a newline, that newline is the
    // first one found, so "a\nb\nc\n" with count 1 gives "c\n". With fewer lines than that, the
    // whole text is returned.
    for (int lines = 0; lines <= count && position != std::string::npos && position > 0; ++lines)
        position = text.rfind('\n', position - 1);
    return position == std::string::npos ? text : text.substr(position + 1);
}

void parseResults(const std::string& text, ChildResult& result) {
    std::istringstream lines(text);
    std::string line;
    const std::string notePrefix = std::string(kNoteMark) + " ";
    while (std::getline(lines, line)) {
        // Lines beginning "% " are notes. Any other line counts only if it reads as "@ key
        // number", and a repeated key keeps every value in order.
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
    // A static empty list, so the reference returned for an absent key stays valid after the call.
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
    // Flushed so that results still buffered are written before the child goes on or ends.
    std::fflush(stdout);
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     bool ownChild) {
    ChildResult result;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::fflush(stdout);
    std::fflush(stderr);
    const CommandResult run = runCommand(argv, kChildTimeLimitS);

    // Parsed even when the run fails, so values printed before a crash are kept.
    parseResults(run.output, result);
    // Checked in order, and the first match wins: a timeout, then a status below 0 (not started),
    // then above 128 (signal = status − 128, so 137 is signal 9), then any other non-zero status.
    if (run.timedOut)
        result.failure = "the child still ran after " + std::to_string(int(kChildTimeLimitS)) + " s";
    else if (run.status < 0)
        result.failure = "the child could not be started";
    else if (run.status > 128)
        result.failure = "the child was ended by signal " + std::to_string(run.status - 128);
    else if (run.status != 0)
        result.failure = "the child exited with status " + std::to_string(run.status);
    else if (ownChild && !result.has(kDoneKey))
        result.failure = "the child reported no result";
    // Only the failure text decides ok; the last 12 lines of standard error are appended after
    // that.
    result.ok = result.failure.empty();
    if (!result.ok && !run.errors.empty())
        result.failure += "; its last messages:\n" + lastLines(run.errors, 12);
    return result;
}

void printFailure(const std::string& what, const ChildResult& result) {
    std::printf("  %s: FAILED: %s\n", what.c_str(), result.failure.c_str());
}
