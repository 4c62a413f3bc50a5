// A textured rectangle centred on a position, facing +z, that can be hidden, turned about its
// own z axis and moved in a straight line toward a target coordinate.
#pragma once

#include <cstdint>

class Texture;

class Sprite {
public:
    Sprite(const char* path, float width, float height, float x, float y, float z,
           int32_t motionKind, float speed, float target);
    ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    void draw();
    void move(float dt);
    bool isMoving() const;
    void setState(int32_t code);
    void setMotionKind(int32_t kind);
    void setAngle(float degrees) { angle = degrees; }
    void setTarget(float value) { target = value; }
    void setX(float value) { x = value; }

    float x, y, z;
    float target;
    Texture* texture = nullptr;
    float corners[12]; // four corners (x, y, z) relative to the centre, handed to OpenGL as is
    bool visible = true;
    bool rotating = false;
    float angle = 0.0f;
    int32_t motionKind;
    float speed;
};
