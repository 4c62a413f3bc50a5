// The viewer's eye and the point it looks at; the eye can glide along one axis, turning back at
// +-100 * |speed| from the world origin.
#pragma once

#include <cstdint>

struct Vec3 {
    float x, y, z;
};

class Camera {
public:
    Camera(float x, float y, float z, int32_t motionKind, float speed);

    void setEye(float x, float y, float z) { eye = {x, y, z}; }
    void setMotionKind(int32_t kind);
    void setLookAt(float x, float y, float z) { lookAt = {x, y, z}; }
    // One motion step, then the look-at view multiplied onto the current matrix.
    void update(float dt);

    Vec3 eye;
    float speed;
    int32_t motionKind;
    Vec3 lookAt;
};
