// The show object's window and fixed OpenGL state, its loading screen and its teardown, on real
// Mesa OpenGL under Xvfb.
#include "app/Demo.h"
#include "app/GlState.h"
#include "model/Model.h"
#include "scene/Texture.h"
#include "support/PngFile.h"
#include "support/StderrCapture.h"
#include "support/TestWindow.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

Settings windowed(int width, int height) {
    Settings settings;
    settings.width = width;
    settings.height = height;
    settings.fullscreen = false;
    settings.music = false;
    return settings;
}

// Column-major, as OpenGL returns it.
void expectMatrixNear(const GLdouble* actual, const double* expected, const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " element " << i;
}

void expectPerspective(double fovyDegrees, double aspect, double nearPlane, double farPlane) {
    const double f = 1.0 / std::tan(fovyDegrees * M_PI / 360.0);
    const double expected[16] = {f / aspect,
                                 0,
                                 0,
                                 0,
                                 0,
                                 f,
                                 0,
                                 0,
                                 0,
                                 0,
                                 (farPlane + nearPlane) / (nearPlane - farPlane),
                                 -1,
                                 0,
                                 0,
                                 2 * farPlane * nearPlane / (nearPlane - farPlane),
                                 0};
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    expectMatrixNear(projection, expected, "projection");
}

} // namespace

TEST(VideoModeFlags, FullScreenAddsItsFlag) {
    Settings settings;
    settings.fullscreen = false;
    EXPECT_EQ(videoModeFlags(settings), 0x3u);
    settings.fullscreen = true;
    EXPECT_EQ(videoModeFlags(settings), 0x80000003u);
}

class DemoWindow : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(DemoWindow, OpensTheChosenWindowWithTheFixedState) {
    const auto [width, height] = GetParam();
    Settings settings = windowed(width, height);
    StderrCapture stderrText;
    std::unique_ptr<Demo> demo(new Demo(&settings));
    // Construction speaks once, with a single space; missing pictures stay silent.
    EXPECT_EQ(stderrText.finish(), " ");
    ASSERT_TRUE(demo->windowOpen());

    const SDL_Surface* surface = SDL_GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, width);
    EXPECT_EQ(surface->h, height);
    EXPECT_TRUE(surface->flags & SDL_OPENGL);
    char* caption = nullptr;
    SDL_WM_GetCaption(&caption, nullptr);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption, "Tallow - Glimmerwick");
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    for (GLenum capability : {GL_CULL_FACE, GL_TEXTURE_2D, GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY,
                              GL_BLEND, GL_DEPTH_TEST, GL_COLOR_MATERIAL, GL_AUTO_NORMAL})
        EXPECT_TRUE(glIsEnabled(capability)) << "capability 0x" << std::hex << capability;
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    GLint value = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_BACK);
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CCW);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);

    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (GLfloat component : clear)
        EXPECT_EQ(component, 0.0f);

    expectPerspective(54.0, double(width) / double(height), 1.0, 1000.0);

    // The first loading screen was drawn last, which leaves its own placement 5.8 units ahead.
    GLdouble modelview[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    const double loadingPlacement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5.8, 1};
    expectMatrixNear(modelview, loadingPlacement, "modelview");
}

INSTANTIATE_TEST_SUITE_P(Resolutions, DemoWindow,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(800, 600),
                                           std::make_pair(1024, 768)));

