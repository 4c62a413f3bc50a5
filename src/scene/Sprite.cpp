// A textured quad drawn from client-side arrays, with straight-line motion toward a target.
#include "scene/Sprite.h"

#include "scene/Texture.h"

#include <GL/gl.h>

namespace {
// Corner order: top left, top right, bottom right, bottom left. The first picture row (t = 0)
// lies on the top edge, so the picture reads upright from +z.
const GLfloat spriteTexCoords[8] = {
    0.0f, 0.0f, //
    1.0f, 0.0f, //
    1.0f, 1.0f, //
    0.0f, 1.0f, //
};
// Bottom left, bottom right, top right, top left: counter-clockwise seen from +z, the front
// face under the show's culling.
const GLubyte spriteIndices[4] = {3, 2, 1, 0};

constexpr int32_t kMoveUp = 1;
constexpr int32_t kMoveDown = 2;
constexpr int32_t kMoveLeft = 3;
constexpr int32_t kMoveRight = 4;

constexpr int32_t kStateHide = 1;
constexpr int32_t kStateShow = 2;
constexpr int32_t kStateRotate = 7;

// One step of `coordinate` toward `target`, taken only while `coordinate` is still on the side
// `below` says; a step that would pass the target ends on it, so that the motion stops there
// and isMoving() turns false.
void stepToward(float& coordinate, float target, float step, bool below) {
    if (below ? !(coordinate < target) : !(coordinate > target))
        return;
    coordinate += step;
    if (below ? coordinate > target : coordinate < target)
        coordinate = target;
}
} // namespace

Sprite::Sprite(const char* path, float width, float height, float x, float y, float z,
               int32_t motionKind, float speed, float target)
    : x(x), y(y), z(z), target(target), motionKind(motionKind), speed(speed) {
    texture = new Texture(path);
    const float halfWidth = width / 2.0f;
    const float halfHeight = height / 2.0f;
    const float corners[12] = {
        -halfWidth, halfHeight,  0.0f, //
        halfWidth,  halfHeight,  0.0f, //
        halfWidth,  -halfHeight, 0.0f, //
        -halfWidth, -halfHeight, 0.0f, //
    };
    for (int i = 0; i < 12; ++i)
        this->corners[i] = corners[i];
    if (motionKind == kMoveDown || motionKind == kMoveLeft)
        this->speed = -speed;
}

Sprite::~Sprite() {
    if (texture != nullptr)
        delete texture;
}

void Sprite::draw() {
    if (!visible)
        return;
    glPushMatrix();
    texture->bind();
    glTranslatef(x, y, z);
    if (rotating)
        glRotatef(angle, 0.0f, 0.0f, 1.0f);
    glVertexPointer(3, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, spriteTexCoords);
    glDrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, spriteIndices);
    glPopMatrix();
}

void Sprite::move(float dt) {
    const float step = speed * dt;
    switch (motionKind) {
    case kMoveUp:
        stepToward(y, target, step, true);
        break;
    case kMoveDown:
        stepToward(y, target, step, false);
        break;
    case kMoveLeft:
        stepToward(x, target, step, false);
        break;
    case kMoveRight:
        stepToward(x, target, step, true);
        break;
    default:
        break;
    }
}

bool Sprite::isMoving() const {
    switch (motionKind) {
    case kMoveUp:
    case kMoveDown:
        return y != target;
    case kMoveLeft:
    case kMoveRight:
        return x != target;
    default:
        return false;
    }
}

void Sprite::setState(int32_t code) {
    switch (code) {
    case kStateHide:
        visible = false;
        break;
    case kStateShow:
        visible = true;
        break;
    case kStateRotate:
        rotating = true;
        break;
    default:
        break;
    }
}

void Sprite::setMotionKind(int32_t kind) {
    if (kind != 0)
        motionKind = kind;
}
