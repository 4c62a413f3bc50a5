// The sky: a cube of 500 units around the origin of the frame it is drawn in, seen from inside.
#pragma once

#include <GL/gl.h>

class Texture;

// Shared, read-only drawing tables (exposed so that tests can check what draw leaves current).
extern const GLfloat skyboxCorners[8][3];
extern const GLfloat skyboxTexCoordsB[8][2];

class Skybox {
public:
    Skybox();
    ~Skybox();
    Skybox(const Skybox&) = delete;
    Skybox& operator=(const Skybox&) = delete;

    void draw();

    Texture* faceTextures[6] = {};
};
