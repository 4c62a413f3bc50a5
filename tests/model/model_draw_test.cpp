// Model drawing on real OpenGL: where the fixed turn and the angles put the triangles, how the
// angles advance and wrap, which texture is bound, and that the caller's matrices survive.
#include "ThreeDsBytes.h"
#include "model/Model.h"
#include "scene/Texture.h"
#include "support/PngFile.h"
#include "support/TestWindow.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace threeds;

namespace {

constexpr const char* kNoPicture = "no-picture";

// A mesh file with one triangle, corners in the order the face lists them.
Bytes triangleFile(const std::vector<Vec3>& corners, const std::vector<Uv>& uvs = {}) {
    Bytes content = cat({vertexList(corners), faceList({{0, 1, 2}})});
    if (!uvs.empty())
        content = cat({content, mappingList(uvs)});
    return file(object("tri", mesh(content)));
}

std::unique_ptr<Model> loadModel(const TempDir& dir, const Bytes& bytes,
                                 const std::string& texturePath, float x, float y, float z) {
    std::string path = dir.file("mesh.3ds");
    writeFile(path, bytes);
    return std::unique_ptr<Model>(new Model(path.c_str(), texturePath.c_str(), x, y, z));
}

struct WindowPoint {
    double x, y;
};

// Where a world point lands in the window (origin bottom-left) with an identity view.
WindowPoint project(double x, double y, double z) {
    double modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double projection[16];
    int viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double wx, wy, wz;
    gluProject(x, y, z, modelview, projection, viewport, &wx, &wy, &wz);
    return {wx, wy};
}

// The turn every model gets: file (x, y, z) stands at (-x, z, y) before the placement.
Vec3 fixedTurn(const Vec3& v) {
    return {-v.x, v.z, v.y};
}

TEST(ModelDraw, TriangleLandsWhereTheFixedTurnAndPlacementPutIt) {
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    // Distinct values on every axis, so a swapped or unsigned axis moves the triangle.
    const std::vector<Vec3> corners = {{0, 1, 0}, {-4, 3, 0}, {0, 2, 3}};
    const Vec3 placement = {3, 2, -20};
    auto model =
        loadModel(dir, triangleFile(corners), kNoPicture, placement.x, placement.y, placement.z);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    model->draw();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);

    // Bounds of the expected window triangle; with counter-clockwise front faces culled the
    // other way round, a mirrored turn would leave nothing drawn at all.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const Vec3& c : corners) {
        Vec3 w = fixedTurn(c);
        WindowPoint p = project(w.x + placement.x, w.y + placement.y, w.z + placement.z);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    std::vector<uint8_t> pixels = window.readPixels();
    int litMinX = window.width(), litMaxX = -1, litMinY = window.height(), litMaxY = -1;
    int lit = 0;
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            if (pixels[(size_t(y) * window.width() + x) * 4] < 128)
                continue;
            ++lit;
            litMinX = std::min(litMinX, x), litMaxX = std::max(litMaxX, x);
            litMinY = std::min(litMinY, y), litMaxY = std::max(litMaxY, y);
        }
    }
    ASSERT_GT(lit, 100);
    EXPECT_NEAR(litMinX, minX, 1.5);
    EXPECT_NEAR(litMaxX + 1, maxX, 1.5);
    EXPECT_NEAR(litMinY, minY, 1.5);
    EXPECT_NEAR(litMaxY + 1, maxY, 1.5);
}

// Rotation, in degrees, of a point about one axis.
Vec3 rotate(const Vec3& v, double degrees, int axis) {
    double r = degrees * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    switch (axis) {
    case 0:
        return {v.x, float(c * v.y - s * v.z), float(s * v.y + c * v.z)};
    case 1:
        return {float(c * v.x + s * v.z), v.y, float(-s * v.x + c * v.z)};
    default:
        return {float(c * v.x - s * v.y), float(s * v.x + c * v.y), v.z};
    }
}

struct FeedbackVertex {
    double x, y, s, t;
};

