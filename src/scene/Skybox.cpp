#include "scene/Skybox.h"

#include "scene/Texture.h"

namespace {

// One (s, t) pair per corner; a face reads only the pairs of its own corners. The first row of
// a picture is at t = 0, so each table puts t = 0 on the edge that should appear at the top.
const GLfloat kTexCoordsA[8][2] = {
    {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 0}, {0, 0},
};
const GLfloat kTexCoordsC[8][2] = {
    {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 0},
};
const GLfloat kTexCoordsD[8][2] = {
    {1, 0}, {1, 0}, {0, 0}, {0, 0}, {1, 1}, {0, 1}, {0, 1}, {0, 1},
};
const GLfloat kTexCoordsE[8][2] = {
    {1, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1}, {1, 1},
};

// Each face winds counter-clockwise seen from inside the cube, so culling hides it from outside.
const GLubyte kFrontIndices[6] = {1, 0, 5, 4, 5, 0};
const GLubyte kRightIndices[4] = {2, 1, 5, 6};
const GLubyte kBackIndices[4] = {3, 2, 6, 7};
const GLubyte kLeftIndices[4] = {0, 3, 7, 4};
const GLubyte kTopIndices[6] = {0, 1, 2, 0, 2, 3};
const GLubyte kBottomIndices[6] = {5, 4, 7, 5, 7, 6};

} // namespace

const GLfloat skyboxCorners[8][3] = {
    {-250, 250, -250},  {250, 250, -250},  {250, 250, 250},  {-250, 250, 250},
    {-250, -250, -250}, {250, -250, -250}, {250, -250, 250}, {-250, -250, 250},
};

const GLfloat skyboxTexCoordsB[8][2] = {
    {0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1},
};

const SkyboxFace skyboxFaces[6] = {
    {kTexCoordsA, GL_TRIANGLES, 6, kFrontIndices},    // z = -250, straight ahead
    {kTexCoordsC, GL_QUADS, 4, kRightIndices},        // x = +250
    {kTexCoordsE, GL_QUADS, 4, kBackIndices},         // z = +250
    {kTexCoordsD, GL_QUADS, 4, kLeftIndices},         // x = -250
    {skyboxTexCoordsB, GL_TRIANGLES, 6, kTopIndices}, // y = +250
    {nullptr, GL_TRIANGLES, 6, kBottomIndices},       // y = -250, still on table B
};

Skybox::Skybox() {
    for (int i = 0; i < 6; ++i)
        faceTextures[i] = new Texture(kSkyboxFacePictures[i]);
}

Skybox::~Skybox() {
    for (Texture*& texture : faceTextures) {
        if (texture != nullptr) {
            delete texture;
            texture = nullptr;
        }
    }
}

void Skybox::draw() {
    glVertexPointer(3, GL_FLOAT, 0, skyboxCorners);
    glPushMatrix();
    for (int i = 0; i < 6; ++i) {
        const SkyboxFace& face = skyboxFaces[i];
        if (face.texCoords != nullptr)
            glTexCoordPointer(2, GL_FLOAT, 0, face.texCoords);
        faceTextures[i]->bind();
        glDrawElements(face.primitive, face.indexCount, GL_UNSIGNED_BYTE, face.indices);
    }
    glPopMatrix();
}
