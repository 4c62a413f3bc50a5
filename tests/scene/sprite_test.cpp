/*
 * Tests Sprite in two ways. Drawing cases load a PNG written to a temporary folder into a Sprite,
 * draw it in a real OpenGL window, and read back pixels at scene points projected through the
 * current matrices. State and motion cases need no context: they feed setState codes and check the
 * visible and rotating flags. Motion cases call move with fixed time steps until isMoving turns
 * false, and check that the moving coordinate lands exactly on its target.
 */
#include "scene/Sprite.h"

#include "scene/Texture.h"

#include "support/PngFile.h"
#include "support/TestWindow.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Packed as 0xRRGGBB, the same form as the values that TestWindow::pixelAt returns and that the
// tests compare against.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// A 64 x 64 RGB picture whose quadrants are red (top left), green (top right), blue (bottom
// left) and white (bottom right), as stored: first row on top.
std::vector<uint8_t> quadrantPicture() {
    // Holds 64 * 64 * 3 = 12288 bytes, row by row, three bytes per pixel.
    std::vector<uint8_t> pixels;
    for (int row = 0; row < 64; ++row) {
        for (int column = 0; column < 64; ++column) {
            const uint32_t colour =
                row < 32 ? (column < 32 ? kRed : kGreen) : (column < 32 ? kBlue : kWhite);
            // Red is the high byte, so it is pushed first, then green, then blue.
            pixels.push_back(uint8_t(colour >> 16));
            pixels.push_back(uint8_t(colour >> 8));
            pixels.push_back(uint8_t(colour));
        }
    }
    return pixels;
}

// Window position (x from the left, y from the top) of a point in the current modelview frame.
void project(const TestWindow& window, float x, float y, float z, int& windowX, int& windowY) {
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble wx, wy, wz;
    // gluProject counts wy up from the bottom of the viewport, and the lines below flip it to
    // count from the top. In a window of height h, wy 0 becomes row h - 1. Both coordinates are
    // truncated toward zero.
    gluProject(x, y, z, modelview, projection, viewport, &wx, &wy, &wz);
    windowX = int(wx);
    windowY = window.height() - 1 - int(wy);
}

// Uses the modelview matrix in place at the time of the call, so callers sample after draw has
// returned, in the window's own frame.
uint32_t pixelAtPoint(const TestWindow& window, float x, float y, float z) {
    int windowX = 0, windowY = 0;
    project(window, x, y, z, windowX, windowY);
    return window.pixelAt(windowX, windowY);
}

struct OrientationCase {
    const char* name;
    bool rotating;
    float angle;
    // Seen on screen: top left, top right, bottom left, bottom right.
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};

// Lets gtest print a case by its name instead of dumping its raw bytes.
void PrintTo(const OrientationCase& c, std::ostream* os) {
    *os << c.name;
}

const OrientationCase kOrientationCases[] = {
    {"Upright", false, 0.0f, kRed, kGreen, kBlue, kWhite},
    // An angle alone does nothing until rotation is switched on.
    {"AngleWithoutRotation", false, 90.0f, kRed, kGreen, kBlue, kWhite},
    // Counter-clockwise seen from +z: the top right quadrant comes to the top left.
    {"Rotated90", true, 90.0f, kGreen, kWhite, kRed, kBlue},
};

class SpriteOrientation : public testing::TestWithParam<OrientationCase> {};

