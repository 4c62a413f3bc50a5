// glimmerwick-datagen [--only pictures|world|music] [outDir]: writes the show's data files.
#include "Generators.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Parses the command line, makes sure the output folder exists, then runs the pictures, world and
// music generators in that order, each writing into the same folder. An empty `only` means every
// part runs. The first part that reports failure ends the run with exit code 1.
const char* const kUsage = "usage: glimmerwick-datagen [--only pictures|world|music] [outDir]\n";

// A mistyped argument must not pass for a run that wrote nothing, or wrote somewhere else.
int usageError(const std::string& what) {
    std::fprintf(stderr, "glimmerwick-datagen: %s\n%s", what.c_str(), kUsage);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string outDir = "data";
    bool outDirGiven = false;
    std::string only;
    // Arguments are checked left to right and the first bad one returns at once. So `--help` after
    // a valid argument still prints help and exits 0, but after a bad one it is never reached.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::printf("%sWrites the show's pictures, meshes and music into outDir (default "
                        "data).\n",
                        kUsage);
            return 0;
        } else if (argument == "--only") {
            // A trailing `--only` with no value is caught here, before `argv[++i]` would read past
            // the last argument.
            if (i + 1 == argc)
                return usageError("--only needs pictures, world or music");
            only = argv[++i];
            if (only != "pictures" && only != "world" && only != "music")
                return usageError("--only needs pictures, world or music, not '" + only + "'");
        } else if (argument.empty() || argument[0] == '-') {
            return usageError("unknown option '" + argument + "'");
        } else if (outDirGiven) {
            return usageError("one output folder only, not both '" + outDir + "' and '" + argument +
                              "'");
        } else {
            outDir = argument;
            outDirGiven = true;
        }
    }
    std::error_code error;
    // The `error_code` overload reports failure through `error` instead of throwing. A folder that
    // already exists is not an error.
    std::filesystem::create_directories(outDir, error);
    if (error) {
        std::fprintf(stderr, "glimmerwick-datagen: cannot create %s: %s\n", outDir.c_str(),
                     error.message().c_str());
        return 1;
    }
    struct Part {
        const char* name;
        bool (*generate)(const std::string&);
    };
    const Part parts[] = {
        {"pictures", generatePictures}, {"world", generateWorld}, {"music", generateMusic}};
    // Parts that `--only` excludes are skipped. Parts before a failing one keep the files they
    // already wrote.
    for (const Part& part : parts) {
        if (!only.empty() && only != part.name)
            continue;
        std::printf("generating %s...\n", part.name);
        if (!part.generate(outDir)) {
            std::fprintf(stderr, "glimmerwick-datagen: %s failed\n", part.name);
            return 1;
        }
    }
    return 0;
}
