// The child-process helper every other test drives programs with: what it passes to the child,
// what it reports back, and that nothing it started outlives it.
#include "support/Process.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// One run of runCommand: standard output, standard error and the exit status must match exactly.
struct CommandCase {
    const char* name;
    std::vector<std::string> argv;
    ProcessOptions options;
    int status;
    std::string output;
    std::string errors;
};

// gtest prints a parameter through this in failure messages, so only the case's name is printed.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<CommandCase> commandCases() {
    // The variables are set in the test's own environment, so the child inherits both unless the
    // case's options remove one.
    setenv("GLIMMERWICK_INHERITED", "from the test", 1);
    setenv("GLIMMERWICK_REMOVED", "still here", 1);
    // ${VAR-unset} prints "unset" only for an absent variable and nothing for an empty one, so the
    // output tells removed, emptied and set apart. The expected text also shows that the second
    // set of GLIMMERWICK_SET wins.
    const std::string show = "printf '%s|%s|%s|%s' \"${GLIMMERWICK_INHERITED-unset}\" "
                             "\"${GLIMMERWICK_REMOVED-unset}\" \"${GLIMMERWICK_EMPTY-unset}\" "
                             "\"${GLIMMERWICK_SET-unset}\"";
    // EndedBySignal expects 128 plus the signal number. NoStandardInput expects cat to end at once
    // with no output, so the child's standard input must read as already ended.
    return {
        {"EnvironmentInheritedSetEmptiedAndRemoved",
         {"sh", "-c", show},
         ProcessOptions()
             .unset("GLIMMERWICK_REMOVED")
             .set("GLIMMERWICK_EMPTY", "")
             .set("GLIMMERWICK_SET", "first")
             .set("GLIMMERWICK_SET", "second"),
         0,
         "from the test|unset||second",
         ""},
        // Words pass through as they are: nothing is split or expanded by a shell.
        {"ArgumentsUntouched",
         {"printf", "%s\\n", "two words", "$HOME", "it's"},
         {},
         0,
         "two words\n$HOME\nit's\n",
         ""},
        {"OutputAndErrorApart",
         {"sh", "-c", "echo out; echo err >&2; exit 3"},
         {},
         3,
         "out\n",
         "err\n"},
        {"EndedBySignal", {"sh", "-c", "kill -TERM $$"}, {}, 128 + SIGTERM, "", ""},
        {"NoStandardInput", {"cat"}, {}, 0, "", ""},
    };
}

class Command : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Command, ReportsWhatTheChildDid) {
    const CommandCase& c = GetParam();
    const CommandResult result = runCommand(c.argv, 10, c.options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
}

// Each instance is named after its case, so case names must be valid test names.
INSTANTIATE_TEST_SUITE_P(Cases, Command, ::testing::ValuesIn(commandCases()),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Process, RunsInItsWorkingDirectory) {
    const TempDir folder;
    ProcessOptions options;
    options.workingDirectory = folder.path();
    // -P resolves symbolic links, so the expected path is canonicalised too.
    const CommandResult result = runCommand({"pwd", "-P"}, 10, options);
    EXPECT_EQ(result.output, std::filesystem::canonical(folder.path()).string() + "\n");
}

TEST(Process, ProgramThatCannotRunIsNotStarted) {
    const Process missing({"glimmerwick-no-such-program"});
    EXPECT_FALSE(missing.started());
    EXPECT_NE(missing.error().find("glimmerwick-no-such-program"), std::string::npos)
        << missing.error();
    EXPECT_EQ(missing.exitStatus(), -1);

    ProcessOptions options;
    options.workingDirectory = "/no/such/folder";
    const Process elsewhere({"true"}, options);
    EXPECT_FALSE(elsewhere.started());
    EXPECT_NE(elsewhere.error().find("/no/such/folder"), std::string::npos) << elsewhere.error();
}

TEST(Process, TimeOutKillsTheCommand) {
    const auto start = std::chrono::steady_clock::now();
    // The 30-second bound is loose so slow machines pass, yet a `sleep 60` that was never killed
    // fails it.
    const CommandResult result = runCommand({"sleep", "60"}, 0.3);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, -1);
    EXPECT_LT(took, 30) << "seconds";
}

// Whether a process is gone: absent, or a zombie that nothing will run again.
bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The state letter sits two characters after the last ')', because the command name in
    // parentheses may itself contain ')' or spaces. For "123 (sh) Z 1", this gives 'Z'.
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// Destruction stops the child and what the child started, whichever stop signal it asks for;
// a child that ignores its stop signal is killed after all.
TEST(Process, DestructionStopsTheChildAndItsChildren) {
    // Four runs: each stop signal, against a shell that obeys SIGTERM and one that ignores it.
    // Each script prints the background sleep's pid.
    for (int stopSignal : {SIGKILL, SIGTERM}) {
        for (const char* script :
             {"sleep 60 & echo $!; wait", "trap '' TERM; sleep 60 & echo $!; wait; wait"}) {
            SCOPED_TRACE(std::string(script) + ", stop signal " + std::to_string(stopSignal));
            pid_t child = -1;
            pid_t grandchild = -1;
            {
                ProcessOptions options;
                options.stopSignal = stopSignal;
                Process process({"sh", "-c", script}, options);
                ASSERT_TRUE(process.started()) << process.error();
                child = process.id();
                // The pid line is waited for for up to 400 × 10 ms, that is 4 seconds.
                for (int i = 0; i < 400 && process.standardOutput().empty(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                grandchild = std::stoi(process.standardOutput());
                EXPECT_FALSE(gone(grandchild));
            }
            // The child must be gone as soon as the destructor has returned.
            EXPECT_TRUE(gone(child));
            // The grandchild, no longer ours, is reaped by whoever adopts it.
            for (int i = 0; i < 200 && !gone(grandchild); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(gone(grandchild));
        }
    }
}

TEST(Process, OutputCanBeReadWhileItRuns) {
    Process process({"sh", "-c", "echo ready; sleep 60"});
    ASSERT_TRUE(process.started());
    for (int i = 0; i < 400 && process.standardOutput().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(process.standardOutput(), "ready\n");
    EXPECT_TRUE(process.running());
    // A 0.1-second wait on a process that is still running returns false.
    EXPECT_FALSE(process.wait(0.1));
    process.signal(SIGTERM);
    EXPECT_TRUE(process.wait(10));
    // The reported status is 128 plus SIGTERM's number.
    EXPECT_EQ(process.exitStatus(), 128 + SIGTERM);
    EXPECT_GE(process.exitTime(), process.startTime());
}

} // namespace
