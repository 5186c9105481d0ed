#ifndef RENDERTARGETS_H
#define RENDERTARGETS_H

// The splat renderer's four framebuffers with every texture attached to them, made and freed
// together; and the targets of the renderer's own passes beside them.

#include <corvena/GlObjects.h>

#include <QByteArray>
#include <QGLFramebufferObject>

#include <cstddef>
#include <memory>

namespace cvn {

/// Attachment 0 of each target is its framebuffer's own texture; the others are held here.
/// Nothing else is ever attached to these framebuffers.
struct RenderTargets {
    /// Why a set could not be made; each cause is reported once per renderer.
    enum Failure : unsigned {
        ViewSideTooLarge = 1u << 0,
        ReductionSideTooLarge = 1u << 1,
        RenderbufferTooLarge = 1u << 2,
        TargetIncomplete = 1u << 3,
        TargetOutOfMemory = 1u << 4,
        TooFewAttachments = 1u << 5,
    };
    struct Error {
        Failure cause;
        QByteArray message;
    };
    /// Colour attachments the density target needs.
    static constexpr int densityAttachments = 4;

    /// The set for a w x h view with the current context, or null with the reason; nothing is
    /// left allocated on failure.
    static std::unique_ptr<RenderTargets> create(int w, int h, Error *error);

    /// Side of the square reduction target: the smallest power of two not below either side.
    static int reductionSize(int width, int height);

    int width() const { return density->width(); }
    int height() const { return density->height(); }
    /// Bytes of every texture and renderbuffer attached to the four framebuffers, as the GL
    /// reports them. The context must be current.
    std::size_t bytes() const;

    // Density (RGBA32F): the counts, the horizontal blur, the splat field, the colour sums.
    std::unique_ptr<QGLFramebufferObject> density;
    GlTexture horizontalBlur, splatField, colorSum;
    // Colour (RGBA8): the diffuse map, the heights through the grey ramp, the normal map.
    std::unique_ptr<QGLFramebufferObject> color;
    GlTexture heights, normalMap;
    // Reduction (square RGBA32F): two textures written in turn.
    std::unique_ptr<QGLFramebufferObject> reduction;
    GlTexture reductionOther;
    // Graph colours (RGBA8, depth and stencil): the colours, their blur in two passes.
    std::unique_ptr<QGLFramebufferObject> graphColor;
    GlTexture colorBlur, blurredColor;

    GLuint densityTexture() const { return density->texture(); }
    GLuint diffuseMapTexture() const { return color->texture(); }
    GLuint reductionTexture() const { return reduction->texture(); }
    GLuint graphColorTexture() const { return graphColor->texture(); }
};

/// Targets of the renderer's own passes, made when a pass first needs them at the set's size
/// and freed with it.
struct OwnTargets {
    /// The 9x9 normal filter's axis sums (RGBA32F, one attachment). Null, with refused set,
    /// when the GL would not make it: the one-pass filter gives the same map.
    std::unique_ptr<QGLFramebufferObject> normalSums;
    bool normalSumsRefused = false;

    std::size_t bytes() const;
};

/// Bytes of the textures and renderbuffers attached to fbo, as the GL reports them.
std::size_t framebufferBytes(QGLFramebufferObject &fbo);

} // namespace cvn

#endif
