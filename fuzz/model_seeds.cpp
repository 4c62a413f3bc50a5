// Writes the 3DS fuzzer's seed corpus: small meshes of our own making that reach every chunk
// kind the reader acts on, plus the odd layouts it must step over.
#include "../tests/model/ThreeDsBytes.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace threeds;

namespace {

// Binary mode, so the bytes reach the file unchanged.
void writeSeed(const std::string& dir, const char* name, const Bytes& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

// Takes exactly one argument, the corpus folder, which must already exist because nothing here
// creates it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    // A four-vertex square split into two triangles, with one texture coordinate per vertex; the
    // face list also carries a nested chunk.
    const std::vector<Vec3> square = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const std::vector<Face> halves = {{0, 1, 2}, {0, 2, 3}};
    const std::vector<Uv> corners = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Bytes squareMesh =
        mesh(cat({vertexList(square), faceList(halves, chunk(0x4130, {'m', 0, 1, 0, 0, 0})),
                  mappingList(corners)}));

    writeSeed(dir, "seed-square.3ds", file(object("square", squareMesh)));
    // Two mesh objects one after the other, then a third object whose only content is a raw chunk
    // rather than a mesh.
    writeSeed(dir, "seed-two-objects.3ds",
              file(cat({object("first", squareMesh),
                        object("second", mesh(cat({vertexList({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}),
                                                   faceList({{0, 1, 2}})}))),
                        object("lamp", chunk(0x4600, {0, 0, 128, 63, 0, 0, 0, 0, 0, 0, 0, 0}))})));
    // Chunks outside the file chunk, both before and after it, an object name longer than nineteen
    // characters, a 48-byte zeroed chunk, and the faces placed before the vertices.
    writeSeed(dir, "seed-unknown-chunks.3ds",
              cat({chunk(0x0002, {3, 0, 0, 0}),
                   file(cat({chunk(0xAFFF, chunk(0xA000, {'s', 'k', 'i', 'n', 0})),
                             object("a-name-longer-than-nineteen",
                                    mesh(cat({chunk(0x4160, Bytes(48, 0)), faceList(halves),
                                              vertexList(square)})))})),
                   chunk(0xB000, chunk(0xB002, Bytes(10, 1)))}));
    // Face corners 40000 and 31999 lie far beyond the square's four vertices.
    writeSeed(
        dir, "seed-bad-indices.3ds",
        file(object("bad", mesh(cat({vertexList(square),
                                     faceList({{0, 1, 40000}, {31999, 0, 1}, {3, 2, 1}})})))));
    writeSeed(dir, "seed-short-length.3ds",
              file(object("short", mesh(cat({vertexList(square), header(0x4150, 2)})))));
    // The square file without its last 11 bytes, so the data ends before the chunks it opened are
    // complete.
    writeSeed(dir, "seed-cut.3ds", dropLast(file(object("cut", squareMesh)), 11));
    return 0;
}
