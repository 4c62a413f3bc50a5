// The sky: a cube of 500 units around the origin of the frame it is drawn in, seen from inside.
#pragma once

#include <GL/gl.h>

class Texture;

// The six faces' pictures, in the order of faceTextures.
inline constexpr const char* kSkyboxFacePictures[6] = {
    "data/skybox1.png", "data/skybox2.png", "data/skybox3.png",
    "data/skybox4.png", "data/skybox5.png", "data/skybox6.png",
};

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
