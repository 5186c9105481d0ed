// The splat field: the density blurred by a separable Gaussian, and the GPU reduction that
// finds its extremes.
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RenderTargets.h"
#include "SplatGl.h"

#include <corvena/Camera.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/GlTools.h>

namespace cvn {

void GraphSplattingInteractorComponent::blurPasses(GLuint input, GLuint intermediate,
                                                   float clearLevel) {
    const std::vector<float> weights = gaussianKernel(blurRadius(), blurSigma());
    blurProgram->activate();
    blurProgram->setUniformFloatArray("gaussianKernel", static_cast<int>(weights.size()),
                                      weights.data());
    blurProgram->setUniformBool("horizontalPass", true);
    blurProgram->setUniformTextureSampler("densityMap", 0);
    blurProgram->setUniformFloat("stepW", 1.f / static_cast<float>(width()));
    blurProgram->setUniformFloat("stepH", 1.f / static_cast<float>(height()));

    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    glClearColor(clearLevel, clearLevel, clearLevel, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawTexturedQuad(width(), height(), input);

    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClearColor(clearLevel, clearLevel, clearLevel, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    blurProgram->setUniformBool("horizontalPass", false);
    drawTexturedQuad(width(), height(), intermediate);
    blurProgram->desactivate();
}

GLuint GraphSplattingInteractorComponent::computeSplatField() {
    targets->density->bind();
    screenCamera->initGl();
    blurPasses(targets->densityTexture(), targets->horizontalBlur.get(), 0.f);
    targets->density->release();
    return targets->splatField.get();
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

std::pair<float, float> GraphSplattingInteractorComponent::reduceField(GLuint field) {
    const ScopedGlAttribs savedAttribs(GL_ALL_ATTRIB_BITS);
    QGLFramebufferObject &target = *targets->reduction;
    target.bind();
    const int s = target.width();
    screenMatrices(s, s);
    glClearColor(FLT_MAX, -FLT_MAX, 0.f, 0.f);

    // The field in the lower-left corner; each pass then halves the region still holding
    // values (rounding up), writing into the other attachment. Only the texels beyond the
    // region that a pass reads are set to the neutral pair first, not the whole square.
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    setMaterial(Color(255, 255, 255, 255));
    drawTexturedQuad(width(), height(), field);

    reductionProgram->activate();
    reductionProgram->setUniformTextureSampler("inputTexture", 0);
    reductionProgram->setUniformFloat("step", 1.f / static_cast<float>(s));
    glEnable(GL_TEXTURE_2D);
    const GLuint textures[2] = {targets->reductionTexture(), targets->reductionOther.get()};
    int written = 0;
    int w = width(), h = height();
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
    reductionProgram->desactivate();

    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT + written);
    float texel[4] = {0.f, 0.f, 0.f, 0.f};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel);
    target.release();
    return {texel[0], texel[1]};
}

} // namespace cvn
