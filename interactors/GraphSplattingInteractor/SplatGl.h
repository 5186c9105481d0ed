#ifndef SPLATGL_H
#define SPLATGL_H

// GL helpers of the splat renderer's stages, shared with the benchmark's floor.

#include "BlurPlan.h"
#include "CpuPasses.h"

#include <corvena/Color.h>
#include <corvena/GlObjects.h>

#include <GL/glew.h>

#include <vector>

namespace cvn {

class ColorScale;
class GlShaderProgram;

/// The twenty attribute groups of OpenGL 1.1 (GL_CURRENT_BIT .. GL_SCISSOR_BIT): what a frame
/// may change; the multisample group stays out so the widget's setting survives.
constexpr GLbitfield allAttribBits = 0xFFFFF;

/// Saves the given attribute groups and puts them back when it goes.
class ScopedGlAttribs {
public:
    explicit ScopedGlAttribs(GLbitfield bits) { glPushAttrib(bits); }
    ~ScopedGlAttribs() { glPopAttrib(); }
    ScopedGlAttribs(const ScopedGlAttribs &) = delete;
    ScopedGlAttribs &operator=(const ScopedGlAttribs &) = delete;
};

/// The GL state of one frame: attribute groups and both matrix stacks, restored on every
/// way out of the frame.
class FrameStateGuard {
public:
    FrameStateGuard();
    ~FrameStateGuard();
    FrameStateGuard(const FrameStateGuard &) = delete;
    FrameStateGuard &operator=(const FrameStateGuard &) = delete;

private:
    ScopedGlAttribs attribs{allAttribBits};
};

/// Samples of a colour scale in the 1-D lookup textures.
constexpr int colorTextureSamples = cpu::lookupTexels;

/// Fills a 1-D RGBA8 lookup texture from a colour scale sampled at i / 1023; an empty
/// texture gets a new name, a held one is refilled. False, and the texture empty, when the
/// GPU has no memory for it.
bool uploadRampTexture(GlTexture &texture, const ColorScale &scale);

/// Fills a 1-D lookup texture (nearest texel, clamped to the ends) with width texels of
/// texelBytes each; an empty texture gets a new name. It stays bound to GL_TEXTURE_1D. False,
/// and the texture empty (nothing samples it), when the GPU has no memory for it.
bool uploadLookupTexture(GlTexture &texture, GLint internalFormat, GLsizei width, GLenum format,
                         GLenum type, const void *texels, std::size_t texelBytes);

/// Counts above 1.0 must reach float targets unclamped, whatever the implementation's default.
void disableColorClamping();

/// A w x h texture with nearest filtering and clamped edges, for a render-target attachment.
GlTexture makeAttachmentTexture(int w, int h, GLint internalFormat, GLenum type);

/// Attaches a texture to the bound framebuffer.
void attachTexture(GLenum attachment, GLuint texture);

/// Viewport and orthographic projection of w x h pixels, identity model-view.
void screenMatrices(int w, int h);

/// screenMatrices with the model-view taking the relief's quad (-1..1) to the w x h view.
void reliefMatrices(int w, int h);

/// The light of the relief program.
struct ReliefLighting {
    Color ambient, diffuse, specular;
    bool useSpecular = false;
    float specularExponent = 1.f;
    bool heightToAlpha = false; ///< the diffuse map's alpha comes from the height
};

/// Sets the relief program's uniforms: a light from the viewer, the normal map on texture
/// unit 0 and the diffuse map on unit 1. The program must be active.
void setReliefUniforms(GlShaderProgram &program, const ReliefLighting &light);

/// Draws texture over (0, 0)-(width, height) with texture coordinates 0..1.
void drawTexturedQuad(float width, float height, GLuint texture);

/// The two passes of the 9x9 normal filter over a width x height view, each into the bound
/// draw buffer with the screen matrices set: the heights' axis sums, then the normal map
/// from those sums and the heights. Steps are texture-coordinate steps between neighbours.
void drawNormalSums(GlShaderProgram &program, GLuint heights, int width, int height, float stepW,
                    float stepH);
void drawNormalsFromSums(GlShaderProgram &program, GLuint sums, GLuint heights, int width,
                         int height, float stepW, float stepH, float scaleFactor);

/// A corner of a textured rectangle: position and texture coordinates.
struct TexturedCorner {
    float x, y, s, t;
};
/// Draws texture over the rectangle from corner lo to corner hi, filtered linearly when
/// asked (the texture goes back to nearest filtering after).
void drawTexturedRect(const TexturedCorner &lo, const TexturedCorner &hi, GLuint texture,
                      bool linear);

/// A square of side size from the origin, texture coordinates 0..texExtent.
void drawSquare(float size, float texExtent);

} // namespace cvn

#endif
