/*
 * Sets up and restores the GL state for drawing premultiplied pictures in pixel coordinates. The
 * constructor saves and the destructor restores, so drawTexturedQuads() belongs between them, with
 * the caller's texture bound after construction.
 */
#include "PixelDrawing.h"

namespace cvn {

PixelDrawing::PixelDrawing(const QSize &pixels) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, pixels.width(), 0, pixels.height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, pixels.width(), pixels.height());
    // The attribute stack does not hold the current program, so it is kept by hand.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // images are premultiplied
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

PixelDrawing::~PixelDrawing() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(GLuint(program_));
    // Matrices have their own stacks, popped here under the matching mode. glPopAttrib() comes
    // last because it brings back the caller's matrix mode, active unit and texture binding, which
    // the lines before it change.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
}

void drawTexturedQuads(std::vector<TexturedQuad> &quads) {
    if (quads.empty())
        return;
    glBegin(GL_QUADS);
    for (const TexturedQuad &q : quads) {
        glTexCoord2f(q.u0, q.v1);
        glVertex2f(q.x0, q.y0);
        glTexCoord2f(q.u1, q.v1);
        glVertex2f(q.x1, q.y0);
        glTexCoord2f(q.u1, q.v0);
        glVertex2f(q.x1, q.y1);
        glTexCoord2f(q.u0, q.v0);
        glVertex2f(q.x0, q.y1);
    }
    glEnd();
    quads.clear();
}

} // namespace cvn