TEST(FixedGlState, LeavesTheModelviewMatrixCurrentAndReset) {
    TestWindow window(320, 240);
    ASSERT_TRUE(window.ok());
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    setFixedGlState(320, 240);
    GLdouble modelview[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(modelview, identity, "modelview");
}

TEST(DemoWithoutDisplay, ReportsTheFailureAndOpensNothing) {
    const ScopedVariable driver("SDL_VIDEODRIVER", "no-such-driver");
    Settings settings = windowed(640, 480);
    StderrCapture stderrText;
    {
        Demo demo(&settings);
        EXPECT_FALSE(demo.windowOpen());
        EXPECT_EQ(demo.loadingSprite, nullptr);
        EXPECT_EQ(demo.whiteTexture, nullptr);
    }
    const std::string text = stderrText.finish();
    // The space comes first, then exactly one line that says what SDL reported.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[0], ' ');
    EXPECT_NE(text.find("Glimmerwick: could not"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

// The bar's right end after each redraw: one step of 0.502 per redraw, none once it reached 2.0.
TEST(LoadingScreen, BarGrowsByFixedStepsUpToItsLimit) {
    Settings settings = windowed(640, 480);
    Demo demo(&settings);
    ASSERT_TRUE(demo.windowOpen());
    const float expected[] = {-2.218f, -1.716f, -1.214f, -0.712f, -0.21f, 0.292f,
                              0.794f,  1.296f,  1.798f,  2.300f,  2.300f, 2.300f};
    EXPECT_NEAR(demo.progress, expected[0], 1e-4);
    for (size_t redraw = 1; redraw < std::size(expected); ++redraw) {
        demo.drawLoadingScreen();
        EXPECT_NEAR(demo.progress, expected[redraw], 1e-4) << "redraw " << redraw + 1;
    }
}

// Where the bar's right end lands on screen, read back from each real redraw before it is shown.
TEST(LoadingScreen, BarEndsWhereProgressSays) {
    TempDir folder;
    std::filesystem::create_directory(folder.file("data"));
    writeRgbPng(folder.file("data/white.png"), 4, 4, std::vector<uint8_t>(4 * 4 * 3, 255));
    std::vector<uint8_t> navy(8 * 8 * 3);
    for (size_t i = 0; i < navy.size(); i += 3)
        navy[i + 2] = 96;
    writeRgbPng(folder.file("data/loading.png"), 8, 8, navy);
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());

    Settings settings = windowed(640, 480);
    Demo* demo = nullptr;
    std::vector<int> measuredEnds;
    std::vector<double> expectedEnds;
    auto measure = [&]() {
        // The bar lies 1.65 below the picture's centre and 0.2 in front of it.
        const GLdouble barFrame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1.65, -5.7, 1};
        GLdouble projection[16];
        GLint viewport[4];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble endX, rowY, depth;
        gluProject(demo->progress, 0.0, 0.1, barFrame, projection, viewport, &endX, &rowY, &depth);
        expectedEnds.push_back(endX);

        // The bar's middle row: white exactly where the bar lies, the dark picture elsewhere.
        std::vector<uint8_t> row(640 * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, int(rowY), 640, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        int rightmostWhite = -1;
        for (int column = 0; column < 640; ++column) {
            if (row[column * 4] > 240 && row[column * 4 + 1] > 240 && row[column * 4 + 2] > 240)
                rightmostWhite = column;
        }
        measuredEnds.push_back(rightmostWhite);
    };

    // The first redraw happens inside construction, before a hook can be set, so the first
    // measured redraw is the second; the construction's own result is checked through progress.
    demo = new Demo(&settings);
    ASSERT_TRUE(demo->windowOpen());
    EXPECT_NEAR(demo->progress, -2.218f, 1e-4);
    demo->beforePresent = measure;
    for (int redraw = 2; redraw <= 11; ++redraw)
        demo->drawLoadingScreen();
    delete demo;
    std::filesystem::current_path(home);

    ASSERT_EQ(measuredEnds.size(), expectedEnds.size());
    for (size_t i = 0; i < measuredEnds.size(); ++i) {
        // The bar reaches the pixel column its end projects to, within rasterisation rounding.
        EXPECT_NEAR(measuredEnds[i], expectedEnds[i], 1.5) << "redraw " << i + 2;
    }
    // Each step moves the end by the same distance on screen, until the limit stops it: the
    // tenth redraw takes it past 2.0, after which it stays.
    EXPECT_GT(measuredEnds[0], 0);
    EXPECT_GT(measuredEnds[8], measuredEnds[7]);
    EXPECT_EQ(measuredEnds[9], measuredEnds[8]);
}
