/*
 * Checks the fader's alpha arithmetic and the white overlay it draws on a real window. A table of
 * time steps checks how far alpha falls per advance. The parameterised draw test first sets up
 * what a preceding sprite would leave: a bound red texture, a translated modelview and depth
 * writes off. It then draws at a given alpha and checks the GL state left behind, the overlay's
 * grey and extent read back through projected points, and that the depth buffer still holds its
 * cleared value.
 */
#include "app/Fader.h"

#include "scene/Texture.h"

#include "support/PngFile.h"
#include "support/TestWindow.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

TEST(FaderAlpha, FallsByHalfPerSecondWithoutBound) {
    struct Case {
        std::initializer_list<float> steps;
        float alpha;
    };
    const Case cases[] = {
        {{}, 1.0f},      {{0.5f}, 0.75f},
        {{2.0f}, 0.0f},  {{0.5f, 0.5f, 0.5f, 0.5f}, 0.0f},
        {{3.0f}, -0.5f}, {{1.0f, 1.0f, 1.0f}, -0.5f},
    };
    for (const Case& c : cases) {
        Fader fader;
        for (float step : c.steps)
            fader.advance(step);
        EXPECT_EQ(fader.alpha, c.alpha) << c.steps.size() << " steps";
    }
}

// The scene table draws the overlay 5.86 units in front of the eye, after a sprite.
constexpr float kDepth = -5.86f;

// Projects a point given in the current modelview frame to window coordinates. It then turns
// gluProject's bottom-up y into a row counted from the top before reading the pixel.
uint32_t pixelAtPoint(const TestWindow& window, float x, float y) {
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble wx, wy, wz;
    gluProject(x, y, 0.0, modelview, projection, viewport, &wx, &wy, &wz);
    return window.pixelAt(int(wx), window.height() - 1 - int(wy));
}

struct DrawCase {
    float alpha;
    uint8_t grey; // expected centre over black, give or take one
};

class FaderDraw : public testing::TestWithParam<DrawCase> {};

TEST_P(FaderDraw, VisibleWhiteOverlayThatRestoresState) {
    const DrawCase c = GetParam();
    TestWindow window;
    ASSERT_TRUE(window.ok());
    // A red picture left bound, as a sprite drawn just before would leave it.
    TempDir dir;
    std::vector<uint8_t> redPixels;
    for (int i = 0; i < 4 * 4; ++i)
        redPixels.insert(redPixels.end(), {255, 0, 0});
    writeRgbPng(dir.file("red.png"), 4, 4, redPixels);
    Texture red(dir.file("red.png").c_str());
    ASSERT_NE(red.glName, 0u);
    red.bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(0.0f, 0.0f, kDepth);
    // Depth writes are off before the draw, so finding them on afterwards shows that draw turns
    // them on itself.
    glDepthMask(GL_FALSE);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    GLfloat matrixBefore[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrixBefore);

    Fader fader;
    fader.alpha = c.alpha;
    fader.draw();

    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4),
              (std::vector<GLfloat>{1.0f, 1.0f, 1.0f, c.alpha}));
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    GLfloat matrixAfter[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrixAfter);
    EXPECT_EQ(std::vector<GLfloat>(matrixAfter, matrixAfter + 16),
              std::vector<GLfloat>(matrixBefore, matrixBefore + 16));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "the fixed state is put back";
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    // Seen, untinted by the bound picture, over the middle only, 4 x 3 units.
    const uint32_t centre = pixelAtPoint(window, 0.0f, 0.0f);
    // The shifts 16, 8 and 0 pick the three colour bytes of the packed pixel, and each must equal
    // the grey: white at alpha 0.5 over black gives 255 * 0.5, about 128.
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int((centre >> shift) & 0xFF), c.grey, 1) << "channel at bit " << shift;
    // Points just inside 2 by 1.5 units of the centre match it, and points just outside stay
    // black, which bounds the overlay to 4 x 3 units.
    EXPECT_EQ(pixelAtPoint(window, 1.9f, 1.4f), centre);
    EXPECT_EQ(pixelAtPoint(window, -1.9f, -1.4f), centre);
    EXPECT_EQ(pixelAtPoint(window, 2.1f, 1.6f), 0u);
    EXPECT_EQ(pixelAtPoint(window, -2.1f, -1.6f), 0u);
    // No depth was written: the overlay hides nothing drawn after it.
    GLfloat depthValue = 0.0f;
    glReadPixels(window.width() / 2, window.height() / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                 &depthValue);
    EXPECT_EQ(depthValue, 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Fader, FaderDraw,
                         testing::Values(DrawCase{1.0f, 255}, DrawCase{0.5f, 128},
                                         DrawCase{0.25f, 64}),
                         [](const testing::TestParamInfo<DrawCase>& info) {
                             // The names become Alpha100, Alpha50 and Alpha25.
                             return "Alpha" + std::to_string(int(info.param.alpha * 100));
                         });

} // namespace
