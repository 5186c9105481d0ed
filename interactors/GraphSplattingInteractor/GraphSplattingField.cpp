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

namespace {

// Draws the pixels (0, 0)-(w, h) with texture coordinates (s0, t0)-(s1, t1), filtered
// linearly when asked.
void drawRegion(float w, float h, GLuint texture, float s0, float t0, float s1, float t1,
                bool linear) {
    drawTexturedRect({0.f, 0.f, s0, t0}, {w, h, s1, t1}, texture, linear);
}

void clearAttachment(GLenum attachment, float level) {
    glDrawBuffer(attachment);
    glClearColor(level, level, level, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

void GraphSplattingInteractorComponent::blurPasses(GLuint input, GLuint intermediate) {
    const BlurPlan plan = blurPlan();
    const std::vector<float> weights = gaussianKernel(plan.passRadius, plan.passSigma);
    blurProgram->activate();
    blurProgram->setUniformFloatArray("gaussianKernel", static_cast<int>(weights.size()),
                                      weights.data());
    blurProgram->setUniformBool("horizontalPass", true);
    blurProgram->setUniformTextureSampler("densityMap", 0);
    blurProgram->setUniformFloat("stepW", 1.f / static_cast<float>(width()));
    blurProgram->setUniformFloat("stepH", 1.f / static_cast<float>(height()));

    // Each pass writes every texel of its attachment (the quad covers the target and the
    // program never discards), so clearing it first would only cost a pass over the target.
    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    drawTexturedQuad(width(), height(), input);

    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    blurProgram->setUniformBool("horizontalPass", false);
    drawTexturedQuad(width(), height(), intermediate);
    blurProgram->desactivate();
}

void GraphSplattingInteractorComponent::reducedBlur(GLuint input, GLuint first, GLuint second,
                                                    float clearLevel, const BlurPlan &plan) {
    const float w = float(width()), h = float(height());
    const GLenum attachments[2] = {GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT};
    const GLuint textures[2] = {first, second};
    int halvings = 0;
    while ((1 << halvings) < plan.reduction)
        ++halvings;
    // Each halving writes the mean of four input texels (linear filtering at their shared
    // corner) into the other attachment, ending in the first. Reduced levels keep one texel
    // of margin before the data on each axis (offset 1), so the blur there gives the field
    // beside the view too and drawing back up never reads past it; texels beyond a region
    // read as the clear level.
    int at = halvings % 2 == 1 ? 0 : 1;
    GLuint source = input;
    int offset = 0; // of the data in the source level, in its texels
    int dataW = width(), dataH = height();
    int regionW = dataW, regionH = dataH; // the source level's region, margins included
    for (int i = 0; i < halvings; ++i) {
        dataW = (dataW + 1) / 2;
        dataH = (dataH + 1) / 2;
        const int outW = dataW + 2, outH = dataH + 2;
        // Output texel X holds source texels 2 (X - 1) + offset and the next.
        const float s0 = float(offset - 2) / w, s1 = float(2 * outW - 2 + offset) / w;
        const float t0 = float(offset - 2) / h, t1 = float(2 * outH - 2 + offset) / h;
        clearAttachment(attachments[at], clearLevel);
        drawRegion(float(outW), float(outH), source, s0, t0, s1, t1, true);
        source = textures[at];
        at = 1 - at;
        offset = 1;
        regionW = outW;
        regionH = outH;
    }
    // The passes at that resolution over the whole region: first -> second -> first.
    const std::vector<float> weights = gaussianKernel(plan.passRadius, plan.passSigma);
    blurProgram->activate();
    blurProgram->setUniformFloatArray("gaussianKernel", static_cast<int>(weights.size()),
                                      weights.data());
    blurProgram->setUniformTextureSampler("densityMap", 0);
    blurProgram->setUniformFloat("stepW", 1.f / w);
    blurProgram->setUniformFloat("stepH", 1.f / h);
    const float tw = float(regionW) / w, th = float(regionH) / h;
    blurProgram->setUniformBool("horizontalPass", true);
    clearAttachment(attachments[1], clearLevel);
    drawRegion(float(regionW), float(regionH), textures[0], 0.f, 0.f, tw, th, false);
    blurProgram->setUniformBool("horizontalPass", false);
    clearAttachment(attachments[0], clearLevel);
    drawRegion(float(regionW), float(regionH), textures[1], 0.f, 0.f, tw, th, false);
    blurProgram->desactivate();
    // Back up to full resolution into the second: pixel x samples the reduced data at
    // (x + 0.5) / reduction texels, past the margin.
    glDrawBuffer(attachments[1]);
    const float k = float(plan.reduction);
    drawRegion(w, h, textures[0], 1.f / w, 1.f / h, (w / k + 1.f) / w, (h / k + 1.f) / h, true);
}

void GraphSplattingInteractorComponent::blur(GLuint input, GLuint first, GLuint second,
                                             float clearLevel) {
    const BlurPlan plan = blurPlan();
    if (plan.reduction > 1)
        reducedBlur(input, first, second, clearLevel, plan);
    else
        blurPasses(input, first);
}

GLuint GraphSplattingInteractorComponent::computeSplatField() {
    targets->density->bind();
    screenCamera->initGl();
    blur(targets->densityTexture(), targets->horizontalBlur.get(), targets->splatField.get(), 0.f);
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
