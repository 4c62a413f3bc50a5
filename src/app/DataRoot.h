// Where the show's files are. The show names them "data/..." from the current folder, so every
// program that plays it (the show, the capture tool, the benchmarks) first finds the folder that
// holds data/ and moves there, through this one finder.
#pragma once

#include <filesystem>
#include <vector>

// The running program's own file, or an empty path when the system cannot tell. The only place
// that asks the system, so that each platform's way of asking sits here.
std::filesystem::path executablePath();

// The folders that may hold data/, in the order they are tried: the current folder, the
// executable's own, the installed share folder beside it (../share/glimmerwick), then
// `buildSource` (a tool run from its build tree passes the source tree it was built from; the
// show passes nothing), then the folder this build was installed to. Empty entries are left out.
std::vector<std::filesystem::path> dataRootCandidates(const std::filesystem::path& current,
                                                      const std::filesystem::path& executable,
                                                      const std::filesystem::path& buildSource);

// The first of `candidates` that holds a data/ folder, or an empty path.
std::filesystem::path firstDataRoot(const std::vector<std::filesystem::path>& candidates);

// The folder that holds data/ for this process, or an empty path when none does.
std::filesystem::path findDataRoot(const std::filesystem::path& buildSource = {});

// Moves into findDataRoot(buildSource). Returns that folder; empty, without moving, when there
// is none or it cannot be entered.
std::filesystem::path enterDataRoot(const std::filesystem::path& buildSource = {});
