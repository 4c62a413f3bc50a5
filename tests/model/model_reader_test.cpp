// The 3DS reader over files built byte by byte: what each layout leaves in the model's name,
// counts and lists, including the broken layouts a bad file can have.
#include "ThreeDsBytes.h"
#include "model/Model.h"
#include "scene/Texture.h"
#include "support/StderrCapture.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace threeds;

namespace {

// Not a PNG path: the model's texture becomes a plain buffer and needs no OpenGL.
constexpr const char* kNoPicture = "no-picture";

const std::vector<Vec3> kVertsA = {{1, 2, 3}, {4.5f, -5, 6}, {7, 8, -9.25f}};
// The second face is the first with its corners reversed, so corners swapped within a face show up
// as a mismatch.
const std::vector<Face> kFacesA = {{0, 1, 2}, {2, 1, 0}};
const std::vector<Uv> kUvsA = {{0, 0.5f}, {1, 0}, {0.25f, 1}};
// Longer than A, so that any of it read by mistake shows past A's end.
const std::vector<Vec3> kVertsB = {{-1, -1, -1}, {-2, -2, -2}, {-3, -3, -3}, {-4, -4, -4}};
// One face more than A, so a stray read of B shows at entry 2, where the cases that skip B expect
// zeros.
const std::vector<Face> kFacesB = {{3, 3, 3}, {3, 2, 1}, {1, 1, 1}};

// The well-formed mesh most cases reuse: vertex, face and mapping lists in that order, all holding
// A's data.
Bytes meshA() {
    return mesh(cat({vertexList(kVertsA), faceList(kFacesA), mappingList(kUvsA)}));
}

// Calls make with 0 to count-1 in order; used to build the lists that run past 32000 entries.
template <class T> std::vector<T> generated(size_t count, T (*make)(size_t)) {
    std::vector<T> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(make(i));
    return out;
}
// Each index gives its own values, so a list cut at the wrong entry fails by value; for example, i
// = 4 gives (4, 2, -4), and these stay exact in float for every index used here.
Vec3 vertexNo(size_t i) {
    return {float(i), float(i) * 0.5f, -float(i)};
}
// Corners wrap at 97, so none reaches 32000 and the index filter drops no face; for example, i =
// 96 gives (96, 0, 1).
Face faceNo(size_t i) {
    return {uint16_t(i % 97), uint16_t((i + 1) % 97), uint16_t((i + 2) % 97)};
}
// Steps of 1/32768 keep every coordinate exact in float, so the equality checks hold; for example,
// i = 16384 gives (0.5, 0.5).
Uv uvNo(size_t i) {
    return {float(i) / 32768.0f, 1.0f - float(i) / 32768.0f};
}

// A whole chunk whose header claims another length.
Bytes withLength(Bytes chunkBytes, uint32_t length) {
    // Rebuilds a six-byte header from the chunk's own id, read little-endian from its first two
    // bytes, with the claimed length, then writes it over the old header; the contents behind it
    // stay as they were.
    Bytes patched = header(uint16_t(chunkBytes[0] | chunkBytes[1] << 8), length);
    std::copy(patched.begin(), patched.end(), chunkBytes.begin());
    return chunkBytes;
}

// count must not exceed all.size(), or the end iterator runs past the vector.
template <class T> std::vector<T> firstOf(const std::vector<T>& all, size_t count) {
    return std::vector<T>(all.begin(), all.begin() + count);
}

// One file and what the model must hold after reading it: the name up to its first NUL, both
// counts, and list entries from 0 onward.
struct ReaderCase {
    std::string label;
    Bytes file;
    std::string name;
    uint32_t vertexCount;
    int32_t faceCount;
    // Compared with the model's lists from entry 0 on, as far as each vector goes.
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    std::vector<Uv> texCoords;
};

// Each big list runs a few entries past 32000 (5, 3 and 1), so the cut is exercised with a
// different remainder in each; the mapping list comes first and the vertex list last.
std::vector<ReaderCase> readerCases() {
    const std::vector<Vec3> bigVerts = generated<Vec3>(32005, vertexNo);
    const std::vector<Face> bigFaces = generated<Face>(32003, faceNo);
    const std::vector<Uv> bigUvs = generated<Uv>(32001, uvNo);
    // name19 has 19 characters and name30 has 30; the reader keeps only the first 19 of a longer
    // name.
    const std::string name19 = "ABCDEFGHIJKLMNOPQRS";
    const std::string name30 = name19 + "TUVWXYZ0123";
    // Used where three bytes follow a complete file: a vertex-list id, little-endian, and one byte
    // of its length.
    const Bytes meshAFile = file(object("obj", meshA()));

    // In each case, an empty vector checks nothing, and a zero entry placed just past the count
    // checks that nothing was written there.
    return {
        {"MainChunkOnly", chunk(kMain, {}), "", 0, 0, {{0, 0, 0}}, {{0, 0, 0}}, {{0, 0}}},
        {"OnlyUnknownChunks",
         file(chunk(0xAFFF, cat({vertexList(kVertsB), faceList(kFacesB)}))),
         "",
         0,
         0,
         {{0, 0, 0}},
         {{0, 0, 0}},
         {}},
        {"UnknownChunksSkippedByLengthAnywhere",
         file(cat({
             chunk(0xAFFF, vertexList(kVertsB)), // a material holding list-like bytes
             object("obj",
                    cat({chunk(0x4600, faceList(kFacesB)), // a light inside the object
                         chunk(0x1234, {}),                // nothing but its header
                         mesh(cat({chunk(0x4160, vertexList(kVertsB)), vertexList(kVertsA),
                                   faceList(kFacesA, cat({chunk(0x4130, vertexList(kVertsB)),
                                                          chunk(0x4150, faceList(kFacesB))})),
                                   chunk(0x4170, mappingList({{9, 9}, {9, 9}, {9, 9}, {9, 9}})),
                                   mappingList(kUvsA)}))})),
             chunk(0xB000, faceList(kFacesB)), // keyframer after the objects
         })),
         "obj",
         3,
         2,
         {kVertsA[0], kVertsA[1], kVertsA[2], {0, 0, 0}},
         {kFacesA[0], kFacesA[1], {0, 0, 0}},
         {kUvsA[0], kUvsA[1], kUvsA[2], {0, 0}}},
        {"FacesBeforeVertices",
         file(object("obj",
                     mesh(cat({faceList(kFacesA), mappingList(kUvsA), vertexList(kVertsA)})))),
         "obj", 3, 2, kVertsA, kFacesA, kUvsA},
        {"NoMappingChunkLeavesZeroCoordinates",
         file(object("obj", mesh(cat({vertexList(kVertsA), faceList(kFacesA)})))),
         "obj",
         3,
         2,
         kVertsA,
         kFacesA,
         {{0, 0}, {0, 0}, {0, 0}}},
        {"NameOf19CharactersKeptWhole", file(object(name19, meshA())), name19, 3, 2, kVertsA,
         kFacesA, kUvsA},
        {"NameOf30CharactersKeepsFirst19", file(object(name30, meshA())), name19, 3, 2, kVertsA,
         kFacesA, kUvsA},
        {"SecondMeshOverwritesFromEntryZero",
         file(cat(
             {object("first", meshA()),
              object("second", mesh(cat({vertexList({{10, 11, 12}, {13, 14, 15}}),
                                         faceList({{1, 0, 1}}), mappingList({{0.75f, 0.5f}})}))),
              object("lamp", chunk(0x4600, {1, 2, 3, 4}))})),
         "lamp", // the last object chunk names the model, mesh or not
         2,
         1,
         {{10, 11, 12}, {13, 14, 15}, kVertsA[2]},
         {{1, 0, 1}, kFacesA[1]},
         {{0.75f, 0.5f}, kUvsA[1], kUvsA[2]}},
        {"SkippedChunkReachingPastTheEndEndsTheWalk",
         cat({file(object("obj", mesh(vertexList(kVertsA)))), header(0xAFFF, 1000),
              faceList(kFacesA)}),
         "obj",
         3,
         0,
         kVertsA,
         {{0, 0, 0}},
         {}},
        {"BytesAfterTheMainChunkAreWalked",
         cat({file(object("obj", mesh(vertexList(kVertsA)))), faceList(kFacesA),
              mappingList(kUvsA)}),
         "obj", 3, 2, kVertsA, kFacesA, kUvsA},
        {"ListsLongerThanTheArraysKeepTheFirst32000",
         cat({file(object("big", mesh(cat({mappingList(bigUvs), faceList(bigFaces),
                                           vertexList(bigVerts)})))),
              object("after", {})}), // read only if the walk stayed in step
         "after", 32000, 32000, firstOf(bigVerts, 32000), firstOf(bigFaces, 32000),
         firstOf(bigUvs, 32000)},
        {"FacesWithAnIndexOf32000OrMoreAreDropped",
         file(object("obj", mesh(cat({vertexList(kVertsA), faceList({{0, 1, 2},
                                                                     {0, 32000, 1},
                                                                     {31999, 0, 1},
                                                                     {2, 1, 65535},
                                                                     {65535, 65535, 65535},
                                                                     {2, 1, 0}})})))),
         "obj",
         3,
         3,
         kVertsA,
         {{0, 1, 2}, {31999, 0, 1}, {2, 1, 0}, {0, 0, 0}},
         {}},
        {"ChunkLengthBelow6EndsTheWalk",
         file(
             object("obj", mesh(cat({vertexList(kVertsA), header(0xAFFF, 5), faceList(kFacesA)})))),
         "obj",
         3,
         0,
         kVertsA,
         {{0, 0, 0}},
         {}},
        {"ListClaimingLength0EndsTheWalk",
         file(object("obj", mesh(cat({vertexList(kVertsA), withLength(faceList(kFacesA), 0)})))),
         "obj",
         3,
         0,
         kVertsA,
         {{0, 0, 0}},
         {}},
        {"FileEndingInsideTheFirstHeader", {0x4D, 0x4D, 0x20, 0x00}, "", 0, 0, {}, {}, {}},
        {"FileEndingInsideAHeaderKeepsWhatWasRead", cat({meshAFile, {0x10, 0x41, 0x40}}), "obj", 3,
         2, kVertsA, kFacesA, kUvsA},
        {"VertexListCutShortKeepsWholeEntries",
         dropLast(file(object("obj", mesh(cat({faceList(kFacesA), vertexList(kVertsA)})))), 7),
         "obj",
         2,
         2,
         {kVertsA[0], kVertsA[1], {0, 0, 0}},
         kFacesA,
         {}},
        {"FaceListCutShortKeepsWholeEntries",
         dropLast(file(object("obj", mesh(cat({vertexList(kVertsA), faceList(kFacesB)})))), 3),
         "obj",
         3,
         2,
         kVertsA,
         {kFacesB[0], kFacesB[1], {0, 0, 0}},
         {}},
        {"MappingListCutShortKeepsWholeEntries",
         dropLast(file(object("obj", mesh(cat({vertexList(kVertsA), mappingList(kUvsA)})))), 1),
         "obj",
         3,
         0,
         kVertsA,
         {},
         {kUvsA[0], kUvsA[1], {0, 0}}},
        {"ListCutInsideItsCountHasNoEntries",
         cat({file(object("obj", mesh(vertexList(kVertsA)))), header(kVertexList, 44), {0x03}}),
         "obj",
         0,
         0,
         kVertsA, // count 0, entries left as the earlier list put them
         {},
         {}},
        {"NameCutShortEndsTheWalk", cat({header(kObject, 40), {'a', 'b'}}), "ab", 0, 0, {}, {}, {}},
    };
}

// Prints the label alone, so a failure names the case instead of dumping its bytes.
void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.label;
}

