/*
 * Serialises one Mesh as a nested tree of little-endian 3DS chunks. It first checks the counts,
 * the face indices and the name. It then computes every chunk's length up front from those counts,
 * emits the headers and payloads in order into a byte buffer, and writes that buffer to disk in
 * one call. Each chunk's length covers its own 6-byte header plus everything nested inside it, and
 * a final size check ties the computed lengths to the bytes actually produced.
 */
#include "World3ds.h"

#include <cstdio>
#include <cstring>

namespace worldgen {

namespace {

constexpr uint16_t kChunkMain = 0x4D4D;
constexpr uint16_t kChunkVersion = 0x0002;
constexpr uint16_t kChunkEditor = 0x3D3D;
constexpr uint16_t kChunkMeshVersion = 0x3D3E;
constexpr uint16_t kChunkObject = 0x4000;
constexpr uint16_t kChunkTriangleMesh = 0x4100;
constexpr uint16_t kChunkVertexList = 0x4110;
constexpr uint16_t kChunkFaceList = 0x4120;
constexpr uint16_t kChunkMappingList = 0x4140;
constexpr uint32_t kChunkHeaderBytes = 6;
constexpr uint32_t kFormatVersion = 3;
// Traditional 3DS object names are at most 10 characters.
constexpr size_t kMaxObjectNameChars = 10;

// Appends values to bytes, low byte first.
class ByteWriter {
public:
    void u16(uint16_t value) {
        bytes.push_back(uint8_t(value & 0xFF));
        bytes.push_back(uint8_t(value >> 8));
    }
    void u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t((value >> shift) & 0xFF));
    }
    // Writes the float's raw bit pattern, copied with memcpy, through the same low-byte-first
    // path.
    void f32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }
    // Every chunk starts with a 2-byte id and a 4-byte length, which is why kChunkHeaderBytes is
    // 6.
    void header(uint16_t id, uint32_t length) {
        u16(id);
        u32(length);
    }
    std::vector<uint8_t> bytes;
};

} // namespace

bool write3dsFile(const std::string& path, const std::string& objectName, const Mesh& mesh) {
    const size_t vertexCount = mesh.positions.size();
    const size_t faceCount = mesh.faces.size();
    // Capping counts at kMaxMeshListEntries lets the 16-bit counts and index casts below hold
    // every value and keeps the length arithmetic within 32 bits. u and v must pair one to one
    // with the positions.
    if (vertexCount > kMaxMeshListEntries || faceCount > kMaxMeshListEntries ||
        mesh.u.size() != vertexCount || mesh.v.size() != vertexCount) {
        std::fprintf(stderr, "%s: %zu vertices, %zu faces: lists must match and hold at most %zu\n",
                     path.c_str(), vertexCount, faceCount, kMaxMeshListEntries);
        return false;
    }
    for (const auto& face : mesh.faces) {
        // Every index must name an existing vertex before any byte is built.
        for (uint32_t index : face) {
            if (index >= vertexCount) {
                std::fprintf(stderr, "%s: face index %u out of %zu vertices\n", path.c_str(), index,
                             vertexCount);
                return false;
            }
        }
    }
    if (objectName.empty() || objectName.size() > kMaxObjectNameChars) {
        std::fprintf(stderr, "%s: object name \"%s\" must have 1 to %zu characters\n", path.c_str(),
                     objectName.c_str(), kMaxObjectNameChars);
        return false;
    }

    // Lengths are built from the inside out. For example, 3 vertices, 1 face and the name "Medusa"
    // give a vertex chunk of 44, face 16, mapping 32, mesh 98, object 6+6+1+98 = 111, editor
    // 6+10+111 = 127 and main 6+10+127 = 143.
    const uint32_t versionBytes = kChunkHeaderBytes + 4;
    const uint32_t vertexBytes = kChunkHeaderBytes + 2 + 12 * uint32_t(vertexCount);
    const uint32_t faceBytes = kChunkHeaderBytes + 2 + 8 * uint32_t(faceCount);
    const uint32_t mappingBytes = kChunkHeaderBytes + 2 + 8 * uint32_t(vertexCount);
    const uint32_t meshBytes = kChunkHeaderBytes + vertexBytes + faceBytes + mappingBytes;
    // The +1 is the zero byte that ends the name.
    const uint32_t objectBytes = kChunkHeaderBytes + uint32_t(objectName.size()) + 1 + meshBytes;
    const uint32_t editorBytes = kChunkHeaderBytes + versionBytes + objectBytes;
    const uint32_t mainBytes = kChunkHeaderBytes + versionBytes + editorBytes;

    ByteWriter out;
    out.header(kChunkMain, mainBytes);
    out.header(kChunkVersion, versionBytes);
    out.u32(kFormatVersion);
    out.header(kChunkEditor, editorBytes);
    out.header(kChunkMeshVersion, versionBytes);
    out.u32(kFormatVersion);
    out.header(kChunkObject, objectBytes);
    for (char c : objectName)
        out.bytes.push_back(uint8_t(c));
    out.bytes.push_back(0);
    out.header(kChunkTriangleMesh, meshBytes);
    out.header(kChunkVertexList, vertexBytes);
    out.u16(uint16_t(vertexCount));
    for (const Vec3& p : mesh.positions) {
        out.f32(p.x);
        out.f32(p.y);
        out.f32(p.z);
    }
    out.header(kChunkFaceList, faceBytes);
    out.u16(uint16_t(faceCount));
    for (const auto& face : mesh.faces) {
        out.u16(uint16_t(face[0]));
        out.u16(uint16_t(face[1]));
        out.u16(uint16_t(face[2]));
        out.u16(0); // flags
    }
    out.header(kChunkMappingList, mappingBytes);
    out.u16(uint16_t(vertexCount));
    for (size_t i = 0; i < vertexCount; ++i) {
        out.f32(mesh.u[i]);
        out.f32(mesh.v[i]);
    }
    // A mismatch means the computed lengths and the emitted layout disagree, and then no file is
    // opened.
    if (out.bytes.size() != mainBytes) {
        std::fprintf(stderr, "%s: wrote %zu bytes, expected %u\n", path.c_str(), out.bytes.size(),
                     mainBytes);
        return false;
    }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    bool written = std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) == out.bytes.size();
    // fclose runs even when fwrite fell short, so the file is closed in every case, and either
    // failure gives the same message.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: write failed\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace worldgen
