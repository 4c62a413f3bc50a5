// The show's own files: every one the show opens exists and decodes as the show needs it.
#include "app/Timeline.h"
#include "model/Model.h"
#include "model/ThreeDsReader.h"
#include "scene/Camera.h"
#include "scene/Texture.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The statue keeps the blue texture from 18.5 s to the end, so it is the statue's own texture
// layout in blue: the same size as its stone, blue in every texel, and rows that go from shadow
// to light like the stone's, so that the carving and the baked light still read. White stays a
// flat white: the loading bar uses it too, and a flash is meant to be a flash.
TEST(ShowPictures, FlickerTexturesBlueCarriesTheStatueWhiteIsFlat) {
    Texture stone("data/tingenmin.png"), blue("data/blue.png"), white("data/white.png");
    ASSERT_NE(stone.pixels, nullptr);
    ASSERT_NE(blue.pixels, nullptr);
    ASSERT_NE(white.pixels, nullptr);
    ASSERT_EQ(blue.bitsPerPixel, 24);
    EXPECT_EQ(blue.width, stone.width);
    EXPECT_EQ(blue.height, stone.height);

    std::vector<double> rowBrightness(blue.height, 0.0);
    for (uint32_t y = 0; y < blue.height; ++y) {
        for (uint32_t x = 0; x < blue.width; ++x) {
            const unsigned char* texel = blue.pixels + (size_t(y) * blue.width + x) * 3;
            ASSERT_GT(texel[2], texel[0]) << "texel " << x << "," << y << " is not blue";
            ASSERT_GE(texel[2], texel[1]) << "texel " << x << "," << y << " is not blue";
            rowBrightness[y] += (texel[0] + texel[1] + texel[2]) / (3.0 * blue.width);
        }
    }
    // Rows are strengths of light, darkest first: the shading spans most of the range.
    EXPECT_LT(rowBrightness.front(), 40.0);
    EXPECT_GT(rowBrightness.back(), 160.0);
    for (size_t row = 16; row < rowBrightness.size(); row += 16)
        EXPECT_GT(rowBrightness[row], rowBrightness[row - 16]) << "row " << row;

    const size_t whiteBytes = size_t(white.width) * white.height * (white.bitsPerPixel / 8);
    for (size_t i = 0; i < whiteBytes; ++i)
        ASSERT_EQ(white.pixels[i], 255) << "white.png byte " << i;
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

std::unique_ptr<Model> readMesh(const char* path) {
    std::unique_ptr<Model> model(new Model("/dev/null", "no-picture", 0, 0, 0));
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (file)
        readThreeDs(file.get(), *model);
    return model;
}

// What a frame may spend on the meshes: without a GPU, llvmpipe's cost per frame grows with the
// triangles drawn. At these counts no scene costs more than about 14 ms of processor time at
// 1024 x 768 on two cores; the earlier 31200 and 29424 triangles cost up to 20.
TEST(ShowMeshes, StayWithinTheTriangleBudget) {
    const struct {
        const char* path;
        int32_t budget;
    } cases[] = {
        {"data/terrain.3ds", 6000},
        {"data/medusa.3ds", 8000},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Model> mesh = readMesh(c.path);
        EXPECT_GT(mesh->faceCount, 0) << c.path;
        EXPECT_LE(mesh->faceCount, c.budget) << c.path;
    }
}

using Matrix = std::array<std::array<double, 4>, 4>;

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

// The matrices gluPerspective, gluLookAt and glTranslatef build, as the show calls them.
Matrix perspective(double fovyDegrees, double aspect, double nearPlane, double farPlane) {
    const double f = 1.0 / std::tan(fovyDegrees * std::acos(-1.0) / 360.0);
    Matrix m{};
    m[0][0] = f / aspect;
    m[1][1] = f;
    m[2][2] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m[2][3] = 2.0 * farPlane * nearPlane / (nearPlane - farPlane);
    m[3][2] = -1.0;
    return m;
}

Matrix lookAt(const Vec3& eye, const Vec3& centre) {
    auto normalized = [](std::array<double, 3> v) {
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<double, 3>{v[0] / length, v[1] / length, v[2] / length};
    };
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    const auto f =
        normalized({double(centre.x) - eye.x, double(centre.y) - eye.y, double(centre.z) - eye.z});
    const auto s = normalized(cross(f, {0.0, 1.0, 0.0}));
    const auto u = cross(s, f);
    Matrix m{};
    for (int k = 0; k < 3; ++k) {
        m[0][k] = s[k];
        m[1][k] = u[k];
        m[2][k] = -f[k];
    }
    m[0][3] = -(s[0] * eye.x + s[1] * eye.y + s[2] * eye.z);
    m[1][3] = -(u[0] * eye.x + u[1] * eye.y + u[2] * eye.z);
    m[2][3] = f[0] * eye.x + f[1] * eye.y + f[2] * eye.z;
    m[3][3] = 1.0;
    return m;
}

Matrix translation(double x, double y, double z) {
    Matrix m{};
    for (int k = 0; k < 4; ++k)
        m[k][k] = 1.0;
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

// From 15.5 s the statue tumbles about its own origin, so whatever angle it takes it stays inside
// its bounding sphere about that origin. Projected through the fixed eye, that sphere must lie
// inside the window at every size the dialog offers: then the head and every lock are seen whole.
// And it should be about as large as that allows, not shrunk to a speck.
TEST(Statue, WholeHeadStaysInTheViewAtEveryWindowSize) {
    std::unique_ptr<Model> statue = readMesh("data/medusa.3ds");
    ASSERT_GT(statue->vertexCount, 0u);
    double radius = 0.0;
    for (uint32_t i = 0; i < statue->vertexCount; ++i) {
        const float* p = statue->vertices[i];
        radius = std::max(
            radius, std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]));
    }

    // As the show sets them up: the camera made for the terrain, its eye moved at 15.5 s; the
    // statue placed at (0, -15, 5); a 54-degree view from 1 to 1000.
    Camera camera(0, -20, -30, 5, 5);
    camera.setEye(kStatueEye[0], kStatueEye[1], kStatueEye[2]);
    const Matrix view = multiply(lookAt(camera.eye, camera.lookAt), translation(0, -15, 5));

    const struct { int width, height; } sizes[] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto& size : sizes) {
        const Matrix clip =
            multiply(perspective(54.0, double(size.width) / size.height, 1.0, 1000.0), view);
        // The window's four edges as planes (w + x, w - x, w + y, w - y >= 0 inside); each one's
        // distance from the statue's origin must leave room for the whole sphere.
        double room = 1e9;
        for (int axis = 0; axis < 2; ++axis) {
            for (double sign : {1.0, -1.0}) {
                double plane[4];
                for (int k = 0; k < 4; ++k)
                    plane[k] = clip[3][k] + sign * clip[axis][k];
                const double normal =
                    std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
                room = std::min(room, plane[3] / normal);
            }
        }
        EXPECT_LE(radius, room) << size.width << "x" << size.height;
        EXPECT_GE(radius, 0.9 * room) << size.width << "x" << size.height;
    }
}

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

