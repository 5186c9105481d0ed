#include "SplatBlur.h"

#include "SplatGl.h"

#include <corvena/GlShaderProgram.h>
#include <corvena/OpenGlConfigManager.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace cvn {

namespace {

using cascade::levelMargin;
using cascade::levelTexels;
using cascade::sixTaps;

// One halving: level(X, Y) = sum f_a f_b source(2X - L/2 + 1 + a, 2Y - L/2 + 1 + b), the
// indices clamped to the source's region; stored from texel 0 of the bound target.
std::string halvingSource(int taps) {
    std::ostringstream s;
    s << "#version 120\n"
      << "uniform sampler2D source;\n"
      << "uniform float taps[" << taps << "];\n"
      << "uniform float texelW;\n"
      << "uniform float texelH;\n"
      << "uniform float destOffset;\n"   // texel of the destination's index 0
      << "uniform float sourceOffset;\n" // texel of the source's index 0
      << "uniform float loX;\n"
      << "uniform float hiX;\n"
      << "uniform float loY;\n"
      << "uniform float hiY;\n"
      << "void main(void) {\n"
      << "   vec2 first = 2.0 * (floor(gl_FragCoord.xy) - destOffset) - " << taps / 2 - 1 << ".0;\n"
      << "   vec4 sum = vec4(0.0);\n"
      << "   for (int b = 0; b < " << taps << "; ++b) {\n"
      << "      float y = clamp(first.y + float(b), loY, hiY) + sourceOffset + 0.5;\n"
      << "      vec4 row = vec4(0.0);\n"
      << "      for (int a = 0; a < " << taps << "; ++a) {\n"
      << "         float x = clamp(first.x + float(a), loX, hiX) + sourceOffset + 0.5;\n"
      << "         row += taps[a] * texture2D(source, vec2(x * texelW, y * texelH));\n"
      << "      }\n"
      << "      sum += taps[b] * row;\n"
      << "   }\n"
      << "   gl_FragColor = sum;\n"
      << "}\n";
    return s.str();
}

// The cubic B-spline back up along one axis: pixel p at u = (p + 0.5) / h - 0.5 of the
// reduced level, taps floor(u) - 1 .. floor(u) + 2 clamped to the level's kept region.
const std::string upsamplingSource = R"(#version 120
uniform sampler2D source;
uniform float texelW;
uniform float texelH;
uniform bool horizontal;
uniform float reduction;
uniform float sourceOffset;
uniform float lo;
uniform float hi;
void main(void) {
   vec2 at = floor(gl_FragCoord.xy);
   float p = horizontal ? at.x : at.y;
   float u = (p + 0.5) / reduction - 0.5;
   float x0 = floor(u);
   float t = u - x0;
   float w[4];
   w[0] = (1.0 - t) * (1.0 - t) * (1.0 - t) / 6.0;
   w[1] = (3.0 * t * t * t - 6.0 * t * t + 4.0) / 6.0;
   w[2] = (-3.0 * t * t * t + 3.0 * t * t + 3.0 * t + 1.0) / 6.0;
   w[3] = t * t * t / 6.0;
   vec4 sum = vec4(0.0);
   for (int a = 0; a < 4; ++a) {
      float i = clamp(x0 - 1.0 + float(a), lo, hi) + sourceOffset + 0.5;
      vec2 texel = horizontal ? vec2(i, at.y + 0.5) : vec2(at.x + 0.5, i);
      sum += w[a] * texture2D(source, texel * vec2(texelW, texelH));
   }
   gl_FragColor = sum;
}
)";

void drawRegion(float w, float h, GLuint texture, float s1, float t1) {
    drawTexturedRect({0.f, 0.f, 0.f, 0.f}, {w, h, s1, t1}, texture, false);
}

