// The sky: a cube of 500 units around the origin of the frame it is drawn in, seen from inside.
#pragma once

#include <GL/gl.h>

class Texture;

// The six faces' pictures, in the order of faceTextures.
inline constexpr const char* kSkyboxFacePictures[6] = {
    "data/skybox1.png", "data/skybox2.png", "data/skybox3.png",
    "data/skybox4.png", "data/skybox5.png", "data/skybox6.png",
};

// Shared, read-only drawing tables (exposed so that tests can check what draw leaves current,
// and that the six pictures meet at the cube's edges as these tables lay them out).
extern const GLfloat skyboxCorners[8][3];
extern const GLfloat skyboxTexCoordsB[8][2];

struct SkyboxFace {
    // One (s, t) pair per corner; null: keep the texture coordinates of the face before.
    const GLfloat (*texCoords)[2];
    GLenum primitive;
    GLsizei indexCount;
    const GLubyte* indices; // into skyboxCorners
};
// In drawing order, face i carrying picture i + 1.
extern const SkyboxFace skyboxFaces[6];

class Skybox {
public:
    Skybox();
    ~Skybox();
    Skybox(const Skybox&) = delete;
    Skybox& operator=(const Skybox&) = delete;

    void draw();

    Texture* faceTextures[6] = {};
};
