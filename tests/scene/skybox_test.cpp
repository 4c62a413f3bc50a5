#include "scene/Skybox.h"

#include "scene/Camera.h"
#include "scene/Texture.h"
#include "support/PngFile.h"
#include "support/TestWindow.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each face picture is split into quadrants of distinct colours with a small patch of a fifth
// colour in the middle, so a read-back tells the face, its orientation and its centre apart.
enum Region { TopLeft, TopRight, BottomLeft, BottomRight, Centre };
constexpr uint32_t kPictureSize = 64;
constexpr uint32_t kPatchStart = 28;
constexpr uint32_t kPatchEnd = 36;

uint32_t regionColour(int face, Region region) {
    const uint32_t red = 30 + 40 * face;
    const uint32_t green = 30 + 45 * region;
    const uint32_t blue = 100;
    return (red << 16) | (green << 8) | blue;
}

std::vector<uint8_t> facePicture(int face) {
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < kPictureSize; ++y) {
        for (uint32_t x = 0; x < kPictureSize; ++x) {
            const bool inPatch =
                x >= kPatchStart && x < kPatchEnd && y >= kPatchStart && y < kPatchEnd;
            const Region region =
                inPatch ? Centre
                        : Region((y < kPictureSize / 2 ? 0 : 2) + (x < kPictureSize / 2 ? 0 : 1));
            const uint32_t colour = regionColour(face, region);
            pixels.push_back(uint8_t(colour >> 16));
            pixels.push_back(uint8_t(colour >> 8));
            pixels.push_back(uint8_t(colour));
        }
    }
    return pixels;
}

// A folder holding data/skybox1.png .. data/skybox6.png, less the faces listed as missing.
class SkyPictures {
public:
    explicit SkyPictures(std::vector<int> missing = {}) {
        std::filesystem::create_directories(dir.file("data"));
        for (int face = 0; face < 6; ++face) {
            if (std::find(missing.begin(), missing.end(), face) != missing.end())
                continue;
            writeRgbPng(dir.file("data/skybox" + std::to_string(face + 1) + ".png"), kPictureSize,
                        kPictureSize, facePicture(face));
        }
    }
    const std::string& path() const { return dir.path(); }

private:
    TempDir dir;
};

// The sky loads its pictures by relative path; build it from inside the given folder.
Skybox* makeSkyboxIn(const std::string& dir) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Skybox* sky = new Skybox;
    std::filesystem::current_path(previous);
    return sky;
}

bool coloursNear(uint32_t a, uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ca = int((a >> shift) & 0xff), cb = int((b >> shift) & 0xff);
        if (std::abs(ca - cb) > 2)
            return false;
    }
    return true;
}

std::string hex(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", colour);
    return text;
}

// Points of a 640 x 480 view (top-left origin) that fall well inside each region of the face
// ahead, given the show's 54-degree projection and a face 250 units away.
struct Probe {
    int x, y;
    Region region;
};
const Probe kProbes[] = {
    {320, 240, Centre},     {160, 120, TopLeft},     {480, 120, TopRight},
    {160, 360, BottomLeft}, {480, 360, BottomRight},
};

// Checks that the back buffer shows `face` upright and unmirrored across the view; a face of -1
// means drawn untextured (white).
void expectFaceShown(const TestWindow& window, int face) {
    for (const Probe& probe : kProbes) {
        const uint32_t expected = face < 0 ? 0xffffff : regionColour(face, probe.region);
        const uint32_t actual = window.pixelAt(probe.x, probe.y);
        EXPECT_TRUE(coloursNear(actual, expected))
            << "at (" << probe.x << ", " << probe.y << "): " << hex(actual) << ", expected "
            << hex(expected);
    }
}

struct View {
    const char* name;
    double dx, dy, dz; // direction looked in from the centre
    double ux, uy, uz; // up on the screen
    int face;
};
// A viewer at the centre facing -z who turns about, or looks straight up or down.
const View kViews[] = {
    {"ahead", 0, 0, -1, 0, 1, 0, 0}, {"right", 1, 0, 0, 0, 1, 0, 1},
    {"behind", 0, 0, 1, 0, 1, 0, 2}, {"left", -1, 0, 0, 0, 1, 0, 3},
    {"up", 0, 1, 0, 0, 0, 1, 4},     {"down", 0, -1, 0, 0, 0, -1, 5},
};

void drawFromCentre(Skybox& sky, const View& view) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 0, view.dx, view.dy, view.dz, view.ux, view.uy, view.uz);
    sky.draw();
}

