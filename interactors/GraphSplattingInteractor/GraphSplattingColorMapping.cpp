// The diffuse map (the field through the colour scale, or the graph's blurred colours) and
// the colour-mapped output.
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "RendererState.h"
#include "SplatBlur.h"
#include "SplatGl.h"

#include <corvena/Camera.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/GlTools.h>

namespace cvn {

// Draws the field as one quad into whichever framebuffer the caller has bound, with colours looked
// up in lookupTexture. The target, its clearing and the projection must be ready before the call.
void GraphSplattingInteractorComponent::mapField(GLuint field, const Extremes &extremes,
                                                 GLuint lookupTexture, const MapSettings &settings,
                                                 bool setMappingType) {
    // Without an equalisation table, Equalised falls through to the plain min/max mapping below.
    if (settings.mapping == splatscale::Mapping::Equalised && aids->equalisationTexture) {
        mapFieldEqualised(field, extremes, lookupTexture);
        return;
    }
    GlShaderProgram &program = *gpu->programs.colorMapping;
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, lookupTexture);
    glActiveTexture(GL_TEXTURE0);
    program.activate();
    program.setUniformTextureSampler("colorScale", 1);
    program.setUniformTextureSampler("densityMap", 0);
    program.setUniformFloat("min", extremes.min);
    program.setUniformFloat("max", extremes.max);
    // A uniform keeps its value in the program between draws, so passing false maps with whatever
    // logMapping was set last.
    if (setMappingType)
        program.setUniformBool("logMapping", settings.logMapping);
    drawTexturedQuad(width(), height(), field);
    program.desactivate();
    // Left enabled, the 1D texture on unit 1 would also colour later fixed-function quads; unit 0
    // is made active again for the code that follows.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, 0);
    glDisable(GL_TEXTURE_1D);
    glActiveTexture(GL_TEXTURE0);
}

// Returns the texture the later stages should read: the mapped field, or the blurred edge colours
// when graphColorCondition() holds. The mapped field is drawn in both cases.
GLuint GraphSplattingInteractorComponent::generateDiffuseMap(GLuint field, const Extremes &extremes,
                                                             const MapSettings &settings) {
    RenderTargets &t = *gpu->targets;
    Camera &screen = *bound->screenCamera;
    t.color->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    screen.initGl();
    glClearColor(1.f, 1.f, 1.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    mapField(field, extremes, gpu->colorScaleTexture.get(), settings, true);
    t.color->release();

    if (!settings.graphColorCondition())
        return t.diffuseMapTexture();

    t.graphColor->bind();
    screen.initGl();
    // Only the mean mode clears and fills graphColor here. Otherwise it already holds the
    // depth-tested edge colours from the density stage, which a clear would erase. Two opaque
    // fragments on a pixel give an alpha sum of 2, the divisor for their summed colours.
    if (settings.meanGraphColors) {
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The sums carry their own count; the density of the thin edges plays no part.
        GlShaderProgram &program = *gpu->programs.colorSplatting;
        program.activate();
        program.setUniformTextureSampler("colorSumTexture", 0);
        drawTexturedQuad(width(), height(), t.colorSum.get());
        program.desactivate();
    }

    // The blur writes every texel of its output.
    blurField(*gpu->programs.blur, gpu->programs.cascade, blurPlan(settings),
              {t.graphColorTexture(), t.colorBlur.get(), t.blurredColor.get(), width(), height()});
    t.graphColor->release();
    return t.blurredColor.get();
}

// Blends the map over the bound framebuffer: alpha 0 keeps what is there, 0.25 takes a quarter
// from the map. Blending and the stencil test stay enabled afterwards, and the stencil function is
// the one already set.
void GraphSplattingInteractorComponent::renderSplatFieldWithColorMapping(GLuint diffuse) {
    bound->screenCamera->initGl();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    setMaterial(Color(255, 255, 255, 255));
    drawTexturedQuad(width(), height(), diffuse);
}

} // namespace cvn
