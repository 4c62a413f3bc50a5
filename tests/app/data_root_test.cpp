// Finding the folder that holds the show's data/: the order of the places tried, and the first
// one that really holds it winning.
#include "app/DataRoot.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(DataRoot, TriesTheCurrentFolderThenTheProgramsThenItsShareThenTheSourceTree) {
    const std::vector<fs::path> candidates =
        dataRootCandidates("/here", "/opt/show/bin/glimmerwick", "/src/glimmerwick");
    ASSERT_GE(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], fs::path("/here"));
    EXPECT_EQ(candidates[1], fs::path("/opt/show/bin"));
    EXPECT_EQ(candidates[2], fs::path("/opt/show/share/glimmerwick"));
    EXPECT_EQ(candidates[3], fs::path("/src/glimmerwick"));
    // Anything after these is the folder the build was installed to.
    EXPECT_LE(candidates.size(), 5u);

    // Without an executable or a source tree, no empty path stands in for them: an empty path
    // would mean the current folder.
    for (const fs::path& candidate : dataRootCandidates("/here", "", ""))
        EXPECT_FALSE(candidate.empty());
    EXPECT_EQ(dataRootCandidates("/here", "", "").front(), fs::path("/here"));
}

TEST(DataRoot, TheFirstFolderThatHoldsADataFolderWins) {
    TempDir temp;
    const fs::path base = temp.path();
    const fs::path none = base / "none";     // exists, no data/
    const fs::path file = base / "file";     // data is a file, not a folder
    const fs::path first = base / "first";   // holds data/
    const fs::path second = base / "second"; // holds data/ too
    fs::create_directories(none);
    fs::create_directories(file);
    { std::ofstream(file / "data") << "not a folder"; }
    fs::create_directories(first / "data");
    fs::create_directories(second / "data");

    struct Case {
        std::vector<fs::path> candidates;
        fs::path expected;
    };
    const Case cases[] = {
        {{first, second}, first},
        {{none, second}, second},
        {{base / "missing", file, none, first}, first},
        {{none, file}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::string names;
        for (const fs::path& candidate : c.candidates)
            names += candidate.filename().string() + " ";
        EXPECT_EQ(firstDataRoot(c.candidates), c.expected) << names;
    }
}

TEST(DataRoot, EnteringMovesToTheFolderFoundAndStaysPutWithoutOne) {
    TempDir temp;
    const fs::path home = fs::current_path();
    const fs::path root = fs::canonical(temp.path());
    fs::create_directories(root / "data");
    fs::create_directories(root / "empty");

    fs::current_path(root / "empty");
    // The source tree given by a tool is found when the current folder has no data/.
    EXPECT_EQ(enterDataRoot(root), root);
    EXPECT_EQ(fs::current_path(), root);

    // The executable of this test lives in the build tree, which holds no data/, and this
    // build is not installed: with no source tree given, nothing is found and nothing moves.
    fs::current_path(root / "empty");
    const fs::path found = enterDataRoot();
    if (found.empty())
        EXPECT_EQ(fs::current_path(), root / "empty");
    else
        EXPECT_EQ(fs::current_path(), found) << "an installed copy was found";
    fs::current_path(home);
}

TEST(DataRoot, TheExecutableIsThisTest) {
    const fs::path executable = executablePath();
    ASSERT_FALSE(executable.empty());
    EXPECT_TRUE(fs::is_regular_file(executable));
    EXPECT_EQ(executable.filename(), "data_root_test");
}

} // namespace
