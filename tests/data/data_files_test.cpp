// The show's own files: every one the show opens exists and decodes as the show needs it.
#include "model/Model.h"
#include "model/ThreeDsReader.h"
#include "scene/Texture.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

bool isPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

struct PictureCase {
    const char* path;
    int32_t bitsPerPixel; // 0: either 24 or 32
    uint32_t width;       // 0: any power of two (the picture is an OpenGL texture)
    uint32_t height;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.path;
}

class ShowPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ShowPicture, DecodesAsTheShowNeedsIt) {
    const PictureCase& c = GetParam();
    // No OpenGL context here: the decode alone is checked, as the configuration window uses it.
    Texture picture(c.path);
    ASSERT_NE(picture.pixels, nullptr) << c.path << " is missing or does not decode";
    if (c.bitsPerPixel != 0)
        EXPECT_EQ(picture.bitsPerPixel, c.bitsPerPixel);
    else
        EXPECT_TRUE(picture.bitsPerPixel == 24 || picture.bitsPerPixel == 32)
            << "8-bit RGB or RGBA, got " << picture.bitsPerPixel << " bits a pixel";
    if (c.width != 0) {
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
    } else {
        EXPECT_TRUE(isPowerOfTwo(picture.width)) << "width " << picture.width;
        EXPECT_TRUE(isPowerOfTwo(picture.height)) << "height " << picture.height;
    }
}

