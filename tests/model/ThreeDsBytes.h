// Builds small 3DS files byte by byte: chunk headers with true or made-up lengths, and the lists
// a Model reads. Shared by the model tests and the fuzzer's seed writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace threeds {

using Bytes = std::vector<uint8_t>;

struct Vec3 {
    float x, y, z;
};
struct Face {
    uint16_t a, b, c;
};
struct Uv {
    float u, v;
};

constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kObject = 0x4000;
constexpr uint16_t kMesh = 0x4100;
constexpr uint16_t kVertexList = 0x4110;
constexpr uint16_t kFaceList = 0x4120;
constexpr uint16_t kMappingList = 0x4140;

inline void put16(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void put32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

inline void putFloat(Bytes& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put32(out, bits);
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A bare header claiming any length, for lengths that do not match what follows.
inline Bytes header(uint16_t id, uint32_t length) {
    Bytes out;
    put16(out, id);
    put32(out, length);
    return out;
}

inline Bytes chunk(uint16_t id, const Bytes& data) {
    return cat({header(id, uint32_t(6 + data.size())), data});
}

inline Bytes vertexList(const std::vector<Vec3>& vertices) {
    Bytes data;
    put16(data, uint16_t(vertices.size()));
    for (const Vec3& v : vertices) {
        putFloat(data, v.x);
        putFloat(data, v.y);
        putFloat(data, v.z);
    }
    return chunk(kVertexList, data);
}

// subChunks follow the entries inside the face list, as material groups do in real files.
inline Bytes faceList(const std::vector<Face>& faces, const Bytes& subChunks = {}) {
    Bytes data;
    put16(data, uint16_t(faces.size()));
    for (const Face& f : faces) {
        put16(data, f.a);
        put16(data, f.b);
        put16(data, f.c);
        put16(data, 0x0007); // edge flags, which the reader drops
    }
    return chunk(kFaceList, cat({data, subChunks}));
}

inline Bytes mappingList(const std::vector<Uv>& uvs) {
    Bytes data;
    put16(data, uint16_t(uvs.size()));
    for (const Uv& uv : uvs) {
        putFloat(data, uv.u);
        putFloat(data, uv.v);
    }
    return chunk(kMappingList, data);
}

inline Bytes object(const std::string& name, const Bytes& content) {
    Bytes data(name.begin(), name.end());
    data.push_back(0);
    return chunk(kObject, cat({data, content}));
}

inline Bytes mesh(const Bytes& content) {
    return chunk(kMesh, content);
}

// A whole file: the main chunk holding the editor chunk holding `content`.
inline Bytes file(const Bytes& content) {
    return chunk(kMain, chunk(kEditor, content));
}

inline Bytes dropLast(Bytes bytes, size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

} // namespace threeds
