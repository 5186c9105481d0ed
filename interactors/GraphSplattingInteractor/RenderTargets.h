#ifndef RENDERTARGETS_H
#define RENDERTARGETS_H

// The splat renderer's framebuffers with every texture attached to them, made and freed
// together.

#include <corvena/GlObjects.h>

#include <QByteArray>
#include <QGLFramebufferObject>

#include <memory>

namespace cvn {

/// Attachment 0 of each target is its framebuffer's own texture; the others are held here.
struct RenderTargets {
    /// Why a set could not be made; each cause is reported once per renderer.
    enum Failure : unsigned {
        ViewSideTooLarge = 1u << 0,
        ReductionSideTooLarge = 1u << 1,
        RenderbufferTooLarge = 1u << 2,
        TargetIncomplete = 1u << 3,
        TargetOutOfMemory = 1u << 4,
    };
    struct Error {
        Failure cause;
        QByteArray message;
    };

    /// The set for a w x h view with the current context, or null with the reason; nothing is
    /// left allocated on failure.
    static std::unique_ptr<RenderTargets> create(int w, int h, Error *error);

    /// Side of the square reduction target: the smallest power of two not below either side.
    static int reductionSize(int width, int height);

    int width() const { return density->width(); }
    int height() const { return density->height(); }

    // Density (RGBA32F): the counts, the horizontal blur, the splat field, the colour sums.
    std::unique_ptr<QGLFramebufferObject> density;
    GlTexture horizontalBlur, splatField, colorSum;
    // Attachment 4 of the density target, made when the 9x9 relief first needs it: its sums.
    GlTexture normalSums;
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

} // namespace cvn

#endif