#ifdef GLIMMERWICK_DATAGEN_PROGRAM
// Built only with the data generator: it must write the same bytes on every run, and those bytes
// must be what data/ holds, so that a change to the generator shows up as a change to data/.
class Generator : public ::testing::TestWithParam<const char*> {};

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(Generator, WritesTheSameBytesTwiceAndWhatDataHolds) {
    const std::string part = GetParam();
    TempDir first, second;
    // Both runs at once, which also shows that nothing is shared between two runs.
    const std::string run = std::string(GLIMMERWICK_DATAGEN_PROGRAM) + " --only " + part + " ";
    const std::string command = run + first.path() + " > /dev/null & first=$!; " + run +
                                second.path() + " > /dev/null && wait $first";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> names = filesIn(first.path());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(filesIn(second.path()), names);
    for (const std::string& name : names) {
        const std::vector<uint8_t> bytes = readFile(first.file(name));
        EXPECT_TRUE(bytes == readFile(second.file(name))) << name << " differs between two runs";
        EXPECT_TRUE(bytes == readFile("data/" + name))
            << "data/" << name << " is not what the generator writes";
    }
}

INSTANTIATE_TEST_SUITE_P(Data, Generator, ::testing::Values("pictures", "world", "music"),
                         [](const auto& info) { return std::string(info.param); });
#endif

} // namespace
