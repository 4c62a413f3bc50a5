// Our own minimal 3DS writer: one mesh object with vertices, faces and mapping coordinates.
#pragma once

#include "WorldMath.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace worldgen {

// The show keeps at most this many entries of each list.
constexpr size_t kMaxMeshListEntries = 32000;

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<float> u, v; // one mapping coordinate per position
    std::vector<std::array<uint32_t, 3>> faces;

    uint32_t addVertex(Vec3 position, float texU, float texV) {
        positions.push_back(position);
        u.push_back(texU);
        v.push_back(texV);
        return uint32_t(positions.size() - 1);
    }
    void addFace(uint32_t a, uint32_t b, uint32_t c) { faces.push_back({a, b, c}); }
};

// Writes main chunk > editor > object (name) > triangle mesh > vertex list, face list (flags 0),
// mapping list. Refuses (prints and returns false) a mesh the show could not hold: more than
// kMaxMeshListEntries vertices or faces, a face index out of range, or a name over 10 chars.
bool write3dsFile(const std::string& path, const std::string& objectName, const Mesh& mesh);

} // namespace worldgen
