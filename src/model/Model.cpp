// Model construction (texture first, then the mesh) and its immediate-mode draw.
#include "model/Model.h"

#include "model/ThreeDsReader.h"
#include "scene/Texture.h"

#include <GL/gl.h>

#include <cassert>
#include <cstdio>

namespace {

// Per draw call, not per second: the statue turns at the speed of the frame rate.
constexpr float kAngleXStepDegrees = 0.5f;
constexpr float kAngleYStepDegrees = 0.7f;
constexpr float kAngleZStepDegrees = 0.8f;
constexpr float kFullTurnDegrees = 360.0f;

// The part above a full turn is dropped, not carried over.
void advance(float& angle, float step) {
    angle += step;
    if (angle >= kFullTurnDegrees)
        angle = 0.0f;
}

} // namespace

Model::Model(const char* modelPath, const char* texturePath, float x, float y, float z)
    : x(x), y(y), z(z) {
    // Made before the mesh is opened so that a model without geometry still has its skin.
    ownTexture = new Texture(texturePath);
    texture = ownTexture;
    rotating = false;

    std::FILE* file = std::fopen(modelPath, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "fuckup, could not load model %s\n", modelPath);
        return;
    }
    readThreeDs(file, *this);
    std::fclose(file);
}

// A lent texture belongs to whoever lent it; only the one made here is ours to destroy.
Model::~Model() {
    delete ownTexture;
}

void Model::setRotating(int32_t value) {
    if (value == 1)
        rotating = true;
}

void Model::draw() {
    glPushMatrix();
    glTranslatef(x, y, z);

    advance(angleX, kAngleXStepDegrees);
    advance(angleY, kAngleYStepDegrees);
    advance(angleZ, kAngleZStepDegrees);

    // The meshes are stored z-up; this turn stands them up in the show's y-up world.
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    if (rotating) {
        glRotatef(angleX, 1.0f, 0.0f, 0.0f);
        glRotatef(angleY, 0.0f, 1.0f, 0.0f);
        glRotatef(angleZ, 0.0f, 0.0f, 1.0f);
    }

    if (texture != nullptr)
        texture->bind();
    else
        glBindTexture(GL_TEXTURE_2D, 0);

    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < faceCount; ++i) {
        for (uint32_t corner : faces[i]) {
            // The reader drops faces that reach outside the arrays.
            assert(corner < uint32_t(kMaxListEntries));
            glTexCoord2f(texCoords[corner][0], texCoords[corner][1]);
            glVertex3f(vertices[corner][0], vertices[corner][1], vertices[corner][2]);
        }
    }
    glEnd();

    glPopMatrix();
}
