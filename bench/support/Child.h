// Each measurement runs in a child process of the benchmark's own program: every load then starts
// from a process that has never opened a window, and the peak resident size a child reports is
// its own. A child writes marked "key value" lines on its standard output; its standard error is
// kept aside and shown only when it fails.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ChildResult {
    bool ok = false;
    std::string failure; // why it is not ok, with the end of the child's standard error
    std::map<std::string, std::vector<double>> values;
    std::vector<std::string> notes; // free text the child wants shown, such as the renderer

    double first(const std::string& key, double fallback = 0.0) const;
    const std::vector<double>& all(const std::string& key) const;
    bool has(const std::string& key) const { return values.count(key) != 0; }
};

// In the child: one result, one note, and the mark that it finished.
void emitResult(const std::string& key, double value);
void emitNote(const std::string& text);
void emitDone();

// Runs `program` with `arguments` and collects its results. A child that cannot be started,
// exits non-zero, dies by a signal or (unless it is another program, `ownChild` false) never
// reports that it finished has failed.
ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     bool ownChild = true);

// What the parent prints for a child that failed.
void printFailure(const std::string& what, const ChildResult& result);