TEST(SkyboxTest, EveryFaceReadsUprightFromInside) {
    TestWindow window(640, 480);
    ASSERT_TRUE(window.ok());
    SkyPictures pictures;
    std::unique_ptr<Skybox> sky(makeSkyboxIn(pictures.path()));

    for (const View& view : kViews) {
        SCOPED_TRACE(view.name);
        drawFromCentre(*sky, view);
        expectFaceShown(window, view.face);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The show applies the camera, draws the terrain, then returns to the plain view for the sky:
// wherever the camera is and looks, skybox1 fills the view straight ahead.
TEST(SkyboxTest, PlainViewShowsFaceOneWhateverTheCamera) {
    TestWindow window(640, 480);
    ASSERT_TRUE(window.ok());
    SkyPictures pictures;
    std::unique_ptr<Skybox> sky(makeSkyboxIn(pictures.path()));

    Camera showCamera(0, -20, -30, 5, 5);
    Camera sideways(30, 5, 60, 4, 3);
    sideways.setLookAt(400, 90, 10);
    Camera parked(0, -20, -30, 5, 5);
    parked.setMotionKind(0);
    parked.setEye(0, 0, 40);
    Camera* cameras[] = {&showCamera, &sideways, &parked};

    for (Camera* camera : cameras) {
        SCOPED_TRACE(camera->eye.x);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        camera->update(0.5f);
        glLoadIdentity();
        sky->draw();
        expectFaceShown(window, 0);
    }
}

// What one draw leaves behind: the last face's texture coordinates (table B, never set again
// for the bottom), the bottom picture bound, the corners as vertex array, the matrix untouched.
TEST(SkyboxTest, DrawLeavesBottomFaceStateAndMatrix) {
    TestWindow window(640, 480);
    ASSERT_TRUE(window.ok());
    SkyPictures pictures;
    std::unique_ptr<Skybox> sky(makeSkyboxIn(pictures.path()));
    ASSERT_NE(sky->faceTextures[5]->glName, 0u);

    // Leave other arrays, another texture and a non-trivial matrix current beforehand, so that
    // every check below sees something the draw did.
    static const GLfloat otherVertices[4][3] = {};
    static const GLfloat otherTexCoords[4][2] = {};
    glVertexPointer(3, GL_FLOAT, 0, otherVertices);
    glTexCoordPointer(2, GL_FLOAT, 0, otherTexCoords);
    sky->faceTextures[0]->bind();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3, -2, 7);
    glRotatef(30, 0, 1, 0);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    GLfloat matrixBefore[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrixBefore);

    sky->draw();

    GLvoid* texCoords = nullptr;
    GLvoid* vertices = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &texCoords);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertices);
    EXPECT_EQ(texCoords, static_cast<const void*>(skyboxTexCoordsB));
    EXPECT_EQ(vertices, static_cast<const void*>(skyboxCorners));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), sky->faceTextures[5]->glName);
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    GLfloat matrixAfter[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrixAfter);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrixAfter[i], matrixBefore[i]) << "element " << i;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A face whose picture is missing is still drawn, with OpenGL's default texture (white here),
// and does not inherit the picture bound for the face before it.
TEST(SkyboxTest, MissingPictureDrawsItsFaceWithTextureZero) {
    TestWindow window(640, 480);
    ASSERT_TRUE(window.ok());
    SkyPictures pictures({2});
    std::unique_ptr<Skybox> sky(makeSkyboxIn(pictures.path()));
    EXPECT_EQ(sky->faceTextures[2]->glName, 0u);

    for (const View& view : kViews) {
        SCOPED_TRACE(view.name);
        drawFromCentre(*sky, view);
        expectFaceShown(window, view.face == 2 ? -1 : view.face);
    }
}

// ---- The draw calls themselves, recorded by apitrace from a child run of this test ----------

constexpr const char* kTraceDirVariable = "GLIMMERWICK_SKYBOX_TRACE_DIR";

// The child: build the sky from the pictures the parent wrote, note the texture names, draw once.
void drawOnceForTrace(const std::string& dir) {
    TestWindow window(640, 480);
    ASSERT_TRUE(window.ok());
    std::unique_ptr<Skybox> sky(makeSkyboxIn(dir));
    std::ofstream names(dir + "/names.txt");
    for (Texture* texture : sky->faceTextures)
        names << texture->glName << "\n";
    names.close();
    sky->draw();
    glFinish();
}

struct RecordedDraw {
    std::string call;
    std::map<std::string, std::string> args;
    std::string texCoordBlob, vertexBlob;
    long boundTexture = 0;
};

std::map<std::string, std::string> parseArgs(const std::string& text) {
    std::map<std::string, std::string> args;
    static const std::regex arg(R"((\w+) = ([^,]+))");
    for (std::sregex_iterator it(text.begin(), text.end(), arg), end; it != end; ++it)
        args[(*it)[1]] = (*it)[2];
    return args;
}

