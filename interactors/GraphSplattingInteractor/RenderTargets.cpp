// The render target set: made at a view's size, checked against the GL's limits, and
// measured from what is attached to it.
#include "RenderTargets.h"

#include "SplatGl.h"

#include <corvena/GlAllocation.h>
#include <corvena/OpenGlConfigManager.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace cvn {

namespace {

QByteArray sizeText(int w, int h) {
    return QByteArray::number(w) + " x " + QByteArray::number(h);
}

// Needs fbo bound, because the GL call examines the current binding. Qt's isValid reflects its own
// set-up of the framebuffer, before further textures were attached, so both are asked.
bool targetComplete(QGLFramebufferObject &fbo) {
    return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT &&
           fbo.isValid();
}

// Binds fbo, attaches the textures from attachment 1 on and tells whether it is complete.
bool attachAll(QGLFramebufferObject &fbo, std::initializer_list<const GlTexture *> textures) {
    fbo.bind();
    // Attachment 0 is the texture Qt made with the framebuffer. The list's order fixes the rest:
    // for density, horizontalBlur is 1, splatField 2 and colorSum 3.
    GLenum attachment = GL_COLOR_ATTACHMENT1_EXT;
    for (const GlTexture *t : textures)
        attachTexture(attachment++, t->get());
    // Must come before release, which would leave another framebuffer bound for the check.
    const bool complete = targetComplete(fbo);
    fbo.release();
    return complete;
}

// Multiplies before dividing, so a format whose bits do not fill whole bytes is rounded once for
// the image, not per texel. 800 x 600 texels of 128 bits give 7,680,000 bytes.
std::size_t bitsToBytes(std::size_t texels, GLint bits) {
    return texels * std::size_t(std::max(bits, 0)) / 8;
}

// Bytes of the texture or renderbuffer attached at attachment of the bound framebuffer.
std::size_t attachmentBytes(GLenum attachment) {
    GLint type = GL_NONE, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // Nothing is attached here, which lets framebufferBytes ask about every colour point without
    // knowing which are in use.
    if (type == GL_NONE)
        return 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    GLint w = 0, h = 0, bits = 0;
    if (type == GL_TEXTURE) {
        // The size queries work on the bound texture, so the caller's binding is noted and put
        // back afterwards.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, GLuint(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        // Adds up the bits the driver reports for each channel, which may differ from the format
        // that was requested.
        for (GLenum size :
             {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
              GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_DEPTH_SIZE, GL_TEXTURE_STENCIL_SIZE}) {
            GLint b = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, size, &b);
            bits += b;
        }
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    } else if (type == GL_RENDERBUFFER) {
        GLint bound = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
        for (GLenum size : {GL_RENDERBUFFER_RED_SIZE, GL_RENDERBUFFER_GREEN_SIZE,
                            GL_RENDERBUFFER_BLUE_SIZE, GL_RENDERBUFFER_ALPHA_SIZE,
                            GL_RENDERBUFFER_DEPTH_SIZE, GL_RENDERBUFFER_STENCIL_SIZE}) {
            GLint b = 0;
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, size, &b);
            bits += b;
        }
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(bound));
    }
    // The sides are widened before multiplying, so a large image does not overflow int.
    return bitsToBytes(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)), bits);
}

} // namespace

// Needs a current context. The framebuffer binding is restored at the end, so it can be called
// between drawing steps.
std::size_t framebufferBytes(QGLFramebufferObject &fbo) {
    GLint attachments = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.handle());
    std::size_t bytes = 0;
    for (GLint i = 0; i < attachments; ++i)
        bytes += attachmentBytes(GL_COLOR_ATTACHMENT0 + GLenum(i));
    // A combined depth and stencil buffer is attached at both points: count it once.
    GLint depth = 0, stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencil);
    bytes += attachmentBytes(GL_DEPTH_ATTACHMENT);
    // The depth call has already added depth and stencil bits, for instance 24 + 8, so the same
    // object must not be added again. With no stencil but a depth buffer the names differ, and
    // attachmentBytes gives 0.
    if (stencil != depth)
        bytes += attachmentBytes(GL_STENCIL_ATTACHMENT);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    return bytes;
}

// Dereferences all four framebuffers, which a set returned by create has.
std::size_t RenderTargets::bytes() const {
    return framebufferBytes(*density) + framebufferBytes(*color) + framebufferBytes(*reduction) +
           framebufferBytes(*graphColor);
}

std::size_t OwnTargets::bytes() const {
    return normalSums ? framebufferBytes(*normalSums) : 0;
}

// The smallest power of two not below the longer side, so that repeated halving ends at exactly
// one texel. For 800 x 600 the logarithm is about 9.64, rounded up to 10, giving 1024; a side of
// 1024 gives 10 with no fraction and stays 1024. Both sides must be at least 1.
int RenderTargets::reductionSize(int w, int h) {
    // Rounding the logarithm to single precision first makes exact powers give themselves.
    const float lg = static_cast<float>(
        std::max(std::log(double(w)) / std::log(2.0), std::log(double(h)) / std::log(2.0)));
    float integral = 0.f;
    const float fraction = std::modf(lg, &integral);
    const int k = static_cast<int>(integral) + (fraction != 0.f ? 1 : 0);
    return static_cast<int>(std::pow(2.f, static_cast<float>(k)));
}

