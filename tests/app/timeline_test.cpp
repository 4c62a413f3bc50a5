// The show's timeline driven through the real frame: the clock is set by the test and events go
// through SDL's own queue, on a real window under Xvfb.
#include "app/Demo.h"
#include "app/Timeline.h"
#include "model/Model.h"
#include "scene/Camera.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

Uint32 testNow = 0;
Uint32 testClock() {
    return testNow;
}

constexpr Uint32 kLoadEnd = 100000; // any start tick will do; the script counts from it

enum class Event { None, Escape, EscapeRelease, OtherKey, WindowClose, MouseMotion };

void drainEvents() {
    SDL_Event ignored;
    SDL_PumpEvents();
    while (SDL_PollEvent(&ignored)) {
    }
}

void push(Event kind) {
    if (kind == Event::None)
        return;
    // The window's own events (focus, exposure) must not stand between the test's event and the
    // frame that should take it.
    drainEvents();
    SDL_Event event{};
    switch (kind) {
    case Event::Escape:
    case Event::EscapeRelease:
    case Event::OtherKey:
        event.type = kind == Event::EscapeRelease ? SDL_KEYUP : SDL_KEYDOWN;
        event.key.type = event.type;
        event.key.state = kind == Event::EscapeRelease ? SDL_RELEASED : SDL_PRESSED;
        event.key.keysym.sym = kind == Event::OtherKey ? SDLK_SPACE : SDLK_ESCAPE;
        break;
    case Event::WindowClose:
        event.type = SDL_QUIT;
        break;
    case Event::MouseMotion:
        event.type = SDL_MOUSEMOTION;
        event.motion.type = SDL_MOUSEMOTION;
        event.motion.x = 10;
        event.motion.y = 10;
        break;
    case Event::None:
        break;
    }
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

class ShowTimeline : public ::testing::Test {
protected:
    void SetUp() override {
        settings.fullscreen = false;
        settings.music = false;
        testNow = kLoadEnd;
        demo.reset(new Demo(&settings));
        ASSERT_TRUE(demo->windowOpen());
        demo->tickSource = testClock;
        demo->load();
        ASSERT_EQ(demo->startTicks, kLoadEnd);
        // Seven loading redraws in all, one in construction and six in load, each one bar step.
        ASSERT_NEAR(demo->progress, 0.794f, 1e-4);
        drainEvents();
    }

    void frameAt(int32_t elapsedMs, Event event = Event::None) {
        push(event);
        testNow = kLoadEnd + Uint32(elapsedMs);
        demo->frame();
    }

    std::string statueTexture() const {
        if (demo->statue->texture == demo->whiteTexture)
            return "white";
        if (demo->statue->texture == demo->blueTexture)
            return "blue";
        if (demo->statue->texture == demo->statue->ownTexture)
            return "own";
        return "other";
    }

    Settings settings;
    std::unique_ptr<Demo> demo;
};

struct FrameStep {
    int32_t elapsedMs;
    Event event;
};

struct TimelineCase {
    const char* name;
    std::vector<FrameStep> frames;
    uint32_t scene;
    const char* statueTexture;
    bool quit;
};

void PrintTo(const TimelineCase& c, std::ostream* out) {
    *out << c.name;
}

class ShowTimelineCases : public ShowTimeline,
                          public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(ShowTimelineCases, EndsInTheExpectedState) {
    const TimelineCase& c = GetParam();
    for (const FrameStep& step : c.frames)
        frameAt(step.elapsedMs, step.event);
    EXPECT_EQ(demo->scene, c.scene);
    EXPECT_EQ(statueTexture(), c.statueTexture);
    EXPECT_EQ(demo->quit, c.quit);
}

const TimelineCase kTimelineCases[] = {
    {"FirstFrame", {{16, Event::None}}, 1, "own", false},
    {"Before5s", {{4999, Event::None}}, 1, "own", false},
    {"At5s", {{5000, Event::None}}, 2, "own", false},
    {"Before7s", {{5000, Event::None}, {6999, Event::None}}, 2, "own", false},
    {"At7s", {{5000, Event::None}, {7000, Event::None}}, 3, "own", false},
    {"Before9s", {{7000, Event::None}, {8999, Event::None}}, 3, "own", false},
    {"At9s", {{7000, Event::None}, {9000, Event::None}}, 4, "own", false},
    {"Before11s", {{9000, Event::None}, {10999, Event::None}}, 4, "own", false},
    {"At11s", {{9000, Event::None}, {11000, Event::None}}, 5, "own", false},
    // One late frame passes every rule whose time has come, in order.
    {"StallTo12s", {{12000, Event::None}}, 5, "own", false},
    {"Before15_5s", {{12000, Event::None}, {15499, Event::None}}, 5, "own", false},
    {"At15_5s", {{12000, Event::None}, {15500, Event::None}}, 6, "own", false},
    {"BeforeFlicker", {{16499, Event::None}}, 6, "own", false},
    {"FlickerWhite", {{16500, Event::None}}, 6, "white", false},
    {"FlickerWhiteEnd", {{16999, Event::None}}, 6, "white", false},
    {"FlickerBlue", {{17000, Event::None}}, 6, "blue", false},
    {"FlickerBlueEnd", {{17499, Event::None}}, 6, "blue", false},
    {"FlickerWhiteAgain", {{17500, Event::None}}, 6, "white", false},
    {"FlickerBlueAgain", {{18000, Event::None}}, 6, "blue", false},
    {"FlickerLastEdge", {{18499, Event::None}}, 6, "blue", false},
    // Nothing restores the statue's own texture.
    {"AfterFlicker", {{18000, Event::None}, {18500, Event::None}}, 6, "blue", false},
    // A window no frame falls in has no effect: white from 16.6 s stays.
    {"SkippedWindows", {{16600, Event::None}, {18600, Event::None}}, 6, "white", false},
    {"Before20s", {{15500, Event::None}, {19999, Event::None}}, 6, "own", false},
    {"At20s", {{15500, Event::None}, {20000, Event::None}}, 7, "own", false},
    {"Before25s", {{20000, Event::None}, {24999, Event::None}}, 7, "own", false},
    {"At25s", {{20000, Event::None}, {25000, Event::None}}, 98, "own", false},
    // 98 is final: the closing step from 8 to 9 is never taken.
    {"LateBlack", {{25000, Event::None}, {26500, Event::None}}, 98, "own", false},
    {"LastDrawnFrame", {{28999, Event::None}}, 98, "own", false},
    {"End", {{28999, Event::None}, {29000, Event::None}}, 98, "own", true},
    {"EscapeEnds", {{3000, Event::Escape}}, 1, "own", true},
    {"EscapeReleaseIgnored", {{3000, Event::EscapeRelease}}, 1, "own", false},
    {"OtherKeyIgnored", {{3000, Event::OtherKey}}, 1, "own", false},
    {"WindowCloseIgnored", {{3000, Event::WindowClose}}, 1, "own", false},
    {"MouseIgnored", {{3000, Event::MouseMotion}}, 1, "own", false},
};

INSTANTIATE_TEST_SUITE_P(Script, ShowTimelineCases, ::testing::ValuesIn(kTimelineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowTimeline, CameraGlidesThenStopsAtTheStatueEyeOnce) {
    frameAt(500);
    // Kind 5 moves the eye toward -z at 5 units a second.
    EXPECT_FLOAT_EQ(demo->camera->eye.z, -30.0f - 2.5f);
    frameAt(15499);
    EXPECT_NEAR(demo->camera->eye.z, -30.0f - 5.0f * 15.499f, 1e-3);
    frameAt(15500);
    EXPECT_EQ(demo->camera->motionKind, 0);
    EXPECT_FLOAT_EQ(demo->camera->eye.x, 0.0f);
    EXPECT_FLOAT_EQ(demo->camera->eye.y, 0.0f);
    EXPECT_FLOAT_EQ(demo->camera->eye.z, 40.0f);

    // Placing the camera happens only when the statue scene begins, not on every later frame.
    demo->camera->setEye(1.0f, 2.0f, 3.0f);
    frameAt(16000);
    EXPECT_FLOAT_EQ(demo->camera->eye.z, 3.0f);
}

TEST_F(ShowTimeline, EscapeEndsTheFrameBeforeAnythingIsDrawn) {
    frameAt(1000);
    ASSERT_EQ(demo->lastTicks, kLoadEnd + 1000);

    // Paint the back buffer; a frame that drew would clear it to black.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    bool presented = false;
    demo->beforePresent = [&]() { presented = true; };

    frameAt(2000, Event::Escape);
    EXPECT_TRUE(demo->quit);
    EXPECT_FALSE(presented);
    EXPECT_EQ(demo->lastTicks, kLoadEnd + 1000);
    uint8_t pixel[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
}

TEST_F(ShowTimeline, TheEndIsNotDrawnAndRunReturns) {
    int presented = 0;
    demo->beforePresent = [&]() { ++presented; };
    frameAt(28999);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(demo->lastTicks, kLoadEnd + 28999);
    testNow = kLoadEnd + 29000;
    demo->run(); // the first frame finds the show over
    EXPECT_TRUE(demo->quit);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(demo->lastTicks, kLoadEnd + 28999);
}

// From 25 s the picture is black, although the frame still clears, applies the camera and swaps.
TEST_F(ShowTimeline, ClosingSceneIsBlack) {
    std::vector<uint8_t> pixels;
    demo->beforePresent = [&]() {
        pixels.assign(640 * 480 * 4, 1);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    };
    frameAt(25000);
    ASSERT_EQ(demo->scene, 98u);
    ASSERT_FALSE(pixels.empty());
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(pixels[i] | pixels[i + 1] | pixels[i + 2], 0) << "pixel " << i / 4;
}

// The capture tool and the benchmarks know the script only through sceneAt and flickerAt, and
// the benchmark times the parts named by the draw hook: a walk through the whole show checks
// both against what the real frame does.
TEST_F(ShowTimeline, WhatTheScriptTellsOthersIsWhatTheFrameDraws) {
    const std::map<uint32_t, std::vector<std::string>> drawsByScene = {
        {1, {"clear", "terrain", "sky"}},
        {2, {"clear", "terrain", "sky", "logo"}},
        {3, {"clear", "terrain", "sky", "presents"}},
        {4, {"clear", "terrain", "sky", "title"}},
        {5, {"clear", "terrain", "sky"}},
        {6, {"clear", "statue", "backdrop"}},
        {7, {"clear", "statue", "credits", "backdrop", "bah"}},
        {98, {"clear"}},
    };
    std::vector<std::string> parts;
    demo->afterDraw = [&](const char* part) { parts.push_back(part); };
    std::map<uint32_t, int> framesByScene;
    for (int32_t elapsed = 0; elapsed < kShowLengthMs; elapsed += 50) {
        const Texture* before = demo->statue->texture;
        parts.clear();
        frameAt(elapsed);
        ASSERT_FALSE(demo->quit) << elapsed << " ms";
        ASSERT_EQ(demo->scene, sceneAt(elapsed)) << elapsed << " ms";
        const FlickerWindow* window = flickerAt(elapsed);
        if (window != nullptr)
            EXPECT_EQ(statueTexture(), window->blue ? "blue" : "white") << elapsed << " ms";
        else
            EXPECT_EQ(demo->statue->texture, before) << elapsed << " ms";
        ASSERT_EQ(drawsByScene.count(demo->scene), 1u) << elapsed << " ms";
        EXPECT_EQ(parts, drawsByScene.at(demo->scene)) << elapsed << " ms";
        ++framesByScene[demo->scene];
    }
    EXPECT_EQ(framesByScene.size(), drawsByScene.size()) << "every scene was on screen";
    frameAt(kShowLengthMs);
    EXPECT_TRUE(demo->quit);
}

} // namespace
