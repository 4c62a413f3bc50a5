/*
 * Finds the folder that holds data/ by listing candidate roots (the current folder, the
 * executable's folder and its ../share/glimmerwick, a caller-given source tree, a compiled-in
 * install path) and taking the first with a data/ subfolder. findDataRoot chains the three steps,
 * and enterDataRoot also makes the result the current folder. Filesystem calls report into error
 * codes, so any failure gives an empty path rather than an exception.
 */
#include "app/DataRoot.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef GLIMMERWICK_INSTALLED_DATA_ROOT
// Defaults to empty. Empty candidates are dropped, so without it one fewer folder is tried.
#define GLIMMERWICK_INSTALLED_DATA_ROOT ""
#endif

namespace fs = std::filesystem;

fs::path executablePath() {
#ifdef _WIN32
    // The wide form, so that a folder name outside the system's code page still works. The
    // name is cut short, without an error, when the buffer is too small: grow it until it fits.
    std::wstring name(MAX_PATH, L'\0');
    // The buffer grows 260, 520, 1040 and so on until the name fits, and the loop gives up once it
    // reaches 32768.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the name was cut short.
        if (length < name.size())
            return fs::path(name.substr(0, length));
        if (name.size() >= 32768)
            return {};
        name.resize(name.size() * 2);
    }
#else
    std::error_code error;
    // Where /proc/self/exe does not exist, the error gives an empty path.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : executable;
#endif
}

std::vector<fs::path> dataRootCandidates(const fs::path& current, const fs::path& executable,
                                         const fs::path& buildSource) {
    std::vector<fs::path> candidates = {current};
    if (!executable.empty()) {
        const fs::path folder = executable.parent_path();
        candidates.push_back(folder);
        // For example, /opt/x/bin/show adds /opt/x/bin and /opt/x/share/glimmerwick.
        candidates.push_back(folder.parent_path() / "share" / "glimmerwick");
    }
    candidates.push_back(buildSource);
    candidates.push_back(GLIMMERWICK_INSTALLED_DATA_ROOT);
    std::vector<fs::path> present;
    for (const fs::path& candidate : candidates) {
        if (!candidate.empty())
            present.push_back(candidate);
    }
    return present;
}

fs::path firstDataRoot(const std::vector<fs::path>& candidates) {
    std::error_code error;
    for (const fs::path& root : candidates) {
        // With the error-code form, a failure returns false, so an unreadable candidate is
        // skipped.
        if (fs::is_directory(root / "data", error))
            return root;
    }
    return {};
}

fs::path findDataRoot(const fs::path& buildSource) {
    std::error_code error;
    // On failure this is empty, and the candidate list drops it.
    const fs::path current = fs::current_path(error);
    return firstDataRoot(dataRootCandidates(current, executablePath(), buildSource));
}

fs::path enterDataRoot(const fs::path& buildSource) {
    const fs::path root = findDataRoot(buildSource);
    if (root.empty())
        return {};
    std::error_code error;
    fs::current_path(root, error);
    // A found folder that cannot be entered also returns empty.
    return error ? fs::path() : root;
}