// Runs one draw in feedback mode and returns the window position and texture coordinate of
// every vertex OpenGL received, in order. Culling is off so that turned-away faces are seen.
std::vector<FeedbackVertex> drawInFeedback(Model& model) {
    std::vector<GLfloat> buffer(4096);
    glDisable(GL_CULL_FACE);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    model.draw();
    GLint used = glRenderMode(GL_RENDER);
    glEnable(GL_CULL_FACE);

    // GL_3D_COLOR_TEXTURE in RGBA mode: x, y, z, four colour values, four texture values.
    constexpr int kVertexFloats = 3 + 4 + 4;
    std::vector<FeedbackVertex> out;
    for (GLint i = 0; i + 1 < used;) {
        if (GLint(buffer[i]) != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << buffer[i];
            break;
        }
        GLint count = GLint(buffer[i + 1]);
        i += 2;
        for (GLint k = 0; k < count && i + kVertexFloats <= used; ++k, i += kVertexFloats)
            out.push_back({buffer[i], buffer[i + 1], buffer[i + 7], buffer[i + 8]});
    }
    return out;
}

struct RotationCase {
    const char* label;
    int draws;         // draws before rotation is switched on
    double ax, ay, az; // angles the next draw applies
};

void PrintTo(const RotationCase& c, std::ostream* out) {
    *out << c.label;
}

class ModelRotation : public testing::TestWithParam<RotationCase> {};

// The drawn corners are file corners turned by angleX, then angleY, then angleZ, inside the
// fixed turn and the placement, sent in face order with their own mapping coordinates.
TEST_P(ModelRotation, TurnsByTheAnglesReachedInsideTheFixedTurn) {
    const RotationCase& c = GetParam();
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    const std::vector<Vec3> corners = {{9, 1, -2}, {-3, 8, 4}, {2, -6, 7}};
    const std::vector<Uv> uvs = {{0.125f, 0.25f}, {0.5f, 0.75f}, {1, 0.0625f}};
    const Vec3 placement = {1, -2, -40};
    auto model = loadModel(dir, triangleFile(corners, uvs), kNoPicture, placement.x, placement.y,
                           placement.z);
    for (int i = 0; i < c.draws; ++i)
        model->draw();
    model->setRotating(1);

    std::vector<FeedbackVertex> drawn = drawInFeedback(*model);

    ASSERT_EQ(drawn.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        Vec3 turned = fixedTurn(rotate(rotate(rotate(corners[k], c.az, 2), c.ay, 1), c.ax, 0));
        WindowPoint p =
            project(turned.x + placement.x, turned.y + placement.y, turned.z + placement.z);
        EXPECT_NEAR(drawn[k].x, p.x, 0.02) << "corner " << k;
        EXPECT_NEAR(drawn[k].y, p.y, 0.02) << "corner " << k;
        EXPECT_FLOAT_EQ(drawn[k].s, uvs[k].u) << "corner " << k;
        EXPECT_FLOAT_EQ(drawn[k].t, uvs[k].v) << "corner " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Draws, ModelRotation,
    testing::Values(RotationCase{"FirstDrawAlreadyTurns", 0, 0.5, 0.7, 0.8},
                    // angles kept advancing while the model stood still
                    RotationCase{"SwitchedOnAfter100Draws", 100, 50.5, 70.7, 80.8}),
    [](const testing::TestParamInfo<RotationCase>& info) { return info.param.label; });

GLint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

// Angles advance on every draw of a model that is not rotating and drop back to exactly 0 at
// the draw that reaches or passes a full turn; the caller's matrix comes back unchanged. The
// model has no faces, which changes none of that, nor the binding of its texture.
TEST(ModelDraw, AnglesAdvanceAndWrapOnEveryDraw) {
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    writeRgbPng(dir.file("grey.png"), 2, 2, std::vector<uint8_t>(2 * 2 * 3, 128));
    auto model = loadModel(dir, chunk(kMain, {}), dir.file("grey.png"), 5, 6, 7);
    ASSERT_EQ(model->faceCount, 0);
    ASSERT_NE(model->ownTexture->glName, 0u);
    glBindTexture(GL_TEXTURE_2D, 0);

    glTranslatef(1, 2, 3);
    glRotatef(30, 0, 1, 0);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    model->draw();
    EXPECT_EQ(GLuint(boundTexture()), model->ownTexture->glName);
    EXPECT_EQ(model->angleX, 0.5f);
    EXPECT_EQ(model->angleY, 0.7f);
    EXPECT_EQ(model->angleZ, 0.8f);

    int wrapX = 0, wrapY = 0, wrapZ = 0;
    for (int drawNo = 2; drawNo <= 800; ++drawNo) {
        model->draw();
        float angles[3] = {model->angleX, model->angleY, model->angleZ};
        for (float a : angles)
            ASSERT_TRUE(a >= 0.0f && a < 360.0f) << "draw " << drawNo;
        if (model->angleX == 0.0f && wrapX == 0)
            wrapX = drawNo;
        if (model->angleY == 0.0f && wrapY == 0)
            wrapY = drawNo;
        if (model->angleZ == 0.0f && wrapZ == 0)
            wrapZ = drawNo;
        GLint depthAfter = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        ASSERT_EQ(depthAfter, depthBefore) << "draw " << drawNo;
    }
    EXPECT_EQ(wrapX, 720);
    EXPECT_EQ(wrapY, 515);
    EXPECT_EQ(wrapZ, 451);
    // Counting starts again from 0 after the wrap.
    EXPECT_EQ(model->angleX, 80 * 0.5f);
    EXPECT_FALSE(model->rotating);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], before[i]) << "element " << i;
}