// Weights [centre - half, centre + half] of the kernel, zero beyond it.
std::vector<float> chunk(const std::vector<float> &weights, int centre, int half) {
    const int R = (int(weights.size()) - 1) / 2;
    std::vector<float> out(std::size_t(2 * half + 1), 0.f);
    for (int i = -half; i <= half; ++i) {
        const int at = centre + i;
        if (at >= -R && at <= R)
            out[std::size_t(i + half)] = weights[std::size_t(at + R)];
    }
    return out;
}

// The two exact passes over the bound target: input -> attachment 1 -> attachment 2. A kernel
// wider than the program is summed from passes of programRadius taps, each shifted by its
// place in the kernel (blended additively into the float target).
void exactPasses(GlShaderProgram &program, const BlurPlan &plan, const BlurTextures &t) {
    const float w = float(t.width), h = float(t.height);
    const float stepW = 1.f / w, stepH = 1.f / h;
    const int R = plan.kernelRadius(), C = plan.programRadius;
    program.activate();
    program.setUniformTextureSampler("densityMap", 0);
    program.setUniformFloat("stepW", stepW);
    program.setUniformFloat("stepH", stepH);
    const GLenum targets[2] = {GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT};
    const GLuint sources[2] = {t.input, t.first};
    for (int pass = 0; pass < 2; ++pass) {
        const bool horizontal = pass == 0;
        program.setUniformBool("horizontalPass", horizontal);
        glDrawBuffer(targets[pass]);
        if (R == C) {
            // Each pass writes every texel (the quad covers the target and the program never
            // discards), so clearing it first would only cost a pass over the target.
            program.setUniformFloatArray("gaussianKernel", int(plan.weights.size()),
                                         plan.weights.data());
            drawTexturedQuad(w, h, sources[pass]);
            continue;
        }
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        for (int centre = -R + C; centre - C <= R; centre += 2 * C + 1) {
            const std::vector<float> part = chunk(plan.weights, centre, C);
            program.setUniformFloatArray("gaussianKernel", int(part.size()), part.data());
            const float ds = horizontal ? float(centre) * stepW : 0.f;
            const float dt = horizontal ? 0.f : float(centre) * stepH;
            drawTexturedRect({0.f, 0.f, ds, dt}, {w, h, 1.f + ds, 1.f + dt}, sources[pass], false);
        }
        glDisable(GL_BLEND);
    }
    program.desactivate();
}

GlShaderProgram &made(std::unique_ptr<GlShaderProgram> &slot, const std::string &fragment) {
    if (!slot) {
        slot = std::make_unique<GlShaderProgram>("");
        slot->addShaderFromSourceCode(GlShaderProgram::Fragment, fragment);
    }
    return *slot;
}

void setTexelSize(GlShaderProgram &program, int w, int h) {
    program.setUniformFloat("texelW", 1.f / float(w));
    program.setUniformFloat("texelH", 1.f / float(h));
}

