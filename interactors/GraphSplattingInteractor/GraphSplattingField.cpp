// The splat field: the density blurred by a separable Gaussian, and the GPU reduction that
// finds its extremes.
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "RendererState.h"
#include "SplatBlur.h"
#include "SplatGl.h"
#include "SplatPasses.h"

#include <corvena/Camera.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/GlTools.h>

#include <algorithm>

namespace cvn {

GLuint GraphSplattingInteractorComponent::computeSplatField(GLuint density,
                                                            const MapSettings &settings) {
    RenderTargets &t = *gpu->targets;
    t.density->bind();
    bound->screenCamera->initGl();
    blurField(*gpu->programs.blur, gpu->programs.cascade, blurPlan(settings),
              {density, t.horizontalBlur.get(), t.splatField.get(), width(), height()});
    t.density->release();
    return t.splatField.get();
}

BlurPlan GraphSplattingInteractorComponent::blurPlan(const MapSettings &settings) const {
    const auto viewport = bound->widget->getScene()->getViewport();
    return planBlur(settings.blurRadius(maximumRadius()), settings.blurSigma(), viewport[2],
                    viewport[3]);
}

namespace {

// A texel of the reduction target that no value of the field may replace.
void clearToNeutral(int x, int y, int w, int h) {
    glScissor(x, y, w, h);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The quad of a pass writing w x h texels of a square target of side s.
void drawReductionRect(int w, int h, int s) {
    const float tw = float(w) / float(s), th = float(h) / float(s);
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, 0.f);
    glVertex2f(0.f, 0.f);
    glTexCoord2f(tw, 0.f);
    glVertex2f(float(w), 0.f);
    glTexCoord2f(tw, th);
    glVertex2f(float(w), float(h));
    glTexCoord2f(0.f, th);
    glVertex2f(0.f, float(h));
    glEnd();
}

} // namespace

std::pair<float, float> reduceExtremes(GlShaderProgram &program, RenderTargets &targets,
                                       GLuint field) {
    const ScopedGlAttribs savedAttribs(GL_ALL_ATTRIB_BITS);
    QGLFramebufferObject &target = *targets.reduction;
    target.bind();
    const int s = target.width();
    screenMatrices(s, s);
    glClearColor(FLT_MAX, -FLT_MAX, 0.f, 0.f);

    // The field in the lower-left corner; each pass then halves the region still holding
    // values (rounding up), writing into the other attachment. Only the texels beyond the
    // region that a pass reads are set to the neutral pair first, not the whole square.
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    setMaterial(Color(255, 255, 255, 255));
    int w = targets.width(), h = targets.height();
    drawTexturedQuad(float(w), float(h), field);

    program.activate();
    program.setUniformTextureSampler("inputTexture", 0);
    program.setUniformFloat("step", 1.f / static_cast<float>(s));
    glEnable(GL_TEXTURE_2D);
    const GLuint textures[2] = {targets.reductionTexture(), targets.reductionOther.get()};
    int written = 0;
    while (w > 1 || h > 1) {
        glEnable(GL_SCISSOR_TEST);
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT + written);
        if (w < s)
            clearToNeutral(w, 0, 1, std::min(h + 1, s));
        if (h < s)
            clearToNeutral(0, h, std::min(w + 1, s), 1);
        glDisable(GL_SCISSOR_TEST);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT + (1 - written));
        glBindTexture(GL_TEXTURE_2D, textures[written]);
        drawReductionRect(w, h, s);
        written = 1 - written;
    }
    glDisable(GL_TEXTURE_2D);
    program.desactivate();

    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT + written);
    float texel[4] = {0.f, 0.f, 0.f, 0.f};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel);
    target.release();
    return {texel[0], texel[1]};
}

void GraphSplattingInteractorComponent::computeSplatFieldMinMaxWithGPUReduction(GLuint field,
                                                                                Extremes &inUse) {
    inUse.include(reduceExtremes(*gpu->programs.reduction, *gpu->targets, field));
}

} // namespace cvn
