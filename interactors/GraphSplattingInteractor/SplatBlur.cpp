#include "SplatBlur.h"

#include "SplatGl.h"

#include <corvena/GlShaderProgram.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cvn {

namespace {

// Up to this radius the blur runs at full resolution with one tap per pixel of the kernel
// (on llvmpipe a 1280 x 720 frame takes 0.2 s at radius 5 and 0.65 s at 128); beyond it at
// a reduced resolution, so its cost stops growing with the radius.
constexpr int fullResolutionRadiusLimit = 128;
// Radius of the passes of a reduced-resolution blur at most.
constexpr int reducedPassRadius = 64;

// The largest radius whose kernel fits the fragment uniforms of this GL implementation.
int uniformRadiusLimit() {
    // Each float of a uniform array may take a whole vec4 slot; keep room for the others.
    GLint components = 0;
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &components);
    const int vec4Slots = components / 4 - 16;
    return std::max(1, (vec4Slots - 1) / 2);
}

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

void setKernel(GlShaderProgram &program, const BlurPlan &plan, int width, int height) {
    const std::vector<float> weights = gaussianKernel(plan.passRadius, plan.passSigma);
    program.setUniformFloatArray("gaussianKernel", static_cast<int>(weights.size()),
                                 weights.data());
    program.setUniformTextureSampler("densityMap", 0);
    program.setUniformFloat("stepW", 1.f / static_cast<float>(width));
    program.setUniformFloat("stepH", 1.f / static_cast<float>(height));
}

// The two Gaussian passes over the bound target: input -> attachment 1 -> attachment 2.
void blurPasses(GlShaderProgram &program, const BlurPlan &plan, const BlurTextures &t) {
    program.activate();
    setKernel(program, plan, t.width, t.height);
    program.setUniformBool("horizontalPass", true);
    // Each pass writes every texel of its attachment (the quad covers the target and the
    // program never discards), so clearing it first would only cost a pass over the target.
    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    drawTexturedQuad(float(t.width), float(t.height), t.input);

    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    program.setUniformBool("horizontalPass", false);
    drawTexturedQuad(float(t.width), float(t.height), t.first);
    program.desactivate();
}

// The input averaged down by halvings, blurred there, drawn back up with linear filtering.
// Attachments 1 and 2 hold the steps; the result ends in attachment 2, as with blurPasses.
void reducedBlur(GlShaderProgram &program, const BlurPlan &plan, const BlurTextures &t,
                 float clearLevel) {
    const float w = float(t.width), h = float(t.height);
    const GLenum attachments[2] = {GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT};
    const GLuint textures[2] = {t.first, t.second};
    int halvings = 0;
    while ((1 << halvings) < plan.reduction)
        ++halvings;
    // Each halving writes the mean of four input texels (linear filtering at their shared
    // corner) into the other attachment, ending in the first. Reduced levels keep one texel
    // of margin before the data on each axis (offset 1), so the blur there gives the field
    // beside the view too and drawing back up never reads past it; texels beyond a region
    // read as the clear level.
    int at = halvings % 2 == 1 ? 0 : 1;
    GLuint source = t.input;
    int offset = 0; // of the data in the source level, in its texels
    int dataW = t.width, dataH = t.height;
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
    program.activate();
    setKernel(program, plan, t.width, t.height);
    const float tw = float(regionW) / w, th = float(regionH) / h;
    program.setUniformBool("horizontalPass", true);
    clearAttachment(attachments[1], clearLevel);
    drawRegion(float(regionW), float(regionH), textures[0], 0.f, 0.f, tw, th, false);
    program.setUniformBool("horizontalPass", false);
    clearAttachment(attachments[0], clearLevel);
    drawRegion(float(regionW), float(regionH), textures[1], 0.f, 0.f, tw, th, false);
    program.desactivate();
    // Back up to full resolution into the second: pixel x samples the reduced data at
    // (x + 0.5) / reduction texels, past the margin.
    glDrawBuffer(attachments[1]);
    const float k = float(plan.reduction);
    drawRegion(w, h, textures[0], 1.f / w, 1.f / h, (w / k + 1.f) / w, (h / k + 1.f) / h, true);
}

} // namespace

BlurPlan planBlur(int radius, float sigma) {
    static int uniformLimit = 0;
    if (uniformLimit == 0)
        uniformLimit = uniformRadiusLimit();
    const int exactLimit = std::min(uniformLimit, fullResolutionRadiusLimit);
    if (radius <= exactLimit)
        return {radius, sigma, 1};
    // Beyond 4 sigma the weights are below e^-8 of the centre's: the kernel may end there.
    const float fourSigma = std::ceil(4.f * sigma);
    const int reach = std::max(1, fourSigma < float(radius) ? int(fourSigma) : radius);
    if (reach <= exactLimit)
        return {reach, sigma, 1};
    const int passLimit = std::min(reducedPassRadius, exactLimit);
    int reduction = 1;
    while (reach > passLimit * reduction)
        reduction *= 2;
    return {std::max(1, (reach + reduction - 1) / reduction), sigma / float(reduction), reduction};
}

void blurField(GlShaderProgram &program, const BlurPlan &plan, const BlurTextures &textures,
               float clearLevel) {
    if (plan.reduction > 1)
        reducedBlur(program, plan, textures, clearLevel);
    else
        blurPasses(program, plan, textures);
}

} // namespace cvn