TEST(ModelDraw, OnlyOneSwitchesRotationOnAndNothingSwitchesItOff) {
    TempDir dir;
    auto model = loadModel(dir, chunk(kMain, {}), kNoPicture, 0, 0, 0);
    const int32_t others[] = {0, 2, -1, INT32_MIN, INT32_MAX, 256 + 1};
    for (int32_t value : others) {
        model->setRotating(value);
        EXPECT_FALSE(model->rotating) << value;
    }
    model->setRotating(1);
    EXPECT_TRUE(model->rotating);
    for (int32_t value : others) {
        model->setRotating(value);
        EXPECT_TRUE(model->rotating) << value;
    }
}

// The lent texture is what the next draw binds and shows; the model destroys only its own, so
// the lent one outlives it.
TEST(ModelDraw, DrawsWithALentTextureAndLeavesItToItsOwner) {
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    writeRgbPng(dir.file("red.png"), 2, 2, {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0});
    writeRgbPng(dir.file("blue.png"), 2, 2, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255});
    // A triangle facing the viewer, straight ahead at depth 20.
    auto model = loadModel(dir, triangleFile({{3, 0, -3}, {-3, 0, -3}, {0, 0, 3}}),
                           dir.file("red.png"), 0, 0, -20);
    auto* lent = new Texture(dir.file("blue.png").c_str());
    ASSERT_NE(model->ownTexture->glName, 0u);
    ASSERT_NE(lent->glName, 0u);
    const uint32_t red = 0xFF0000, blue = 0x0000FF;
    const int cx = window.width() / 2, cy = window.height() / 2;
    glColor4f(1, 1, 1, 1);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, 0);
    model->draw();
    EXPECT_EQ(GLuint(boundTexture()), model->ownTexture->glName);
    EXPECT_EQ(window.pixelAt(cx, cy), red);

    model->setTexture(lent);
    EXPECT_EQ(model->ownTexture->glName, GLuint(boundTexture())); // nothing bound until a draw
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model->draw();
    EXPECT_EQ(GLuint(boundTexture()), lent->glName);
    EXPECT_EQ(window.pixelAt(cx, cy), blue);
    EXPECT_EQ(model->angleX, 1.0f);
    EXPECT_EQ(model->faceCount, 1);

    model.reset();
    // Still the lender's: its pixels are intact and it binds as before.
    ASSERT_NE(lent->pixels, nullptr);
    EXPECT_EQ(lent->pixels[2], 255);
    lent->bind();
    EXPECT_EQ(GLuint(boundTexture()), lent->glName);
    delete lent;
}

} // namespace
