// The show's own files: every one the show opens exists and decodes as the show needs it, and the
// world they make suits the places, the eye's path and the view the show gives them.
#include "app/GlState.h"
#include "app/ShowFiles.h"
#include "app/Stage.h"
#include "app/Timeline.h"
#include "model/Model.h"
#include "model/ThreeDsReader.h"
#include "scene/Camera.h"
#include "scene/Skybox.h"
#include "scene/Texture.h"
#include "support/TestWindow.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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
    std::unique_ptr<Model> statue = readMesh(kStatueMesh);
    ASSERT_GT(statue->vertexCount, 0u);
    double radius = 0.0;
    for (uint32_t i = 0; i < statue->vertexCount; ++i) {
        const float* p = statue->vertices[i];
        radius = std::max(
            radius, std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]));
    }

    // As the show sets them up: the camera made for the terrain, its eye moved at 15.5 s; the
    // statue at its place; the show's view from 1 to 1000.
    Camera camera(kEyeStart.x, kEyeStart.y, kEyeStart.z, kEyeMotionKind, kEyeSpeed);
    camera.setEye(kStatueEye[0], kStatueEye[1], kStatueEye[2]);
    const Matrix view = multiply(lookAt(camera.eye, camera.lookAt),
                                 translation(kStatuePlace.x, kStatuePlace.y, kStatuePlace.z));

    const struct { int width, height; } sizes[] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto& size : sizes) {
        const Matrix clip = multiply(
            perspective(kFieldOfViewDegrees, double(size.width) / size.height, 1.0, 1000.0), view);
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

// ---- The world as the show places it

Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(Vec3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float& axisOf(Vec3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
float axisOf(const Vec3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The mesh's vertices where the show draws them: stood upright as Model::draw turns every mesh
// (180 degrees about z, then 90 about x: file (x, y, z) becomes (-x, z, y)), then moved to
// `place`.
std::vector<Vec3> placedVertices(const Model& model, Vec3 place) {
    std::vector<Vec3> placed;
    for (uint32_t i = 0; i < model.vertexCount; ++i) {
        const float* v = model.vertices[i];
        placed.push_back(Vec3{-v[0], v[2], v[1]} + place);
    }
    return placed;
}

struct Box {
    Vec3 low{INFINITY, INFINITY, INFINITY};
    Vec3 high{-INFINITY, -INFINITY, -INFINITY};
};
Box boundsOf(const std::vector<Vec3>& points) {
    Box box;
    for (const Vec3& p : points)
        for (int a = 0; a < 3; ++a) {
            axisOf(box.low, a) = std::min(axisOf(box.low, a), axisOf(p, a));
            axisOf(box.high, a) = std::max(axisOf(box.high, a), axisOf(p, a));
        }
    return box;
}

Vec3 faceNormal(const std::vector<Vec3>& points, const uint32_t (&face)[3]) {
    return cross(points[face[1]] - points[face[0]], points[face[2]] - points[face[0]]);
}

// The widest window shape the show offers (640 x 480, 800 x 600, 1024 x 768).
constexpr float kAspect = 4.0f / 3.0f;
// What a view of the show's opening spans at `distance`, up and to the side of its centre.
float halfHeightAt(float distance) {
    return distance * float(std::tan(kFieldOfViewDegrees / 2.0 * M_PI / 180.0));
}
// Half the sky cube's side: the sky, drawn around the eye, hides whatever lies farther ahead.
float skyReach() {
    return std::fabs(skyboxCorners[0][2]);
}

// The eye's positions a tenth of a second apart while it glides over the terrain, moved by the
// show's own camera from the show's own start until the script's statue scene fixes it elsewhere.
std::vector<Vec3> eyePathOverTheTerrain() {
    // The camera multiplies its view onto OpenGL's matrix as it moves.
    const TestWindow window(64, 48);
    Camera camera(kEyeStart.x, kEyeStart.y, kEyeStart.z, kEyeMotionKind, kEyeSpeed);
    std::vector<Vec3> path = {camera.eye};
    for (int32_t ms = 100; sceneAt(ms) < kStatueScene && ms < kShowLengthMs; ms += 100) {
        camera.update(0.1f);
        path.push_back(camera.eye);
    }
    return path;
}

// Ground close under the eye would fill the view; ground above it would be seen from below.
constexpr float kClearanceNearPath = 20.0f; // within kPathHalfWidth of the eye, either way
constexpr float kPathHalfWidth = 12.0f;
constexpr float kClearanceEverywhere = 2.0f;
// How far beyond the edge of what can be seen the ground must reach.
constexpr float kGroundMargin = 10.0f;

TEST(ShowWorld, TerrainLiesUnderTheEyesPathAndReachesTheSkyAcrossTheView) {
    const std::unique_ptr<Model> terrain = readMesh(kTerrainMesh);
    ASSERT_GT(terrain->vertexCount, 2u) << kTerrainMesh << " is missing or empty";
    const std::vector<Vec3> ground = placedVertices(*terrain, kTerrainPlace);
    const std::vector<Vec3> path = eyePathOverTheTerrain();
    const Box box = boundsOf(ground);
    const Vec3 first = path.front(), last = path.back();
    std::cout << "eye from z " << first.z << " to " << last.z << " at height " << first.y
              << "; terrain x " << box.low.x << " .. " << box.high.x << ", y " << box.low.y
              << " .. " << box.high.y << ", z " << box.low.z << " .. " << box.high.z << std::endl;

    float lowestEye = INFINITY;
    for (const Vec3& eye : path)
        lowestEye = std::min(lowestEye, eye.y);
    EXPECT_LT(box.high.y, lowestEye - kClearanceEverywhere) << "ground as high as the eye";
    float closest = INFINITY;
    for (const Vec3& eye : path)
        for (const Vec3& point : ground)
            if (std::fabs(point.x - eye.x) < kPathHalfWidth &&
                std::fabs(point.z - eye.z) < kPathHalfWidth)
                closest = std::min(closest, eye.y - point.y);
    EXPECT_GT(closest, kClearanceNearPath) << "ground close under the eye's path";

    // The eye looks down -z; ahead, the ground goes on to the sky across the whole view, and
    // behind it, it begins no later than where the eye starts.
    const float halfWidth = halfHeightAt(skyReach()) * kAspect;
    EXPECT_LE(box.low.z, last.z - skyReach() - kGroundMargin) << "ground ends before the sky";
    EXPECT_LE(box.low.x, last.x - halfWidth - kGroundMargin) << "ground narrower than the view";
    EXPECT_GE(box.high.x, last.x + halfWidth + kGroundMargin) << "ground narrower than the view";
    EXPECT_GE(box.high.z, first.z) << "ground begins ahead of the eye";
}

// Faces are culled unless they wind counter-clockwise toward the eye, which looks at the
// terrain from above.
TEST(ShowWorld, EveryTerrainFaceFacesUp) {
    const std::unique_ptr<Model> terrain = readMesh(kTerrainMesh);
    ASSERT_GT(terrain->faceCount, 0) << kTerrainMesh << " is missing or empty";
    const std::vector<Vec3> ground = placedVertices(*terrain, kTerrainPlace);
    int down = 0, degenerate = 0;
    for (int32_t f = 0; f < terrain->faceCount; ++f) {
        const Vec3 normal = faceNormal(ground, terrain->faces[f]);
        down += normal.y <= 0.0f;
        degenerate += dot(normal, normal) == 0.0f;
    }
    EXPECT_EQ(down, 0) << "of " << terrain->faceCount << " faces";
    EXPECT_EQ(degenerate, 0) << "of " << terrain->faceCount << " faces";
}

// The statue is seen from every side with back faces culled, so every face must wind outward: a
// closed surface wound so encloses a positive volume. (Where it turns about, and how large it may
// be, the view from the statue's eye decides: see Statue.WholeHeadStaysInTheViewAtEveryWindowSize.)
TEST(ShowWorld, StatueIsWoundOutward) {
    const std::unique_ptr<Model> statue = readMesh(kStatueMesh);
    ASSERT_GT(statue->faceCount, 0) << kStatueMesh << " is missing or empty";
    const std::vector<Vec3> points = placedVertices(*statue, {0, 0, 0});
    double volume = 0;
    for (int32_t f = 0; f < statue->faceCount; ++f) {
        const uint32_t(&face)[3] = statue->faces[f];
        volume += dot(points[face[0]], cross(points[face[1]], points[face[2]])) / 6.0;
    }
    std::cout << "statue's volume " << volume << std::endl;
    EXPECT_GT(volume, 0.0) << "faces wound inward";
}

// The show culls back faces and turns the statue every way: from any side, the nearest surface
// must be a front face, or the statue shows holes. Drawn with OpenGL from ten directions: first
// every face's depth, then back faces red and front faces green where they are the nearest.
TEST(ShowWorld, StatueShowsNoBackFaceFromAnySide) {
    const std::unique_ptr<Model> statue = readMesh(kStatueMesh);
    ASSERT_GT(statue->faceCount, 0) << kStatueMesh << " is missing or empty";
    const std::vector<Vec3> points = placedVertices(*statue, {0, 0, 0});
    const Box box = boundsOf(points);
    const Vec3 size = box.high - box.low;
    // Far enough for the whole statue to fit the view from every side.
    const float distance = 1.5f * std::max({size.x, size.y, size.z}) / halfHeightAt(1.0f);
    const TestWindow window(160, 160);
    ASSERT_TRUE(window.ok());
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    auto drawFaces = [&] {
        glBegin(GL_TRIANGLES);
        for (int32_t f = 0; f < statue->faceCount; ++f)
            for (uint32_t corner : statue->faces[f])
                glVertex3f(points[corner].x, points[corner].y, points[corner].z);
        glEnd();
    };
    const Vec3 directions[] = {{0, 0, 1},      {0, 0, -1},     {1, 0, 0},    {-1, 0, 0},
                               {0, 1, 0.01f},  {0, -1, 0.01f}, {1, 0.9f, 1}, {-1, -0.9f, 1},
                               {-1, 0.8f, -1}, {1, -0.8f, -1}};
    for (const Vec3& direction : directions) {
        const Vec3 eye = direction * (distance / std::sqrt(dot(direction, direction)));
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(eye.x, eye.y, eye.z, 0, 0, 0, 0, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawFaces();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        glCullFace(GL_FRONT);
        glColor3ub(255, 0, 0);
        drawFaces();
        glCullFace(GL_BACK);
        glColor3ub(0, 255, 0);
        drawFaces();
        glDepthFunc(GL_LESS);

        long drawn = 0, back = 0;
        const std::vector<uint8_t> pixels = window.readPixels();
        for (size_t i = 0; i < pixels.size(); i += 4) {
            drawn += pixels[i] != 0 || pixels[i + 1] != 0;
            back += pixels[i] != 0 && pixels[i + 1] == 0;
        }
        EXPECT_GT(drawn, 1000) << "seen from " << eye.x << ", " << eye.y << ", " << eye.z;
        EXPECT_LE(back, drawn / 500) << "back-face pixels seen from " << eye.x << ", " << eye.y
                                     << ", " << eye.z << ", of " << drawn << " drawn";
    }
}

// The meshes repeat their pictures across (u wraps): a picture's last column must run on into
// its first as smoothly as its columns run into each other.
TEST(ShowPictures, MeshPicturesTileAcross) {
    for (const char* path : {kTerrainPicture, kStatuePicture}) {
        const Texture picture(path);
        ASSERT_NE(picture.pixels, nullptr) << path;
        const int bytes = picture.bitsPerPixel / 8;
        ASSERT_GE(bytes, 3) << path;
        auto columnStep = [&](uint32_t a, uint32_t b) {
            long step = 0;
            for (uint32_t row = 0; row < picture.height; ++row)
                for (int c = 0; c < 3; ++c)
                    step += std::abs(picture.pixels[(size_t(row) * picture.width + a) * bytes + c] -
                                     picture.pixels[(size_t(row) * picture.width + b) * bytes + c]);
            return double(step);
        };
        double inside = 0;
        for (uint32_t column = 0; column + 1 < picture.width; ++column)
            inside += columnStep(column, column + 1);
        inside /= picture.width - 1;
        EXPECT_LT(columnStep(picture.width - 1, 0), 2.0 * inside) << path;
    }
}

// ---- The sky

// One face of the sky cube as the show draws it: the plane it lies in and the affine map between
// that plane and the picture's (s, t), fitted to the face's own corners and texture coordinates.
struct SkyFace {
    int axis = 0;                // the coordinate that is the same all over the face
    float value = 0;             // ...and its value
    int free[2] = {};            // the other two
    double s[3] = {}, t[3] = {}; // s = s[0] * p + s[1] * q + s[2], where p, q are the free ones
    bool fits = true;            // the map holds at every corner

    std::array<double, 2> stOf(Vec3 point) const {
        const double p = axisOf(point, free[0]), q = axisOf(point, free[1]);
        return {s[0] * p + s[1] * q + s[2], t[0] * p + t[1] * q + t[2]};
    }
    Vec3 pointOf(double ss, double tt) const {
        const double det = s[0] * t[1] - s[1] * t[0];
        const double p = ((ss - s[2]) * t[1] - s[1] * (tt - t[2])) / det;
        const double q = (s[0] * (tt - t[2]) - t[0] * (ss - s[2])) / det;
        Vec3 point{};
        axisOf(point, axis) = value;
        axisOf(point, free[0]) = float(p);
        axisOf(point, free[1]) = float(q);
        return point;
    }
};

// a x = b for three unknowns, by Cramer's rule.
std::array<double, 3> solve3(const double (&a)[3][3], const double (&b)[3]) {
    auto det = [](const double(&m)[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double whole = det(a);
    std::array<double, 3> x{};
    for (int c = 0; c < 3; ++c) {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                m[r][k] = k == c ? b[r] : a[r][k];
        x[c] = det(m) / whole;
    }
    return x;
}

std::array<SkyFace, 6> skyFaces() {
    std::array<SkyFace, 6> faces;
    const GLfloat(*texCoords)[2] = nullptr;
    for (int n = 0; n < 6; ++n) {
        const SkyboxFace& drawn = skyboxFaces[n];
        if (drawn.texCoords != nullptr)
            texCoords = drawn.texCoords;
        std::vector<int> corners(drawn.indices, drawn.indices + drawn.indexCount);
        std::sort(corners.begin(), corners.end());
        corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
        SkyFace& face = faces[n];
        auto corner = [&](int i) {
            const GLfloat* c = skyboxCorners[corners[i]];
            return Vec3{c[0], c[1], c[2]};
        };
        for (int a = 0; a < 3; ++a) {
            bool same = true;
            for (size_t i = 1; i < corners.size(); ++i)
                same = same && axisOf(corner(int(i)), a) == axisOf(corner(0), a);
            if (same)
                face.axis = a;
        }
        face.value = axisOf(corner(0), face.axis);
        face.free[0] = face.axis == 0 ? 1 : 0;
        face.free[1] = face.axis == 2 ? 1 : 2;
        double rows[3][3], ss[3], ts[3];
        for (int i = 0; i < 3; ++i) {
            rows[i][0] = axisOf(corner(i), face.free[0]);
            rows[i][1] = axisOf(corner(i), face.free[1]);
            rows[i][2] = 1.0;
            ss[i] = texCoords[corners[i]][0];
            ts[i] = texCoords[corners[i]][1];
        }
        const std::array<double, 3> sCoeff = solve3(rows, ss), tCoeff = solve3(rows, ts);
        std::copy(sCoeff.begin(), sCoeff.end(), face.s);
        std::copy(tCoeff.begin(), tCoeff.end(), face.t);
        for (size_t i = 0; i < corners.size(); ++i) {
            const std::array<double, 2> st = face.stOf(corner(int(i)));
            face.fits = face.fits && std::fabs(st[0] - texCoords[corners[i]][0]) < 1e-6 &&
                        std::fabs(st[1] - texCoords[corners[i]][1]) < 1e-6;
        }
    }
    return faces;
}

// The face a direction from the cube's middle meets, and where.
int skyFaceToward(const std::array<SkyFace, 6>& faces, Vec3 direction, Vec3* onFace) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(axisOf(direction, a)) > std::fabs(axisOf(direction, axis)))
            axis = a;
    for (int n = 0; n < 6; ++n)
        if (faces[n].axis == axis && (faces[n].value > 0) == (axisOf(direction, axis) > 0)) {
            *onFace = direction * (faces[n].value / axisOf(direction, axis));
            return n;
        }
    return -1;
}

struct SkyPictures {
    std::vector<std::unique_ptr<Texture>> pictures;
    int side = 0;

    SkyPictures() {
        for (int n = 1; n <= 6; ++n)
            pictures.emplace_back(new Texture(kSkyboxFacePictures[n - 1]));
        side = int(pictures[0]->width);
    }
    // Six square RGB pictures of one size, or the checks below cannot pair their texels.
    bool usable() const {
        for (const auto& p : pictures)
            if (p->pixels == nullptr || p->bitsPerPixel != 24 || int(p->width) != side ||
                int(p->height) != side)
                return false;
        return side > 1;
    }
    const uint8_t* texel(int face, int i, int j) const {
        i = std::clamp(i, 0, side - 1);
        j = std::clamp(j, 0, side - 1);
        return pictures[size_t(face)]->pixels + (size_t(j) * side + i) * 3;
    }
    const uint8_t* texelAt(int face, std::array<double, 2> st) const {
        return texel(face, int(std::floor(st[0] * side)), int(std::floor(st[1] * side)));
    }
};

int difference(const uint8_t* a, const uint8_t* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// Across every edge of the cube the two pictures meet as smoothly as neighbouring texels inside
// one picture do: no face is turned, mirrored or swapped against its neighbours.
TEST(ShowWorld, SkyPicturesMeetAtTheCubesEdges) {
    const std::array<SkyFace, 6> faces = skyFaces();
    for (int n = 0; n < 6; ++n)
        ASSERT_TRUE(faces[n].fits) << "face " << n << " is not one flat map of its picture";
    const SkyPictures sky;
    ASSERT_TRUE(sky.usable()) << "the sky pictures are not six square RGB pictures of one size";

    double inside = 0;
    long insideCount = 0;
    for (int n = 0; n < 6; ++n)
        for (int j = 0; j < sky.side; j += 7)
            for (int i = 0; i + 1 < sky.side; i += 7, ++insideCount)
                inside += difference(sky.texel(n, i, j), sky.texel(n, i + 1, j));
    inside /= double(insideCount);

    double across = 0;
    long acrossCount = 0;
    for (int n = 0; n < 6; ++n) {
        const Vec3 middle = faces[n].pointOf(0.5, 0.5);
        for (int edge = 0; edge < 4; ++edge)
            for (int k = 0; k < sky.side; ++k, ++acrossCount) {
                const double along = (k + 0.5) / sky.side;
                const double st[4][2] = {{0, along}, {1, along}, {along, 0}, {along, 1}};
                const Vec3 point = faces[n].pointOf(st[edge][0], st[edge][1]);
                // A hair past the edge, onto the neighbouring face.
                Vec3 beyond = point + (point - middle) * 1e-4f;
                Vec3 onOther{};
                const int other = skyFaceToward(faces, beyond, &onOther);
                ASSERT_NE(other, n) << "face " << n << " edge " << edge;
                ASSERT_GE(other, 0);
                const uint8_t* own =
                    sky.texel(n, std::min(int(st[edge][0] * sky.side), sky.side - 1),
                              std::min(int(st[edge][1] * sky.side), sky.side - 1));
                across += difference(own, sky.texelAt(other, faces[other].stOf(onOther)));
            }
    }
    across /= double(acrossCount);
    std::cout << "mean difference across the edges " << across << ", between neighbouring texels "
              << inside << std::endl;
    EXPECT_LT(across, 3.0 * inside + 2.0);
}

// Where the side faces meet the top face the sky is night blue; where they meet the bottom face
// it is warm ground.
TEST(ShowWorld, SkySidesAreUpright) {
    const std::array<SkyFace, 6> faces = skyFaces();
    const SkyPictures sky;
    ASSERT_TRUE(sky.usable());
    const float reach = skyReach();
    for (int n = 0; n < 6; ++n) {
        if (faces[n].axis == 1)
            continue;
        double top[3] = {}, bottom[3] = {};
        int count = 0;
        // Along the face's upper and lower edges, a few texels in.
        for (int k = 0; k < 64; ++k, ++count) {
            Vec3 point{};
            axisOf(point, faces[n].axis) = faces[n].value;
            const int across = faces[n].free[0] == 1 ? faces[n].free[1] : faces[n].free[0];
            axisOf(point, across) = reach * float(2 * (k + 0.5) / 64 - 1);
            for (int band = 0; band < 2; ++band) {
                axisOf(point, 1) = (band == 0 ? 1 : -1) * reach * (1 - 4.0f / sky.side);
                const uint8_t* texel = sky.texelAt(n, faces[n].stOf(point));
                for (int c = 0; c < 3; ++c)
                    (band == 0 ? top : bottom)[c] += texel[c];
            }
        }
        for (int c = 0; c < 3; ++c) {
            top[c] /= count;
            bottom[c] /= count;
        }
        EXPECT_GT(top[2], top[0]) << kSkyboxFacePictures[n] << ": no blue sky at the top";
        EXPECT_GE(bottom[0], bottom[2]) << kSkyboxFacePictures[n] << ": no warm ground below";
    }
}

} // namespace
