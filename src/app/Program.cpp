#include "app/Program.h"

#include "app/Demo.h"
#include "app/Settings.h"
#include "config/ConfigDialog.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef GLIMMERWICK_INSTALLED_DATA_ROOT
#define GLIMMERWICK_INSTALLED_DATA_ROOT ""
#endif

namespace {

namespace fs = std::filesystem;

// The show names its files "data/..." relative to the current directory. When started from
// elsewhere (a desktop menu, another folder), move to the first folder that holds a data/: the
// current one, the executable's own, the installed share folder beside it, then the one this
// build was installed to.
void enterDataRoot() {
    std::error_code error;
    std::vector<fs::path> candidates = {fs::current_path(error)};
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        candidates.push_back(executable.parent_path());
        candidates.push_back(executable.parent_path().parent_path() / "share" / "glimmerwick");
    }
    if (std::string(GLIMMERWICK_INSTALLED_DATA_ROOT).size() > 0)
        candidates.push_back(GLIMMERWICK_INSTALLED_DATA_ROOT);
    for (const fs::path& root : candidates) {
        if (!root.empty() && fs::is_directory(root / "data", error)) {
            fs::current_path(root, error);
            return;
        }
    }
}

} // namespace

int runProgram() {
    enterDataRoot();

    ConfigDialog* dialog = new ConfigDialog();
    const bool dialogShown = dialog->screen != nullptr;
    Settings* settings = dialog->run();
    delete dialog;
    if (!dialogShown)
        return 1; // nothing was shown: not a cancel
    if (settings == nullptr)
        return 0;

    Demo* demo = new Demo(settings);
    const bool showShown = demo->windowOpen();
    if (showShown) {
        demo->load();
        demo->run();
    }
    delete demo;
    // The show reads the music flag again in its teardown, so the record outlives it.
    delete settings;
    return showShown ? 0 : 1;
}