// blob("blob_call12.bin") -> the file's full path, read as bytes.
std::vector<uint8_t> blobBytes(const std::string& dir, const std::string& value) {
    static const std::regex name(R"re(blob\("([^"]+)"\))re");
    std::smatch m;
    if (!std::regex_match(value, m, name))
        return {};
    return readFile(dir + "/" + m[1].str());
}

template <typename T> std::vector<T> asVector(const std::vector<uint8_t>& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// Every drawing call of the trace with the arrays and texture it drew with. apitrace records a
// client-side array as a faked pointer call carrying the bytes the next draw reads.
std::vector<RecordedDraw> drawsInTrace(const std::string& dumpPath) {
    std::ifstream dump(dumpPath);
    static const std::regex call(R"(^\d+ (\w+)\((.*)\)(?: = .*)?(?: // fake)?$)");
    static const std::regex drawing(R"(^gl(Draw\w*|MultiDraw\w*|Begin|ArrayElement|CallLists?)$)");
    std::vector<RecordedDraw> draws;
    std::string texCoordBlob, vertexBlob;
    long bound = 0;
    std::string line;
    while (std::getline(dump, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, call))
            continue;
        const std::string name = m[1];
        const std::map<std::string, std::string> args = parseArgs(m[2]);
        if (name == "glBindTexture")
            bound = std::stol(args.at("texture"));
        else if (name == "glTexCoordPointer")
            texCoordBlob = args.at("pointer");
        else if (name == "glVertexPointer")
            vertexBlob = args.at("pointer");
        else if (std::regex_match(name, drawing))
            draws.push_back({name, args, texCoordBlob, vertexBlob, bound});
    }
    return draws;
}

TEST(SkyboxTest, OneDrawIsSixDrawCallsInFaceOrder) {
    if (const char* childDir = std::getenv(kTraceDirVariable)) {
        drawOnceForTrace(childDir);
        return;
    }

    SkyPictures pictures;
    const std::string dir = pictures.path();
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string trace = dir + "/sky.trace";
    const std::string command =
        std::string(kTraceDirVariable) + "='" + dir + "' apitrace trace -o '" + trace + "' '" +
        exe + "' --gtest_filter=SkyboxTest.OneDrawIsSixDrawCallsInFaceOrder > '" + dir +
        "/child.log' 2>&1 && cd '" + dir +
        "' && apitrace dump --blobs --color=never --multiline=no sky.trace > dump.txt";
    const int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << "traced child or dump failed; child log:\n"
                         << [&] {
                                std::ifstream log(dir + "/child.log");
                                std::stringstream text;
                                text << log.rdbuf();
                                return text.str();
                            }();

    std::vector<GLuint> names;
    {
        std::ifstream in(dir + "/names.txt");
        for (GLuint name; in >> name;)
            names.push_back(name);
    }
    ASSERT_EQ(names.size(), 6u);

    struct ExpectedDraw {
        const char* mode;
        std::vector<uint8_t> indices;
        std::vector<float> texCoords; // (s, t) of corners 0 .. highest index used
    };
    // Texture-coordinate tables A, C, E, D, B, and B again for the bottom.
    const std::vector<float> a = {0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0};
    const std::vector<float> b = {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1};
    const std::vector<float> c = {0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0};
    const std::vector<float> d = {1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1};
    const std::vector<float> e = {1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1};
    const ExpectedDraw expected[6] = {
        {"GL_TRIANGLES", {1, 0, 5, 4, 5, 0}, a}, {"GL_QUADS", {2, 1, 5, 6}, c},
        {"GL_QUADS", {3, 2, 6, 7}, e},           {"GL_QUADS", {0, 3, 7, 4}, d},
        {"GL_TRIANGLES", {0, 1, 2, 0, 2, 3}, b}, {"GL_TRIANGLES", {5, 4, 7, 5, 7, 6}, b},
    };
    const std::vector<float> corners = {-250, 250,  -250, 250,  250,  -250, 250,  250,
                                        250,  -250, 250,  250,  -250, -250, -250, 250,
                                        -250, -250, 250,  -250, 250,  -250, -250, 250};

    const std::vector<RecordedDraw> draws = drawsInTrace(dir + "/dump.txt");
    ASSERT_EQ(draws.size(), 6u);
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE("face " + std::to_string(i + 1));
        const RecordedDraw& draw = draws[i];
        const ExpectedDraw& want = expected[i];
        ASSERT_EQ(draw.call, "glDrawElements");
        EXPECT_EQ(draw.args.at("mode"), want.mode);
        EXPECT_EQ(draw.args.at("count"), std::to_string(want.indices.size()));
        EXPECT_EQ(draw.args.at("type"), "GL_UNSIGNED_BYTE");
        EXPECT_EQ(blobBytes(dir, draw.args.at("indices")), want.indices);
        EXPECT_EQ(draw.boundTexture, long(names[i]));

        const size_t cornersUsed = *std::max_element(want.indices.begin(), want.indices.end()) + 1;
        EXPECT_EQ(
            asVector<float>(blobBytes(dir, draw.texCoordBlob)),
            std::vector<float>(want.texCoords.begin(), want.texCoords.begin() + 2 * cornersUsed));
        EXPECT_EQ(asVector<float>(blobBytes(dir, draw.vertexBlob)),
                  std::vector<float>(corners.begin(), corners.begin() + 3 * cornersUsed));
    }
}

} // namespace
