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

std::pair<float, float> GraphSplattingInteractorComponent::reduceField(GLuint field) {
    const ScopedGlAttribs savedAttribs(GL_ALL_ATTRIB_BITS);
    QGLFramebufferObject &target = *targets->reduction;
    target.bind();
    const int s = target.width();
    screenMatrices(s, s);

    // The field in the lower-left corner of a target cleared to (+inf-ish, -inf-ish).
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClearColor(FLT_MAX, -FLT_MAX, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    setMaterial(Color(255, 255, 255, 255));
    drawTexturedQuad(width(), height(), field);

    // Each pass halves the square, writing into the other attachment.
    int passes = 0;
    while ((1 << passes) < s)
        ++passes;
    reductionProgram->activate();
    reductionProgram->setUniformTextureSampler("inputTexture", 0);
    reductionProgram->setUniformFloat("step", 1.f / static_cast<float>(s));
    glEnable(GL_TEXTURE_2D);
    const GLuint textures[2] = {targets->reductionTexture(), targets->reductionOther.get()};
    int written = 0;
    int side = s;
    float extent = 0.5f;
    for (int pass = 0; pass < passes; ++pass) {
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT + (1 - written));
        glBindTexture(GL_TEXTURE_2D, textures[written]);
        side /= 2;
        drawSquare(static_cast<float>(side), extent);
        written = 1 - written;
        extent *= 0.5f;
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
