// The render target set and the shader programs of the splat renderer, and the application
// of changed settings.
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingShaders.h"
#include "RendererState.h"
#include "SplatBlur.h"
#include "SplatGl.h"

#include <corvena/ColorScale.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/OpenGlConfigManager.h>

#include <QGLContext>

namespace cvn {

namespace {

// Opaque black to opaque white. The GPU lookup texture and the CPU texels are both built from it,
// so the two show the same greys.
ColorScale grayRamp() {
    ColorScale ramp(true);
    ramp.setColorScale({Color(0, 0, 0, 255), Color(255, 255, 255, 255)}, true);
    return ramp;
}

// The limits are part of the key so that a changed limit makes a failed size count as new.
TargetFailureKey failureKey(int w, int h) {
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    return {w, h, config.maxTextureSize(), config.maxRenderbufferSize()};
}

} // namespace

// Each cause is tested as a bit mask, so causes need separate bits or one would silence another.
// Without the mask a failing view could repeat its warning frame after frame.
void GraphSplattingInteractorComponent::warnTargetFailure(unsigned cause,
                                                          const QByteArray &message) {
    if (warned->targetFailures & cause)
        return;
    warned->targetFailures |= cause;
    qWarning("Graph Splatting: %s; the view shows the graph without splatting",
             message.constData());
}

// The first message stays until framePartFailure is emptied; later ones, often consequences of it,
// are dropped.
void GraphSplattingInteractorComponent::partFailed(const std::string &message) {
    if (framePartFailure.empty())
        framePartFailure = message;
}

bool GraphSplattingInteractorComponent::makeGreyRamp() {
    return uploadRampTexture(gpu->grayRampTexture, grayRamp());
}

// Fills only empty slots, so a changed colour scale has to be uploaded by setupInteractor. The
// second texture is tried even if the first failed, and true needs both.
bool GraphSplattingInteractorComponent::lookupTexturesMade(const MapSettings &settings) {
    if (!gpu->colorScaleTexture && !uploadRampTexture(gpu->colorScaleTexture, settings.colorScale))
        partFailed("the colour scale's lookup texture could not be made: the GPU is out of memory");
    if (!gpu->grayRampTexture && !makeGreyRamp())
        partFailed("the grey ramp's lookup texture could not be made: the GPU is out of memory");
    return gpu->colorScaleTexture && gpu->grayRampTexture;
}

// Targets are reused only at exactly the same size. The old set is destroyed before the failure
// check, so its memory is free for the new one and no targets of a wrong size remain after a
// false.
bool GraphSplattingInteractorComponent::ensureRenderTargets(int w, int h) {
    if (gpu->targets && gpu->targets->width() == w && gpu->targets->height() == h)
        return true;
    destroyFrameBuffers();
    // Without targets the view keeps the scene's own picture of the graph; a size that failed
    // is not tried again until it or the limits change.
    if (failureKey(w, h) == gpu->failedTargets)
        return false;
    return createFrameBuffers(w, h);
}

bool GraphSplattingInteractorComponent::createFrameBuffers(int width, int height) {
    bound->widget->makeCurrent();
    // Counted before the outcome is known, so a failed attempt advances it too.
    ++gpu->targetGeneration;
    RenderTargets::Error error{};
    gpu->targets = RenderTargets::create(width, height, &error);
    if (!gpu->targets) {
        // Remembering the key lets ensureRenderTargets give up at once next time instead of
        // allocating again.
        gpu->failedTargets = failureKey(width, height);
        warnTargetFailure(error.cause, error.message);
        return false;
    }
    // A success forgets the earlier failure: if 9000 x 9000 failed and 800 x 600 then worked, 9000
    // x 9000 is tried afresh.
    gpu->failedTargets = TargetFailureKey{};
    return true;
}

void GraphSplattingInteractorComponent::destroyFrameBuffers() {
    aids->shownField = 0; // its texture goes with the targets
    gpu->targets.reset();
    gpu->own = OwnTargets{};
    // GL names can be deleted only while a context is current, so release is told whether there is
    // one.
    gpu->cpu.release(QGLContext::currentContext() != nullptr);
}

// Fills only empty slots, so repeated calls build no program twice. The blur is absent because its
// source depends on the radius; setupInteractor makes it.
void GraphSplattingInteractorComponent::createShaders() {
    // A null vertex source leaves vertices to the fixed pipeline, which passes gl_TexCoord[0] on
    // to the fragment shader.
    auto make = [](std::unique_ptr<GlShaderProgram> &slot, const std::string *vertex,
                   const std::string &fragment) {
        if (slot)
            return;
        slot = std::make_unique<GlShaderProgram>("");
        if (vertex)
            slot->addShaderFromSourceCode(GlShaderProgram::Vertex, *vertex);
        slot->addShaderFromSourceCode(GlShaderProgram::Fragment, fragment);
    };
    ShaderPrograms &p = gpu->programs;
    make(p.colorMapping, nullptr, splattingColorMappingFragmentShaderSrc);
    make(p.normalMap3x3, nullptr, generateNormalMapCreationFragmentShaderSourceCode(1));
    make(p.normalMap5x5, nullptr, generateNormalMapCreationFragmentShaderSourceCode(2));
    make(p.normalMap9x9, nullptr, generateNormalMapCreationFragmentShaderSourceCode(4));
    make(p.normalSums, nullptr, normalMapSumsFragmentShaderSrc);
    make(p.normalFromSums, nullptr, normalMapFromSumsFragmentShaderSrc);
    make(p.bumpmapping, &bumpmappingVertexShader, bumpmappingFragmentShader);
    make(p.reduction, &reductionMinMaxVertexShaderSrc, reductionMinMaxFragmentShaderSrc);
    make(p.colorSplatting, nullptr, colorSplattingFragmentShaderSrc);
}

void GraphSplattingInteractorComponent::setupInteractor(const MapSettings &settings) {
    // The blur's radius follows the look scale too (a larger export), not only the panel.
    const int radius = blurPlan(settings).programRadius;
    std::unique_ptr<GlShaderProgram> &blur = gpu->programs.blur;
    // Rebuilt only for a changed radius or a missing program, as the radius is part of the source
    // text.
    if (radius != gpu->lastRadius || !blur) {
        blur.reset(); // the old program goes first
        blur = std::make_unique<GlShaderProgram>("");
        blur->addShaderFromSourceCode(GlShaderProgram::Fragment,
                                      generateGaussianBlurFragmentShaderSourceCode(radius));
    }
    gpu->lastRadius = radius;
    // The grey ramp does not depend on the settings, so one filling is enough.
    if (gpu->cpu.greyTexels.empty())
        gpu->cpu.greyTexels = cpu::rampTexels(grayRamp());
    // New settings make the remembered extremes and the equalisation stale, so both are dropped
    // together with the old colour scale. The CPU texels are renewed even if the GPU upload fails.
    if (needsSetup) {
        gpu->cpu.scaleTexels = cpu::rampTexels(settings.colorScale);
        if (!uploadRampTexture(gpu->colorScaleTexture, settings.colorScale))
            gpu->colorScaleTexture.reset(); // lookupTexturesMade tells
        extremes->persistent = Extremes{};
        aids->equalisationValid = false;
    }
    // A lookup texture the GPU had no room for is tried again every frame.
    lookupTexturesMade(settings);
}

} // namespace cvn