// The sprite is 2 x 2 and centred on (0, 0, -5), so points at ±0.5 fall in the middle of each
// quadrant, well clear of the edges between colours.
TEST_P(SpriteOrientation, QuadrantsSeenFromPlusZ) {
    const OrientationCase& c = GetParam();
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    writeRgbPng(dir.file("quadrants.png"), 64, 64, quadrantPicture());
    Sprite sprite(dir.file("quadrants.png").c_str(), 2.0f, 2.0f, 0.0f, 0.0f, -5.0f, 0, 0.0f, 0.0f);
    // A nonzero name shows the picture was uploaded; without it the quad would not carry the
    // picture's colours.
    ASSERT_NE(sprite.texture->glName, 0u);
    // Code 7 switches rotation on, as the CodesTable test below pins down.
    if (c.rotating)
        sprite.setState(7);
    sprite.setAngle(c.angle);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sprite.draw();

    EXPECT_EQ(pixelAtPoint(window, -0.5f, 0.5f, -5.0f), c.topLeft);
    EXPECT_EQ(pixelAtPoint(window, 0.5f, 0.5f, -5.0f), c.topRight);
    EXPECT_EQ(pixelAtPoint(window, -0.5f, -0.5f, -5.0f), c.bottomLeft);
    EXPECT_EQ(pixelAtPoint(window, 0.5f, -0.5f, -5.0f), c.bottomRight);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Sprite, SpriteOrientation, testing::ValuesIn(kOrientationCases),
                         [](const testing::TestParamInfo<OrientationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SpriteDraw, EightBySixCornersOnScreen) {
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    writeRgbPng(dir.file("white.png"), 4, 4, std::vector<uint8_t>(4 * 4 * 3, 255));
    Sprite sprite(dir.file("white.png").c_str(), 8.0f, 6.0f, 1.0f, -1.0f, -20.0f, 0, 0.0f, 0.0f);

    // Corners are held relative to the centre and ignore the position. The order is top left, top
    // right, bottom right, bottom left, each as x, y, z with z 0.
    const float expected[12] = {-4, 3, 0, 4, 3, 0, 4, -3, 0, -4, -3, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(sprite.corners[i], expected[i]) << "corner value " << i;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sprite.draw();

    // Around each corner (centre offset by the position): lit just inside, dark just outside.
    const float inset = 0.1f;
    for (int corner = 0; corner < 4; ++corner) {
        const float cx = expected[corner * 3], cy = expected[corner * 3 + 1];
        // The signs point outward from the centre. For corner 0 at (-4, 3), sx is -1 and sy is 1.
        // The inside sample is then (1 - 4 + 0.1, -1 + 3 - 0.1) = (-2.9, 1.9), and the outside one
        // is (-3.1, 2.1).
        const float sx = cx > 0 ? 1.0f : -1.0f, sy = cy > 0 ? 1.0f : -1.0f;
        EXPECT_EQ(pixelAtPoint(window, 1 + cx - sx * inset, -1 + cy - sy * inset, -20), kWhite)
            << "inside corner " << corner;
        EXPECT_EQ(pixelAtPoint(window, 1 + cx + sx * inset, -1 + cy + sy * inset, -20), kBlack)
            << "outside corner " << corner;
    }
}

TEST(SpriteDraw, HiddenSpriteTouchesNothing) {
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    writeRgbPng(dir.file("white.png"), 4, 4, std::vector<uint8_t>(4 * 4 * 3, 255));
    Sprite sprite(dir.file("white.png").c_str(), 2.0f, 2.0f, 0.0f, 0.0f, -5.0f, 0, 0.0f, 0.0f);
    ASSERT_NE(sprite.texture->glName, 0u);
    // Another texture bound and other arrays aimed at, so that any part of a draw would show.
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    const GLfloat elsewhere[12] = {};
    glVertexPointer(3, GL_FLOAT, 0, elsewhere);
    // Raises the modelview stack depth to 2, so any unbalanced push or pop inside draw would
    // change the depth read back below.
    glPushMatrix();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const std::vector<uint8_t> before = window.readPixels();

    // Code 1 hides the sprite.
    sprite.setState(1);
    sprite.draw();

    GLint depth = 0, bound = 0;
    GLvoid* vertices = nullptr;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertices);
    // The depth, binding and vertex pointer are all unchanged, which shows a hidden draw returns
    // before touching any state.
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(GLuint(bound), other);
    EXPECT_EQ(vertices, static_cast<const GLvoid*>(elsewhere));
    EXPECT_EQ(window.readPixels(), before);

    // The same sprite shown again does draw, binding its own texture and arrays.
    sprite.setState(2);
    sprite.draw();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertices);
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(GLuint(bound), sprite.texture->glName);
    // Draw leaves its own vertex array and texture in place; it does not restore the previous
    // ones.
    EXPECT_EQ(vertices, static_cast<const GLvoid*>(sprite.corners));
    EXPECT_EQ(pixelAtPoint(window, 0.0f, 0.0f, -5.0f), kWhite);
    // Matches the push above, so the stack ends at depth 1.
    glPopMatrix();
}

