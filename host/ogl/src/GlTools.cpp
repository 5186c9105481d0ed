/*
 * Sets fixed-function colour and smoothing state without saving the old one; passing false to
 * setLineSmoothing leaves blending as it was, so its callers wrap it in glPushAttrib and
 * glPopAttrib.
 */
#include <corvena/GlTools.h>

#include <GL/glew.h>

namespace cvn {

void setMaterial(const Color &c) {
    const GLfloat v[4] = {c.getR() / 255.f, c.getG() / 255.f, c.getB() / 255.f, c.getA() / 255.f};
    glColor4fv(v);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, v);
}

void setLineSmoothing(bool smooth) {
    if (smooth) {
        glEnable(GL_LINE_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POLYGON_SMOOTH);
    }
}

} // namespace cvn
