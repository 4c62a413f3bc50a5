// A textured triangle mesh read from a 3DS file, placed at a fixed point and drawn with a fixed
// turn and, when rotating, three angles that advance on every draw.
#pragma once

#include <cstdint>

class Texture;

class Model {
public:
    static constexpr int kMaxListEntries = 32000;

    Model(const char* modelPath, const char* texturePath, float x, float y, float z);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    void draw();
    // Lends a texture for later draws; the caller keeps ownership.
    void setTexture(Texture* lent) { texture = lent; }
    // Only 1 switches rotation on; nothing switches it off.
    void setRotating(int32_t value);

    float x, y, z;
    char name[20] = {};
    uint32_t vertexCount = 0;
    int32_t faceCount = 0;
    float vertices[kMaxListEntries][3] = {};
    uint32_t faces[kMaxListEntries][3] = {};
    float texCoords[kMaxListEntries][2] = {};
    float angleX = 0.0f, angleY = 0.0f, angleZ = 0.0f;
    bool rotating = false;
    Texture* texture = nullptr;    // what draw binds: the model's own or a lent one
    Texture* ownTexture = nullptr; // the one the model made and destroys
};
