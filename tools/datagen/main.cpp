// glimmerwick-datagen [--only pictures|world|music] [outDir]: writes the show's data files.
#include "Generators.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::string outDir = "data";
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf(
                "usage: glimmerwick-datagen [--only pictures|world|music] [outDir]\n"
                "Writes the show's pictures, meshes and music into outDir (default data).\n");
            return 0;
        } else {
            outDir = argv[i];
        }
    }
    std::error_code error;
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
