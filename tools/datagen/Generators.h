// The generator's parts; each writes its files into outDir and returns false (after printing
// what went wrong) on failure.
#pragma once

#include <string>

bool generatePictures(
    const std::string& outDir); // dialog, widgets, loading, cards, credits, flat colours
bool generateWorld(
    const std::string& outDir); // sky faces, terrain and statue meshes with their textures
bool generateMusic(const std::string& outDir); // the soundtrack