// Returns a full set or null. On null, *error holds cause and text, so error must not be null
// itself, and whatever was already made is freed with t. Needs a current context.
std::unique_ptr<RenderTargets> RenderTargets::create(int w, int h, Error *error) {
    // Qt and the driver would make unusable targets (or fail) above the limits: check first.
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    // A limit of 0 or less counts as unknown: the checks against it are skipped and the later
    // completeness test decides.
    const int maxTexture = config.maxTextureSize();
    const int maxRenderbuffer = config.maxRenderbufferSize();
    const int s = reductionSize(w, h);
    GLint attachments = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    // Density carries the most textures, its own and three more, so its need covers the other
    // framebuffers.
    if (attachments < densityAttachments) {
        *error = {TooFewAttachments,
                  "the splat needs framebuffers of " + QByteArray::number(densityAttachments) +
                      " colour attachments; this GL offers " + QByteArray::number(attachments)};
        return nullptr;
    }
    if (maxTexture > 0 && (w > maxTexture || h > maxTexture)) {
        *error = {ViewSideTooLarge, "a view of " + sizeText(w, h) +
                                        " pixels is above the largest texture side " +
                                        QByteArray::number(maxTexture)};
        return nullptr;
    }
    // A view can fit where its reduction does not: with a limit of 6000, a width of 5000 passes
    // the check above but needs a reduction side of 8192.
    if (maxTexture > 0 && s > maxTexture) {
        *error = {ReductionSideTooLarge,
                  "the min/max reduction needs a texture side of " + QByteArray::number(s) +
                      ", above the largest texture side " + QByteArray::number(maxTexture)};
        return nullptr;
    }
    // This matters for graphColor, whose depth and stencil buffer has the view's size.
    if (maxRenderbuffer > 0 && (w > maxRenderbuffer || h > maxRenderbuffer)) {
        *error = {RenderbufferTooLarge, "a view of " + sizeText(w, h) +
                                            " pixels is above the largest renderbuffer side " +
                                            QByteArray::number(maxRenderbuffer)};
        return nullptr;
    }
    // Clears errors left by earlier GL calls; otherwise the check after the allocations could
    // blame them on these targets.
    takeGlErrors();

    auto t = std::make_unique<RenderTargets>();
    // The float formats keep sums above 1, which the 8-bit ones would clamp.
    t->density = std::make_unique<QGLFramebufferObject>(w, h, QGLFramebufferObject::NoAttachment,
                                                        GL_TEXTURE_2D, GL_RGBA32F);
    t->color = std::make_unique<QGLFramebufferObject>(w, h, QGLFramebufferObject::NoAttachment,
                                                      GL_TEXTURE_2D, GL_RGBA8);
    t->reduction = std::make_unique<QGLFramebufferObject>(s, s, QGLFramebufferObject::NoAttachment,
                                                          GL_TEXTURE_2D, GL_RGBA32F);
    t->graphColor = std::make_unique<QGLFramebufferObject>(
        w, h, QGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D, GL_RGBA8);

    bool complete = true;
    {
        const ScopedGlAttribs saved(allAttribBits);
        // A second texture of the same size, as a pass cannot reliably read the texture it is
        // drawing into.
        t->reductionOther = makeAttachmentTexture(s, s, GL_RGBA32F, GL_FLOAT);
        // attachAll stands before && complete so that it runs even after an earlier failure; the
        // other order would skip the attaching.
        complete = attachAll(*t->reduction, {&t->reductionOther}) && complete;

        t->horizontalBlur = makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT);
        t->splatField = makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT);
        t->colorSum = makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT);
        complete =
            attachAll(*t->density, {&t->horizontalBlur, &t->splatField, &t->colorSum}) && complete;

        t->heights = makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE);
        t->normalMap = makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE);
        complete = attachAll(*t->color, {&t->heights, &t->normalMap}) && complete;

        t->colorBlur = makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE);
        t->blurredColor = makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE);
        complete = attachAll(*t->graphColor, {&t->colorBlur, &t->blurredColor}) && complete;
    }

    // Read after all allocations. A set that looks complete is still refused if memory ran out,
    // and that cause is reported ahead of incompleteness, which it can bring about.
    const bool outOfMemory = takeGlErrors();
    if (complete && !outOfMemory)
        return t;
    if (outOfMemory)
        *error = {TargetOutOfMemory, "the GPU ran out of memory for the render targets of a " +
                                         sizeText(w, h) + " view"};
    else
        *error = {TargetIncomplete,
                  "the driver cannot render into the targets of a " + sizeText(w, h) + " view"};
    return nullptr;
}

} // namespace cvn
