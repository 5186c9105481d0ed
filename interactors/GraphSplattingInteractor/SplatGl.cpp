// GL helpers of the splat renderer's stages.
#include "SplatGl.h"

#include <corvena/GlAllocation.h>
#include <corvena/GlShaderProgram.h>

#include <cmath>

namespace cvn {

// Pushes both matrix stacks so that a stage may load its own matrices, as screenMatrices does. It
// leaves GL_MODELVIEW as the current mode; the viewport is not saved here.
FrameStateGuard::FrameStateGuard() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

// Each pop needs its own stack selected first. The current mode is GL_PROJECTION afterwards,
// whatever it was before the guard.
FrameStateGuard::~FrameStateGuard() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

// Returns false when the allocation fails, with texture left empty. Each texel is four bytes, so
// texels must hold 4 * colorTextureSamples bytes.
bool uploadRampTexture(GlTexture &texture, const ColorScale &scale) {
    const std::vector<std::uint8_t> texels = cpu::rampTexels(scale);
    glEnable(GL_TEXTURE_1D);
    const bool made = uploadLookupTexture(texture, GL_RGBA8, colorTextureSamples, GL_RGBA,
                                          GL_UNSIGNED_BYTE, texels.data(), 4);
    glDisable(GL_TEXTURE_1D);
    return made;
}

bool uploadLookupTexture(GlTexture &texture, GLint internalFormat, GLsizei width, GLenum format,
                         GLenum type, const void *texels, std::size_t texelBytes) {
    // A name is generated only for an empty holder; later uploads redefine the same texture, so
    // its name stays valid for whoever kept it.
    if (!texture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture.reset(name);
    }
    glBindTexture(GL_TEXTURE_1D, texture.get());
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // The byte count covers the whole row: 8 texels of 4 bytes give 32. On success the texture
    // stays bound to GL_TEXTURE_1D; on failure the binding is cleared and the holder emptied, so
    // the next call starts with a new name.
    if (allocateTexture1D(GL_TEXTURE_1D, internalFormat, width, format, type, texels,
                          std::size_t(width) * texelBytes))
        return true;
    glBindTexture(GL_TEXTURE_1D, 0);
    texture.reset();
    return false;
}

// With clamping on, colours are cut to [0, 1] on their way through: a sum of 3.5 in a float target
// would be drawn or read back as 1.
void disableColorClamping() {
    if (GLEW_VERSION_3_0 || GLEW_ARB_color_buffer_float) {
        glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
        glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
        glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
    }
}

// The contents are undefined until something is drawn or cleared into them, and the texture stays
// bound. The minifying filter has to be set because GL's default expects mipmaps, and only level 0
// exists here.
GlTexture makeAttachmentTexture(int w, int h, GLint internalFormat, GLenum type) {
    GLuint name = 0;
    glGenTextures(1, &name);
    GlTexture tex(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, type, nullptr);
    return tex;
}

// Acts on whichever framebuffer is bound at the time; a texture of 0 detaches what was there.
void attachTexture(GLenum attachment, GLuint texture) {
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, texture, 0);
}