// A sprite whose picture is missing draws with texture 0 bound and leaves the matrix alone.
TEST(SpriteDraw, MissingPictureStillDraws) {
    TestWindow window;
    ASSERT_TRUE(window.ok());
    TempDir dir;
    Sprite sprite(dir.file("absent.png").c_str(), 2.0f, 2.0f, 0.0f, 0.0f, -5.0f, 0, 0.0f, 0.0f);
    // Another texture bound, so that only the sprite's own binding can leave 0 bound.
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    // White is the current colour, so the untextured quad is expected to read back as white.
    glColor4f(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    sprite.draw();

    GLint depth = 0, bound = -1;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // Depth 1 is the stack's starting depth: draw pops everything it pushes.
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(bound, 0);
    // Texture 0 has no picture, so the quad shows in the current colour.
    EXPECT_EQ(pixelAtPoint(window, 0.0f, 0.0f, -5.0f), kWhite);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &other);
}

// --- State and motion need no OpenGL: the picture path does not exist. ---

Sprite* plainSprite(int32_t kind = 0, float speed = 0.0f, float target = 0.0f, float x = 0.0f,
                    float y = 0.0f) {
    // The sprite is allocated on the heap and each caller deletes it. The relative path does not
    // exist, so the texture fails to load and no OpenGL call is needed.
    return new Sprite("absent.png", 1.0f, 1.0f, x, y, 0.0f, kind, speed, target);
}

struct StateCase {
    bool hiddenFirst;
    int32_t code;
    bool visible, rotating;
};

// Code 1 hides the sprite and code 2 shows it. Code 7 turns rotation on and leaves visibility as
// it was. Every other code tried, down to -1 and up to INT_MAX, changes neither flag.
TEST(SpriteState, CodesTable) {
    const StateCase cases[] = {
        {false, 1, false, false}, {true, 2, true, false},        {false, 7, true, true},
        {true, 7, false, true},   {false, 0, true, false},       {true, 0, false, false},
        {false, 3, true, false},  {true, 4, false, false},       {false, 5, true, false},
        {true, 6, false, false},  {false, 8, true, false},       {true, 8, false, false},
        {false, -1, true, false}, {true, INT_MAX, false, false},
    };
    for (const StateCase& c : cases) {
        // Each case gets a fresh sprite, which starts visible and not rotating, so no earlier code
        // carries over into the next case.
        Sprite* sprite = plainSprite();
        if (c.hiddenFirst)
            sprite->setState(1);
        sprite->setState(c.code);
        EXPECT_EQ(sprite->visible, c.visible) << "code " << c.code << " hidden " << c.hiddenFirst;
        EXPECT_EQ(sprite->rotating, c.rotating) << "code " << c.code;
        delete sprite;
    }
}

TEST(SpriteState, RotationStaysOnForGood) {
    Sprite* sprite = plainSprite();
    sprite->setState(7);
    // No code from -2 to 10 turns rotation back off.
    for (int32_t code = -2; code <= 10; ++code)
        sprite->setState(code);
    EXPECT_TRUE(sprite->rotating);
    delete sprite;
}

struct MotionCase {
    const char* name;
    int32_t kind;
    float speed, target, dt;
    float firstStep; // the moving coordinate after one move
    int steps;       // moves until isMoving() turns false
};

