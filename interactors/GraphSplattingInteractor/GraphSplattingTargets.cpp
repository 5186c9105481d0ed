// The render target set and the shader programs of the splat renderer.
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "GraphSplattingShaders.h"
#include "RenderTargets.h"
#include "SplatGl.h"

#include <corvena/GlMainWidget.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/OpenGlConfigManager.h>

#include <cmath>

namespace cvn {

namespace {

QByteArray sizeText(int w, int h) {
    return QByteArray::number(w) + " x " + QByteArray::number(h);
}

// Queries whatever framebuffer is bound to GL_FRAMEBUFFER_EXT, so the caller must have bound fbo
// first; isValid() adds Qt's own verdict on the object.
bool targetComplete(QGLFramebufferObject &fbo) {
    return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT &&
           fbo.isValid();
}

// Binds fbo, attaches the textures from attachment 1 on and tells whether it is complete.
bool attachAll(QGLFramebufferObject &fbo, std::initializer_list<const GlTexture *> textures) {
    fbo.bind();
    // Attachment 0 is the framebuffer's own texture, so the order of the list fixes the numbers:
    // for the density target the horizontal blur gets 1, the splat field 2 and the colour sums 3.
    GLenum attachment = GL_COLOR_ATTACHMENT1_EXT;
    for (const GlTexture *t : textures)
        attachTexture(attachment++, t->get());
    // Has to come before release(), which unbinds the framebuffer the status is asked of.
    const bool complete = targetComplete(fbo);
    fbo.release();
    return complete;
}

} // namespace

// Rounds the base-2 logarithm of the longer side up and raises 2 to it. For 800 x 600 the
// logarithm is about 9.64, so k is 9 + 1 and the side 1024; for 1024 x 600 it is exactly 10, the
// fraction is 0 and the side stays 1024. The sides must be positive, since the logarithm of 0 is
// not finite.
int RenderTargets::reductionSize(int w, int h) {
    // Rounding the logarithm to single precision first makes exact powers give themselves.
    const float lg = static_cast<float>(
        std::max(std::log(double(w)) / std::log(2.0), std::log(double(h)) / std::log(2.0)));
    float integral = 0.f;
    const float fraction = std::modf(lg, &integral);
    const int k = static_cast<int>(integral) + (fraction != 0.f ? 1 : 0);
    return static_cast<int>(std::pow(2.f, static_cast<float>(k)));
}

// Works in three steps: checks the sizes against the limits, builds the four framebuffers with
// their extra textures, then judges the result by completeness and by the GL error flags. error is
// written only when null is returned, and must then point to a valid object.
std::unique_ptr<RenderTargets> RenderTargets::create(int w, int h, Error *error) {
    // Qt and the driver would make unusable targets (or fail) above the limits: check first.
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    // A limit of 0 or less switches off the checks that use it.
    const int maxTexture = config.maxTextureSize();
    const int maxRenderbuffer = config.maxRenderbufferSize();
    const int s = reductionSize(w, h);
    if (maxTexture > 0 && (w > maxTexture || h > maxTexture)) {
        *error = {ViewSideTooLarge, "a view of " + sizeText(w, h) +
                                        " pixels is above the largest texture side " +
                                        QByteArray::number(maxTexture)};
        return nullptr;
    }
    // The view can fit where the reduction does not: with a limit of 3000, a width of 2500 passes
    // the test above but needs a reduction side of 4096.
    if (maxTexture > 0 && s > maxTexture) {
        *error = {ReductionSideTooLarge,
                  "the min/max reduction needs a texture side of " + QByteArray::number(s) +
                      ", above the largest texture side " + QByteArray::number(maxTexture)};
        return nullptr;
    }
    // Only the view's size matters here, not s: the one target with depth and stencil is w x h,
    // and the reduction has neither.
    if (maxRenderbuffer > 0 && (w > maxRenderbuffer || h > maxRenderbuffer)) {
        *error = {RenderbufferTooLarge, "a view of " + sizeText(w, h) +
                                            " pixels is above the largest renderbuffer side " +
                                            QByteArray::number(maxRenderbuffer)};
        return nullptr;
    }
    // Errors of earlier code must not count as ours (bounded: a lost context repeats one).
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }

    // From here on t owns what is made, so returning null below also destroys the framebuffers
    // built so far.
    auto t = std::make_unique<RenderTargets>();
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
        // makeAttachmentTexture leaves its texture bound; the saved texture attributes bring the
        // earlier binding back at the end of this block.
        const ScopedGlAttribs saved(allAttribBits);
        t->reductionOther = makeAttachmentTexture(s, s, GL_RGBA32F, GL_FLOAT);
        // The call stands left of && so that it runs even after an earlier target failed; the
        // other way round, short-circuiting would skip the attachments.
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

