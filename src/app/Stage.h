// Where the show's things stand in its world, and how the eye moves among them until the statue's
// scene. The show places them here; the data checks read the same numbers, so a mesh that no
// longer suits its place fails there rather than on screen.
#pragma once

#include "scene/Camera.h"

#include <cstdint>

// The eye starts here and glides along z (the camera's motion kind 5), toward -z first, at this
// many units a second; it looks 10 units down over the length of the sky.
inline constexpr Vec3 kEyeStart = {0.0f, -20.0f, -30.0f};
inline constexpr int32_t kEyeMotionKind = 5;
inline constexpr float kEyeSpeed = 5.0f;

// Where the meshes' origins stand; Model::draw turns each upright about its own.
inline constexpr Vec3 kStatuePlace = {0.0f, -15.0f, 5.0f};
inline constexpr Vec3 kTerrainPlace = {20.0f, -50.0f, -100.0f};