// The cascade over the bound target. Levels 1..k alternate between first and second so
// that level k, the reduced blur's result and the picture end in second; every level is
// kept from texel 0 of its texture, index X at texel X + its margin.
void cascadePasses(GlShaderProgram &blur, CascadePrograms &programs, const BlurPlan &plan,
                   const BlurTextures &t) {
    const int k = plan.halvings, K = plan.kernelRadius(), h = 1 << k;
    const GLenum attachment[2] = {GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT};
    const GLuint texture[2] = {t.first, t.second};
    auto slot = [&](int level) { return (k - level) % 2 == 0 ? 1 : 0; }; // level k in second
    // The last level keeps margin enough for the reduced kernel's reads.
    const int lastMargin = K + levelMargin;
    auto margin = [&](int level) { return level == 0 ? 0 : level == k ? lastMargin : levelMargin; };
    GLuint source = t.input;
    for (int l = 1; l <= k; ++l) {
        const bool six = sixTaps(l, k);
        GlShaderProgram &program = six ? made(programs.halving6, halvingSource(6))
                                       : made(programs.halving4, halvingSource(4));
        const int nx = levelTexels(t.width, l), ny = levelTexels(t.height, l);
        const int sx = levelTexels(t.width, l - 1), sy = levelTexels(t.height, l - 1);
        const int m = margin(l), sm = margin(l - 1);
        float taps[6];
        for (int a = 0; a < (six ? 6 : 4); ++a)
            taps[a] = float(six ? cascade::binomial6[std::size_t(a)]
                                : cascade::binomial4[std::size_t(a)]);
        program.activate();
        program.setUniformTextureSampler("source", 0);
        program.setUniformFloatArray("taps", six ? 6 : 4, taps);
        setTexelSize(program, t.width, t.height);
        program.setUniformFloat("destOffset", float(m));
        program.setUniformFloat("sourceOffset", float(sm));
        program.setUniformFloat("loX", float(-sm));
        program.setUniformFloat("hiX", float(sx + sm - 1));
        program.setUniformFloat("loY", float(-sm));
        program.setUniformFloat("hiY", float(sy + sm - 1));
        glDrawBuffer(attachment[slot(l)]);
        drawRegion(float(nx + 2 * m), float(ny + 2 * m), source, 0.f, 0.f);
        program.desactivate();
        source = texture[slot(l)];
    }

    // The reduced Gaussian over level k's whole region, out to first and back. Outputs within
    // levelMargin of the data read inside the region; the others are never read.
    const int nx = levelTexels(t.width, k), ny = levelTexels(t.height, k);
    const float regionW = float(nx + 2 * lastMargin), regionH = float(ny + 2 * lastMargin);
    const float sExtent = regionW / float(t.width), tExtent = regionH / float(t.height);
    blur.activate();
    blur.setUniformFloatArray("gaussianKernel", int(plan.weights.size()), plan.weights.data());
    blur.setUniformTextureSampler("densityMap", 0);
    blur.setUniformFloat("stepW", 1.f / float(t.width));
    blur.setUniformFloat("stepH", 1.f / float(t.height));
    blur.setUniformBool("horizontalPass", true);
    glDrawBuffer(attachment[0]);
    drawRegion(regionW, regionH, texture[1], sExtent, tExtent);
    blur.setUniformBool("horizontalPass", false);
    glDrawBuffer(attachment[1]);
    drawRegion(regionW, regionH, texture[0], sExtent, tExtent);
    blur.desactivate();

    // Back up: the level's rows to the view's width into first, then the view into second.
    GlShaderProgram &up = made(programs.upsampling, upsamplingSource);
    up.activate();
    up.setUniformTextureSampler("source", 0);
    setTexelSize(up, t.width, t.height);
    up.setUniformFloat("reduction", float(h));
    up.setUniformFloat("sourceOffset", float(lastMargin));
    up.setUniformBool("horizontal", true);
    up.setUniformFloat("lo", float(-levelMargin));
    up.setUniformFloat("hi", float(nx + levelMargin - 1));
    glDrawBuffer(attachment[0]);
    drawRegion(float(t.width), regionH, texture[1], 0.f, 0.f);
    up.setUniformBool("horizontal", false);
    up.setUniformFloat("hi", float(ny + levelMargin - 1));
    glDrawBuffer(attachment[1]);
    drawRegion(float(t.width), float(t.height), texture[0], 0.f, 0.f);
    up.desactivate();
}

} // namespace

int blurUniformRadiusLimit() {
    // Each float of a uniform array may take a whole vec4 slot; keep room for the others.
    const int components = OpenGlConfigManager::getInst().maxFragmentUniformComponents();
    const int vec4Slots = components / 4 - 16;
    return std::max(1, (vec4Slots - 1) / 2);
}

BlurPlan planBlur(int radius, float sigma, int width, int height) {
    return planBlur(radius, sigma, width, height, blurUniformRadiusLimit());
}

void blurField(GlShaderProgram &blur, CascadePrograms &cascade, const BlurPlan &plan,
               const BlurTextures &textures) {
    if (plan.cascade)
        cascadePasses(blur, cascade, plan, textures);
    else
        exactPasses(blur, plan, textures);
}

} // namespace cvn