    // A failed allocation may show only in the error flags and not in the completeness status, so
    // both are looked at. The loop is bounded for the same reason as the one above.
    bool outOfMemory = false;
    for (int i = 0; i < 64; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        // Other errors are drained without failing the set; for those, completeness decides.
        outOfMemory = outOfMemory || e == GL_OUT_OF_MEMORY;
    }
    if (complete && !outOfMemory)
        return t;
    // Memory is tested first, so a target left incomplete by a shortage is reported as the
    // shortage.
    if (outOfMemory)
        *error = {TargetOutOfMemory, "the GPU ran out of memory for the render targets of a " +
                                         sizeText(w, h) + " view"};
    else
        *error = {TargetIncomplete,
                  "the driver cannot render into the targets of a " + sizeText(w, h) + " view"};
    return nullptr;
}

// Failure values are single bits, so one mask remembers which causes were logged. A second view
// size failing for the same cause stays silent, while a new cause still gets its line.
void GraphSplattingInteractorComponent::warnTargetFailure(unsigned cause,
                                                          const QByteArray &message) {
    if (warnedTargetFailures & cause)
        return;
    warnedTargetFailures |= cause;
    qWarning("Graph Splatting: %s; the view shows the graph without splatting",
             message.constData());
}

// Keeps the set while the size is unchanged and otherwise replaces it. When it returns false,
// targets is null.
bool GraphSplattingInteractorComponent::ensureRenderTargets(int w, int h) {
    if (targets && targets->width() == w && targets->height() == h)
        return true;
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    // The limits are part of the key, so a failed size is tried again when they change. Otherwise
    // it is refused at once, which saves a full round of allocations on each call, until another
    // size has been attempted.
    const TargetFailureKey key{w, h, config.maxTextureSize(), config.maxRenderbufferSize()};
    targets.reset();
    // Without targets the view keeps the scene's own picture of the graph.
    if (key == failedTargets)
        return false;
    glWidget->makeCurrent();
    // Counts attempts, failed ones included, since the earlier targets are gone in either case.
    ++frameBufferGeneration;
    RenderTargets::Error error{};
    targets = RenderTargets::create(w, h, &error);
    if (!targets) {
        failedTargets = key;
        warnTargetFailure(error.cause, error.message);
        return false;
    }
    // A success forgets the failure, so the size that failed before gets a new attempt.
    failedTargets = TargetFailureKey{};
    return true;
}

// Can be called repeatedly: a slot that already holds a program is left alone. A null vertex
// source gives a program with only a fragment shader, which leaves the vertex work to the
// fixed-function pipeline.
void GraphSplattingInteractorComponent::createShaders() {
    auto make = [](std::unique_ptr<GlShaderProgram> &slot, const std::string *vertex,
                   const std::string &fragment) {
        if (slot)
            return;
        slot = std::make_unique<GlShaderProgram>("");
        if (vertex)
            slot->addShaderFromSourceCode(GlShaderProgram::Vertex, *vertex);
        slot->addShaderFromSourceCode(GlShaderProgram::Fragment, fragment);
    };
    make(colorMappingProgram, nullptr, splattingColorMappingFragmentShaderSrc);
    // The argument is the filter's half-size h, and the filter has 2h + 1 columns: 1, 2 and 4 give
    // 3, 5 and 9.
    make(normalMap3x3Program, nullptr, generateNormalMapCreationFragmentShaderSourceCode(1));
    make(normalMap5x5Program, nullptr, generateNormalMapCreationFragmentShaderSourceCode(2));
    make(normalMap9x9Program, nullptr, generateNormalMapCreationFragmentShaderSourceCode(4));
    make(normalSumsProgram, nullptr, normalMapSumsFragmentShaderSrc);
    make(normalFromSumsProgram, nullptr, normalMapFromSumsFragmentShaderSrc);
    make(bumpmappingProgram, &bumpmappingVertexShader, bumpmappingFragmentShader);
    make(reductionProgram, &reductionMinMaxVertexShaderSrc, reductionMinMaxFragmentShaderSrc);
    make(colorSplattingProgram, nullptr, colorSplattingFragmentShaderSrc);
}

void GraphSplattingInteractorComponent::setupInteractor() {
    // The blur's radius follows the look scale too (a larger export), not only the panel.
    const int radius = blurPlan().passRadius;
    // The radius is written into the shader source as loop bounds, so a new radius needs a new
    // program and not just new uniforms. The null test covers the first call, whatever lastRadius
    // holds then.
    if (radius != lastRadius || !blurProgram) {
        blurProgram = std::make_unique<GlShaderProgram>("");
        blurProgram->addShaderFromSourceCode(GlShaderProgram::Fragment,
                                             generateGaussianBlurFragmentShaderSourceCode(radius));
    }
    lastRadius = radius;
    // The blur check above runs on each call; the colour ramp and the stored extremes are renewed
    // only when a setup is due.
    if (!needsSetup)
        return;
    uploadRampTexture(colorScaleTexture, panel->currentColorScale());
    persistentExtremes = Extremes{};
}

} // namespace cvn
