// The show's script as numbers: when each scene begins, when the statue's texture flickers, where
// the cards and the backdrop stand, and when the show ends. The show plays it; the capture tool
// and the benchmarks read the same numbers, so moving a card here moves it everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

// The show ends on the first frame that finds this many milliseconds elapsed since loading.
inline constexpr int32_t kShowLengthMs = 29000;

// Each rule moves the scene counter on once its time has passed. A late frame may pass several
// rules at once, which is why they are tested in order against the updated scene.
struct SceneRule {
    int32_t afterMs; // fires when elapsed is greater than this
    uint32_t from;
    uint32_t to;
};
inline constexpr uint32_t kFirstScene = 1;
inline constexpr SceneRule kSceneRules[] = {
    {4999, 1, 2}, {6999, 2, 3}, {8999, 3, 4}, {10999, 4, 5}, {15499, 5, 6},
};
// Tested after the flicker, in the same frame.
inline constexpr SceneRule kLateSceneRules[] = {
    {19999, 6, 7},
    // 98 closes the show: nothing is drawn. The schedule never produces 8, so the step from 8 to
    // 9 (the fade from white) is never taken; it is kept so that the fade has its place.
    {24999, 7, 98},
    {25999, 8, 9},
};
inline constexpr uint32_t kClosingScene = 98;

// From this scene on the statue is seen from a fixed eye.
inline constexpr uint32_t kStatueScene = 6;
inline constexpr float kStatueEye[3] = {0.0f, 0.0f, 40.0f};

// The statue's flicker: every frame inside a window hands the statue that texture. Nothing
// restores its own texture afterwards.
struct FlickerWindow {
    int32_t afterMs; // elapsed greater than this...
    int32_t untilMs; // ...and up to and including this
    bool blue;
};
inline constexpr FlickerWindow kFlickerWindows[] = {
    {16499, 16999, false}, {16999, 17499, true}, {17499, 17999, false}, {17999, 18499, true}};

// How far in front of the eye the cards (logo, presents, title, credits, bah) and the backdrop
// are drawn, fixed to the screen.
inline constexpr float kCardDepth = -5.86f;
inline constexpr float kBackdropDepth = -65.86f;

// `scene` after one pass of `rules` at `elapsedMs`: each rule tested once, in order, against the
// scene the rules before it left.
template <std::size_t Count>
constexpr uint32_t applySceneRules(const SceneRule (&rules)[Count], uint32_t scene,
                                   int32_t elapsedMs) {
    for (const SceneRule& rule : rules) {
        if (elapsedMs > rule.afterMs && scene == rule.from)
            scene = rule.to;
    }
    return scene;
}

// The scene on screen at `elapsedMs` after loading, whatever frames came before: one frame at
// that time passes every rule that is due.
constexpr uint32_t sceneAt(int32_t elapsedMs) {
    return applySceneRules(kLateSceneRules, applySceneRules(kSceneRules, kFirstScene, elapsedMs),
                           elapsedMs);
}

// The flicker window a frame at `elapsedMs` falls in, or null. Should windows ever overlap, the
// last one wins, as it would when each hands over its texture in turn.
constexpr const FlickerWindow* flickerAt(int32_t elapsedMs) {
    const FlickerWindow* found = nullptr;
    for (const FlickerWindow& window : kFlickerWindows) {
        if (elapsedMs > window.afterMs && elapsedMs <= window.untilMs)
            found = &window;
    }
    return found;
}