const PictureCase kPictures[] = {
    {"data/config.png", 24, 384, 288},
    {"data/checkbox_selected.png", 32, 15, 15},
    {"data/checkbox_unselected.png", 32, 15, 15},
    {"data/radio_button_selected.png", 32, 15, 15},
    {"data/radio_button_unselected.png", 32, 15, 15},
    {"data/loading.png", 0, 0, 0},
    {"data/white.png", 0, 0, 0},
    {"data/blue.png", 0, 0, 0},
    {"data/skybox1.png", 0, 0, 0},
    {"data/skybox2.png", 0, 0, 0},
    {"data/skybox3.png", 0, 0, 0},
    {"data/skybox4.png", 0, 0, 0},
    {"data/skybox5.png", 0, 0, 0},
    {"data/skybox6.png", 0, 0, 0},
    // Cards are drawn over the scene, so their backgrounds must be able to be transparent.
    {"data/glimmerwick.png", 32, 0, 0},
    {"data/presents.png", 32, 0, 0},
    {"data/tallow.png", 32, 0, 0},
    {"data/credit.png", 32, 0, 0},
    {"data/bah.png", 0, 0, 0},
    {"data/backback.png", 0, 0, 0},
    {"data/tingenmin.png", 0, 0, 0},
    {"data/sand.png", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Data, ShowPicture, ::testing::ValuesIn(kPictures));

// Pictures drawn over something else let it show at their corners: the widgets over the
// dialog's background (exactly transparent), the title cards and credits over the scene (a
// faint glow of a few levels may reach the edge, which no one can see).
TEST(ShowPictures, CornersLetWhatIsBehindShow) {
    const struct {
        const char* path;
        int maxAlpha;
    } cases[] = {
        {"data/checkbox_selected.png", 0},
        {"data/checkbox_unselected.png", 0},
        {"data/radio_button_selected.png", 0},
        {"data/radio_button_unselected.png", 0},
        {"data/glimmerwick.png", 8},
        {"data/presents.png", 8},
        {"data/tallow.png", 8},
        {"data/credit.png", 8},
    };
    for (const auto& c : cases) {
        Texture picture(c.path);
        ASSERT_NE(picture.pixels, nullptr) << c.path;
        ASSERT_EQ(picture.bitsPerPixel, 32) << c.path;
        for (uint32_t x : {0u, picture.width - 1})
            for (uint32_t y : {0u, picture.height - 1})
                EXPECT_LE(picture.pixels[(size_t(y) * picture.width + x) * 4 + 3], c.maxAlpha)
                    << c.path << " corner " << x << "," << y;
    }
}

// The lists as the file declares them, found through the chunks' own lengths (unlike the
// show's flat walk), so that a list the reader had to cut or a face it had to drop shows.
struct DeclaredLists {
    int vertexLists = 0, faceLists = 0, mappingLists = 0;
    uint32_t vertices = 0, faces = 0, mappings = 0;
    bool wellFormed = true;
};

void walkChunks(const std::vector<uint8_t>& bytes, size_t begin, size_t end, DeclaredLists& out) {
    auto u16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    for (size_t at = begin; at < end;) {
        if (end - at < 6) {
            out.wellFormed = false;
            return;
        }
        const uint32_t id = u16(at), length = u32(at + 2);
        if (length < 6 || length > end - at) {
            out.wellFormed = false;
            return;
        }
        const size_t body = at + 6, next = at + length;
        switch (id) {
        case 0x4D4D: // main
        case 0x3D3D: // editor
        case 0x4100: // triangle mesh
            walkChunks(bytes, body, next, out);
            break;
        case 0x4000: { // object: a zero-ended name, then its sub-chunks
            size_t name = body;
            while (name < next && bytes[name] != 0)
                ++name;
            walkChunks(bytes, name + 1, next, out);
            break;
        }
        case 0x4110:
            ++out.vertexLists;
            out.vertices = u16(body);
            out.wellFormed = out.wellFormed && length == 8 + 12 * out.vertices;
            break;
        case 0x4120:
            ++out.faceLists;
            out.faces = u16(body);
            out.wellFormed = out.wellFormed && length >= 8 + 8 * out.faces;
            break;
        case 0x4140:
            ++out.mappingLists;
            out.mappings = u16(body);
            out.wellFormed = out.wellFormed && length == 8 + 8 * out.mappings;
            break;
        default:
            break;
        }
        at = next;
    }
}

class ShowMesh : public ::testing::TestWithParam<const char*> {};

TEST_P(ShowMesh, ReadsWithinTheListsAndItsOwnVertices) {
    const char* path = GetParam();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    ASSERT_TRUE(file) << path << " is missing";
    std::unique_ptr<Model> model(new Model("/dev/null", "no-picture", 0, 0, 0));
    readThreeDs(file.get(), *model);
    EXPECT_GT(model->vertexCount, 2u);
    EXPECT_GT(model->faceCount, 0);

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    DeclaredLists declared;
    walkChunks(bytes, 0, bytes.size(), declared);
    EXPECT_TRUE(declared.wellFormed) << path;
    // One mesh: one list of each kind, every entry kept, one texture coordinate a vertex.
    EXPECT_EQ(declared.vertexLists, 1);
    EXPECT_EQ(declared.faceLists, 1);
    EXPECT_EQ(declared.mappingLists, 1);
    EXPECT_LE(declared.vertices, uint32_t(Model::kMaxListEntries));
    EXPECT_LE(declared.faces, uint32_t(Model::kMaxListEntries));
    EXPECT_EQ(model->vertexCount, declared.vertices);
    EXPECT_EQ(uint32_t(model->faceCount), declared.faces) << "faces dropped by the reader";
    EXPECT_EQ(declared.mappings, declared.vertices);
    for (int32_t face = 0; face < model->faceCount; ++face)
        for (uint32_t corner : model->faces[face])
            ASSERT_LT(corner, model->vertexCount) << path << " face " << face;
}

INSTANTIATE_TEST_SUITE_P(Data, ShowMesh, ::testing::Values("data/medusa.3ds", "data/terrain.3ds"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Statue" : "Terrain");
                         });

TEST(ShowMusic, IsStereo44kOfAboutThirtySeconds) {
    OggVorbis_File stream;
    ASSERT_EQ(ov_fopen("data/music.ogg", &stream), 0) << "data/music.ogg is missing or not Vorbis";
    const vorbis_info* info = ov_info(&stream, -1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->rate, 44100);
    EXPECT_EQ(info->channels, 2);
    const double seconds = ov_time_total(&stream, -1);
    // Long enough to play under the whole show, which ends 29 s after loading.
    EXPECT_GE(seconds, 29.0);
    EXPECT_LE(seconds, 32.0);
    ov_clear(&stream);
}

} // namespace
