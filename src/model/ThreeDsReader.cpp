// A flat walk over 3DS chunk headers: containers are entered by reading on, the lists the model
// draws are read entry by entry, and everything else is stepped over by its length.
#include "model/ThreeDsReader.h"

#include "model/Model.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr long kChunkHeaderBytes = 6;
constexpr uint16_t kChunkMain = 0x4D4D;
constexpr uint16_t kChunkEditor = 0x3D3D;
constexpr uint16_t kChunkObject = 0x4000;
constexpr uint16_t kChunkTriangleMesh = 0x4100;
constexpr uint16_t kChunkVertexList = 0x4110;
constexpr uint16_t kChunkFaceList = 0x4120;
constexpr uint16_t kChunkMappingList = 0x4140;

constexpr long kVertexEntryBytes = 12;
constexpr long kFaceEntryBytes = 8;
constexpr long kMappingEntryBytes = 8;
constexpr uint32_t kMaxEntries = Model::kMaxListEntries;
constexpr size_t kNameBytes = sizeof(Model::name);

uint16_t get16le(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t get32le(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

float getFloatLe(const unsigned char* bytes) {
    uint32_t bits = get32le(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The walk's view of the file: every read either delivers all the bytes asked for or reports
// that the data ended, so a cut-off field is never taken as a value.
class ChunkWalk {
public:
    ChunkWalk(std::FILE* file, Model& model) : file(file), model(model) {}

    void run() {
        if (!measure())
            return;
        while (position() < size) {
            if (!step())
                return;
        }
    }

private:
    bool measure() {
        long start = std::ftell(file);
        if (start < 0 || std::fseek(file, 0, SEEK_END) != 0)
            return false;
        size = std::ftell(file);
        return size >= 0 && std::fseek(file, start, SEEK_SET) == 0;
    }

    long position() const { return std::ftell(file); }

    bool readBytes(unsigned char* out, size_t count) {
        return std::fread(out, 1, count, file) == count;
    }

    bool readCount(uint16_t& count) {
        unsigned char bytes[2];
        if (!readBytes(bytes, sizeof bytes))
            return false;
        count = get16le(bytes);
        return true;
    }

    // Moves forward over `bytes` bytes; false when that reaches the end of the file, since
    // nothing after it could be read anyway.
    bool skip(uint64_t bytes) {
        long here = position();
        if (here < 0 || uint64_t(size - here) <= bytes)
            return false;
        return std::fseek(file, here + static_cast<long>(bytes), SEEK_SET) == 0;
    }

    // One chunk header and whatever its id says to read; false ends the walk.
    bool step() {
        unsigned char header[kChunkHeaderBytes];
        if (!readBytes(header, sizeof header))
            return false;
        uint16_t id = get16le(header);
        uint32_t length = get32le(header + 2);
        // Such a length cannot even hold its own header: nothing after it can be trusted to be
        // in step, and skipping by it would move the walk backwards.
        if (length < kChunkHeaderBytes)
            return false;
        switch (id) {
        case kChunkMain:
        case kChunkEditor:
        case kChunkTriangleMesh:
            return true; // the first sub-chunk follows at once
        case kChunkObject:
            return readName();
        case kChunkVertexList:
            return readVertices();
        case kChunkFaceList:
            return readFaces();
        case kChunkMappingList:
            return readMapping();
        default:
            return skip(length - kChunkHeaderBytes);
        }
    }

    // Keeps the first 19 characters; the rest is read through the zero byte so the walk goes
    // on at the object's first sub-chunk.
    bool readName() {
        std::memset(model.name, 0, kNameBytes);
        for (size_t kept = 0;;) {
            int byte = std::fgetc(file);
            if (byte == EOF)
                return false;
            if (byte == 0)
                return true;
            if (kept < kNameBytes - 1)
                model.name[kept++] = static_cast<char>(byte);
        }
    }

    // Entries beyond the arrays' capacity are stepped over so the next header is found.
    bool skipExtraEntries(uint16_t count, long entryBytes) {
        if (count <= kMaxEntries)
            return true;
        return skip(uint64_t(count - kMaxEntries) * entryBytes);
    }

    bool readVertices() {
        uint16_t count = 0;
        bool complete = readCount(count);
        uint32_t stored = 0;
        for (; complete && stored < count && stored < kMaxEntries; ++stored) {
            unsigned char entry[kVertexEntryBytes];
            if (!readBytes(entry, sizeof entry)) {
                complete = false;
                break;
            }
            for (int axis = 0; axis < 3; ++axis)
                model.vertices[stored][axis] = getFloatLe(entry + 4 * axis);
        }
        model.vertexCount = stored;
        return complete && skipExtraEntries(count, kVertexEntryBytes);
    }

    bool readFaces() {
        uint16_t count = 0;
        bool complete = readCount(count);
        int32_t kept = 0;
        for (uint32_t read = 0; complete && read < count && read < kMaxEntries; ++read) {
            unsigned char entry[kFaceEntryBytes];
            if (!readBytes(entry, sizeof entry)) {
                complete = false;
                break;
            }
            uint32_t corners[3] = {get16le(entry), get16le(entry + 2), get16le(entry + 4)};
            // Drawing indexes the arrays with these directly; a corner outside them would
            // read past the model, so the whole face goes. The flags word is not used.
            if (corners[0] >= kMaxEntries || corners[1] >= kMaxEntries || corners[2] >= kMaxEntries)
                continue;
            std::memcpy(model.faces[kept++], corners, sizeof corners);
        }
        model.faceCount = kept;
        return complete && skipExtraEntries(count, kFaceEntryBytes);
    }

    // The mapping list's count is not kept: entry i belongs to vertex i.
    bool readMapping() {
        uint16_t count = 0;
        if (!readCount(count))
            return false;
        for (uint32_t stored = 0; stored < count && stored < kMaxEntries; ++stored) {
            unsigned char entry[kMappingEntryBytes];
            if (!readBytes(entry, sizeof entry))
                return false;
            model.texCoords[stored][0] = getFloatLe(entry);
            model.texCoords[stored][1] = getFloatLe(entry + 4);
        }
        return skipExtraEntries(count, kMappingEntryBytes);
    }

    std::FILE* file;
    Model& model;
    long size = 0;
};

} // namespace

void readThreeDs(std::FILE* file, Model& model) {
    ChunkWalk(file, model).run();
}
