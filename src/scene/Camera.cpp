#include "scene/Camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {
// The eye turns back once it is this many seconds of travel away from the world origin.
constexpr float kTurnBackSeconds = 100.0f;
// The point looked at lies this far below the eye it was made for.
constexpr float kLookAtDrop = 10.0f;
constexpr float kLookAtZ = -500.0f;

// The eye coordinate that a motion kind moves, or null for a kind that moves nothing.
float* movingCoordinate(Vec3& eye, int32_t motionKind) {
    switch (motionKind) {
    case 1:
    case 2:
        return &eye.y;
    case 3:
    case 4:
        return &eye.x;
    case 5:
    case 6:
        return &eye.z;
    default:
        return nullptr;
    }
}
} // namespace

Camera::Camera(float x, float y, float z, int32_t motionKind, float speed)
    : eye{x, y, z}, speed(speed), motionKind(motionKind), lookAt{x, y - kLookAtDrop, kLookAtZ} {
    // Kinds 2, 3 and 5 start toward the negative end of their axis; the sign of the stored speed
    // is the direction of travel from then on.
    if (motionKind == 2 || motionKind == 3 || motionKind == 5)
        this->speed = -speed;
}

void Camera::setMotionKind(int32_t kind) {
    // Every change of kind reverses the direction, even to or from 0, so that a camera stopped
    // and restarted on the same kind resumes the way it was going.
    if (kind == motionKind)
        return;
    speed = -speed;
    motionKind = kind;
}

void Camera::update(float dt) {
    if (float* p = movingCoordinate(eye, motionKind)) {
        // The bounds are measured from the origin, so an eye that starts or overshoots beyond
        // one is sent back on the next update.
        const float bound = kTurnBackSeconds * speed;
        if (speed < 0.0f && *p <= bound)
            speed = -speed;
        else if (speed > 0.0f && *p >= bound)
            speed = -speed;
        *p += speed * dt;
    }
    gluLookAt(eye.x, eye.y, eye.z, lookAt.x, lookAt.y, lookAt.z, 0.0, 1.0, 0.0);
}