const MotionCase kMotionCases[] = {
    {"UpExact", 1, 2.0f, 3.0f, 0.5f, 1.0f, 3},     {"UpClamped", 1, 1.0f, 1.0f, 0.4f, 0.4f, 3},
    {"DownExact", 2, 1.0f, -3.0f, 0.5f, -0.5f, 6}, {"DownClamped", 2, 1.0f, -3.0f, 0.4f, -0.4f, 8},
    {"LeftExact", 3, 1.0f, -1.5f, 0.5f, -0.5f, 3}, {"LeftClamped", 3, 1.0f, -1.0f, 0.4f, -0.4f, 3},
    {"RightExact", 4, 1.0f, 2.0f, 0.5f, 0.5f, 4},  {"RightClamped", 4, 1.0f, 1.0f, 0.3f, 0.3f, 4},
};

TEST(SpriteMotion, KindsOneToFourStopExactlyOnTarget) {
    for (const MotionCase& c : kMotionCases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = plainSprite(c.kind, c.speed, c.target);
        const bool alongY = c.kind == 1 || c.kind == 2;
        float& moving = alongY ? sprite->y : sprite->x;
        const float& other = alongY ? sprite->x : sprite->y;
        EXPECT_TRUE(sprite->isMoving());

        sprite->move(c.dt);
        EXPECT_FLOAT_EQ(moving, c.firstStep);
        int steps = 1;
        // The cap of 100 keeps the loop finite if isMoving never turns false.
        while (sprite->isMoving() && steps < 100) {
            sprite->move(c.dt);
            ++steps;
        }

        EXPECT_EQ(steps, c.steps);
        // Exact equality rather than EXPECT_FLOAT_EQ: a clamped final step must land precisely on
        // the target.
        EXPECT_EQ(moving, c.target);
        EXPECT_EQ(other, 0.0f);
        sprite->move(c.dt);
        EXPECT_EQ(moving, c.target) << "a sprite on its target stays there";
        delete sprite;
    }
}

TEST(SpriteMotion, NoMotionKindsNeverMove) {
    // These kinds are not 1 to 4, so move leaves both coordinates as they are.
    for (int32_t kind : {0, 5, 6, -1}) {
        Sprite* sprite = plainSprite(kind, 1.0f, 4.0f, 1.0f, 2.0f);
        sprite->move(1.0f);
        EXPECT_EQ(sprite->x, 1.0f) << "kind " << kind;
        EXPECT_EQ(sprite->y, 2.0f) << "kind " << kind;
        EXPECT_FALSE(sprite->isMoving()) << "kind " << kind;
        delete sprite;
    }
}

TEST(SpriteMotion, StartingPastTargetStaysPut) {
    // The sprite moves up from y = 5 toward a target of 3, which is already behind it, so move
    // must not pull it back down.
    Sprite* sprite = plainSprite(1, 1.0f, 3.0f, 0.0f, 5.0f);
    sprite->move(0.5f);
    EXPECT_EQ(sprite->y, 5.0f);
    delete sprite;
}

TEST(SpriteMotion, SetMotionKind) {
    Sprite* sprite = plainSprite(3, 1.0f, -2.0f);
    // The constructor turned the given speed of 1 into -1 for kind 3, which moves left.
    EXPECT_EQ(sprite->speed, -1.0f);

    // Kind 0 is refused here: the sprite keeps kind 3 and still moves left by 1 * 0.5.
    sprite->setMotionKind(0);
    EXPECT_EQ(sprite->motionKind, 3);
    sprite->move(0.5f);
    EXPECT_EQ(sprite->x, -0.5f);

    // A new kind keeps the speed's sign as it is.
    sprite->setMotionKind(4);
    EXPECT_EQ(sprite->motionKind, 4);
    EXPECT_EQ(sprite->speed, -1.0f);
    delete sprite;
}

} // namespace