class ModelReader : public testing::TestWithParam<ReaderCase> {};

// Writes the case's bytes to a temporary file and builds a Model from it at placement (1, 2, 3),
// with no drawing.
TEST_P(ModelReader, FillsNameCountsAndLists) {
    const ReaderCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("mesh.3ds");
    writeFile(path, c.file);

    // kNoPicture keeps the texture out of OpenGL, so these cases need no window.
    std::unique_ptr<Model> model(new Model(path.c_str(), kNoPicture, 1, 2, 3));

    // strnlen is bounded by the array size, so a name that fills the array without a NUL still
    // compares.
    EXPECT_EQ(std::string(model->name, strnlen(model->name, sizeof model->name)), c.name);
    EXPECT_EQ(model->vertexCount, c.vertexCount);
    EXPECT_EQ(model->faceCount, c.faceCount);
    // ASSERT stops at the first wrong entry, so a bad 32000-entry case reports one index rather
    // than thousands.
    for (size_t i = 0; i < c.vertices.size(); ++i) {
        ASSERT_EQ(model->vertices[i][0], c.vertices[i].x) << "vertex " << i;
        ASSERT_EQ(model->vertices[i][1], c.vertices[i].y) << "vertex " << i;
        ASSERT_EQ(model->vertices[i][2], c.vertices[i].z) << "vertex " << i;
    }
    for (size_t i = 0; i < c.faces.size(); ++i) {
        ASSERT_EQ(model->faces[i][0], c.faces[i].a) << "face " << i;
        ASSERT_EQ(model->faces[i][1], c.faces[i].b) << "face " << i;
        ASSERT_EQ(model->faces[i][2], c.faces[i].c) << "face " << i;
    }
    for (size_t i = 0; i < c.texCoords.size(); ++i) {
        ASSERT_EQ(model->texCoords[i][0], c.texCoords[i].u) << "mapping " << i;
        ASSERT_EQ(model->texCoords[i][1], c.texCoords[i].v) << "mapping " << i;
    }
    // Whatever the file held, nothing the reader kept may send drawing outside the arrays.
    for (int32_t i = 0; i < model->faceCount; ++i)
        for (uint32_t corner : model->faces[i])
            ASSERT_LT(corner, uint32_t(Model::kMaxListEntries));
    // The file never touches placement, angles or rotation.
    EXPECT_EQ(model->x, 1.0f);
    // Placement comes only from the constructor's arguments.
    EXPECT_EQ(model->y, 2.0f);
    EXPECT_EQ(model->z, 3.0f);
    // No draw has happened, so the angles still hold what the constructor set.
    EXPECT_EQ(model->angleX + model->angleY + model->angleZ, 0.0f);
    EXPECT_FALSE(model->rotating);
}