// One unit becomes one pixel with the origin at the lower left, so a quad of w x h covers the
// target exactly. Both current matrices are overwritten, and GL_MODELVIEW stays selected, which
// reliefMatrices relies on.
void screenMatrices(int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Maps the square [-1, 1] onto the view. The scale reaches a vertex before the translation: for w
// = 800, x = -1 goes to -400 and then 0, and x = 1 goes to 800.
void reliefMatrices(int w, int h) {
    screenMatrices(w, h);
    glTranslatef(w * 0.5f, h * 0.5f, 0.f);
    // z scaled by 1, not 0: a singular model-view would leave the normal matrix undefined.
    glScalef(w * 0.5f, h * 0.5f, 1.f);
}

// The caller binds the normal map to unit 0 and the diffuse map to unit 1, and activates the
// program.
void setReliefUniforms(GlShaderProgram &program, const ReliefLighting &light) {
    program.setUniformVec3Float("dirToEye", Vec3f(0.f, 0.f, 1.f));
    program.setUniformVec3Float("dirToLight", Vec3f(0.f, 0.f, 1.f));
    program.setUniformTextureSampler("normalMap", 0);
    program.setUniformTextureSampler("diffuseMap", 1);
    program.setUniformColor("lightAmbientColor", light.ambient);
    program.setUniformColor("lightDiffuseColor", light.diffuse);
    program.setUniformColor("lightSpecularColor", light.specular);
    // An integer flag of 1 or 0 sent through the sampler setter, not a texture unit.
    program.setUniformTextureSampler("enableSpecular", light.useSpecular ? 1 : 0);
    program.setUniformFloat("specularExponent", light.specularExponent);
    program.setUniformBool("heightToAlpha", light.heightToAlpha);
}

// Binds on the active texture unit. With screenMatrices and a texture of the same size, each
// fragment samples a texel centre: at width 4, pixel 0 reads s = 0.125.
void drawTexturedQuad(float width, float height, GLuint texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, 0.f);
    glVertex2f(0.f, 0.f);
    glTexCoord2f(1.f, 0.f);
    glVertex2f(width, 0.f);
    glTexCoord2f(1.f, 1.f);
    glVertex2f(width, height);
    glTexCoord2f(0.f, 1.f);
    glVertex2f(0.f, height);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// Coordinates may lie outside [0, 1], as in the blur's shifted passes, and are then resolved by
// the texture's wrap mode.
void drawTexturedRect(const TexturedCorner &lo, const TexturedCorner &hi, GLuint texture,
                      bool linear) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (linear) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBegin(GL_QUADS);
    glTexCoord2f(lo.s, lo.t);
    glVertex2f(lo.x, lo.y);
    glTexCoord2f(hi.s, lo.t);
    glVertex2f(hi.x, lo.y);
    glTexCoord2f(hi.s, hi.t);
    glVertex2f(hi.x, hi.y);
    glTexCoord2f(lo.s, hi.t);
    glVertex2f(lo.x, hi.y);
    glEnd();
    // Filters belong to the texture, not to the draw, so nearest is put back for later passes that
    // read exact texels.
    if (linear) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glDisable(GL_TEXTURE_2D);
}

void drawNormalSums(GlShaderProgram &program, GLuint heights, int width, int height, float stepW,
                    float stepH) {
    program.activate();
    program.setUniformTextureSampler("splatTexture", 0);
    program.setUniformFloat("stepWidth", stepW);
    program.setUniformFloat("stepHeight", stepH);
    drawTexturedQuad(float(width), float(height), heights);
    program.desactivate();
}

// Reads two textures at once: the sums on unit 0, bound by drawTexturedQuad, and the heights on
// unit 1.
void drawNormalsFromSums(GlShaderProgram &program, GLuint sums, GLuint heights, int width,
                         int height, float stepW, float stepH, float scaleFactor) {
    program.activate();
    program.setUniformTextureSampler("sums", 0);
    program.setUniformTextureSampler("splatTexture", 1);
    program.setUniformFloat("stepWidth", stepW);
    program.setUniformFloat("stepHeight", stepH);
    program.setUniformFloat("scaleFactor", scaleFactor);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, heights);
    // drawTexturedQuad binds on the active unit, so without this the sums would replace the
    // heights on unit 1.
    glActiveTexture(GL_TEXTURE0);
    drawTexturedQuad(float(width), float(height), sums);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    program.desactivate();
}

void drawSquare(float size, float texExtent) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, 0.f);
    glVertex2f(0.f, 0.f);
    glTexCoord2f(texExtent, 0.f);
    glVertex2f(size, 0.f);
    glTexCoord2f(texExtent, texExtent);
    glVertex2f(size, size);
    glTexCoord2f(0.f, texExtent);
    glVertex2f(0.f, size);
    glEnd();
}

} // namespace cvn
