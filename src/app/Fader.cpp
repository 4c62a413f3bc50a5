// The white fade overlay: one immediate-mode quad over the middle of the screen.
#include "app/Fader.h"

#include <GL/gl.h>

void Fader::draw() {
    // The enable bits are saved too: texturing is switched off for the quad, which gives no
    // texture coordinates and would otherwise be tinted by whatever texture the last sprite
    // left bound.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    // Writes no depth, so it never hides anything drawn after it in the same frame.
    glDepthMask(GL_FALSE);
    glPushMatrix();
    // Deliberately outside the saved attributes: the colour stays current after the draw.
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    // Counter-clockwise on screen, the front face under the show's culling: bottom left,
    // bottom right, top right, top left of a 4 x 3 quad around the current origin.
    glBegin(GL_QUADS);
    glVertex3f(-2.0f, -1.5f, 0.0f);
    glVertex3f(2.0f, -1.5f, 0.0f);
    glVertex3f(2.0f, 1.5f, 0.0f);
    glVertex3f(-2.0f, 1.5f, 0.0f);
    glEnd();
    glPopMatrix();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}