// Each label names its instance, so labels must be unique and use only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Files, ModelReader, testing::ValuesIn(readerCases()),
                         [](const testing::TestParamInfo<ReaderCase>& info) {
                             return info.param.label;
                         });

// An unopenable mesh path still leaves a usable model: empty lists, an empty name, and the texture
// that was made first.
TEST(ModelReaderFile, MissingFileSaysSoOnceAndKeepsTheTexture) {
    TempDir dir;
    std::string path = dir.file("absent.3ds");

    // Only the constructor runs while standard error is captured, so any line seen comes from it.
    StderrCapture capture;
    std::unique_ptr<Model> model(new Model(path.c_str(), kNoPicture, 0, 0, 0));
    std::string said = capture.finish();

    // An exact comparison, so a second line, a missing newline or a different path fails the test.
    EXPECT_EQ(said, "fuckup, could not load model " + path + "\n");
    ASSERT_NE(model->ownTexture, nullptr);
    // With no lent texture, the model draws with its own.
    EXPECT_EQ(model->texture, model->ownTexture);
    EXPECT_NE(model->ownTexture->pixels, nullptr); // made before the mesh was tried
    EXPECT_EQ(model->vertexCount, 0u);
    EXPECT_EQ(model->faceCount, 0);
    EXPECT_EQ(model->name[0], '\0');
}

// The counterpart of the missing-file case: a readable file adds nothing to standard error.
TEST(ModelReaderFile, ReadableFileSaysNothing) {
    TempDir dir;
    std::string path = dir.file("mesh.3ds");
    writeFile(path, file(object("obj", meshA())));

    StderrCapture capture;
    std::unique_ptr<Model> model(new Model(path.c_str(), kNoPicture, 0, 0, 0));
    EXPECT_EQ(capture.finish(), "");
    // Two faces confirm the mesh was read, so the silence is not from a file that was skipped.
    EXPECT_EQ(model->faceCount, 2);
}

} // namespace
