// The diffuse map (the field through the colour scale, or the graph's blurred colours) and
// the colour-mapped output.
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RenderTargets.h"
#include "SplatGl.h"

#include <corvena/Camera.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/GlTools.h>

namespace cvn {

// Draws the field through a colour lookup into whatever target is bound, so the caller binds the
// target and sets the camera first. The field is read from texture unit 0 and the lookup from unit
// 1. With setMappingType false, logMapping keeps the value the program last received.
void GraphSplattingInteractorComponent::mapField(GLuint field, const Extremes &extremes,
                                                 GLuint lookupTexture, bool setMappingType) {
    // The equalised path needs its table as a texture; until that exists the common program below
    // does the drawing.
    if (mapping() == splatscale::Mapping::Equalised && equalisationTexture) {
        mapFieldEqualised(field, extremes, lookupTexture);
        return;
    }
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, lookupTexture);
    glActiveTexture(GL_TEXTURE0);
    colorMappingProgram->activate();
    colorMappingProgram->setUniformTextureSampler("colorScale", 1);
    colorMappingProgram->setUniformTextureSampler("densityMap", 0);
    colorMappingProgram->setUniformFloat("min", extremes.min);
    colorMappingProgram->setUniformFloat("max", extremes.max);
    if (setMappingType)
        colorMappingProgram->setUniformBool("logMapping", panel->getMappingType() == 0);
    drawTexturedQuad(width(), height(), field);
    colorMappingProgram->desactivate();
    // Unit 1 is cleared and unit 0 made active again, so that later fixed-function drawing does
    // not pick up the lookup texture.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, 0);
    glDisable(GL_TEXTURE_1D);
    glActiveTexture(GL_TEXTURE0);
}

void GraphSplattingInteractorComponent::generateDiffuseMap(GLuint field, const Extremes &extremes) {
    RenderTargets &t = *targets;
    t.color->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    screenCamera->initGl();
    glClearColor(1.f, 1.f, 1.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    mapField(field, extremes, colorScaleTexture.get(), true);
    t.color->release();

    // Without graph colours the map just drawn is the only one needed.
    if (!graphColorCondition())
        return;

    t.graphColor->bind();
    screenCamera->initGl();
    // In mean mode the edge pass has left colour sums and a count in colorSum, which are resolved
    // into graphColor here before the blur. Otherwise graphColor already holds the drawn edge
    // colours and must not be cleared.
    if (panel->useMeanGraphColorsForDiffuseMap()) {
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The sums carry their own count; the density of the thin edges plays no part.
        colorSplattingProgram->activate();
        colorSplattingProgram->setUniformTextureSampler("colorSumTexture", 0);
        drawTexturedQuad(width(), height(), t.colorSum.get());
        colorSplattingProgram->desactivate();
    }

    // The blur never discards, so the white clear of both passes is overwritten everywhere.
    blur(t.graphColorTexture(), t.colorBlur.get(), t.blurredColor.get(), 1.f);
    t.graphColor->release();
}

// Blends the finished map over the bound target by its alpha. Blending and the stencil test are
// switched on here and not switched off again, so code that follows must set its own state.
void GraphSplattingInteractorComponent::renderSplatFieldWithColorMapping(GLuint diffuse) {
    screenCamera->initGl();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    setMaterial(Color(255, 255, 255, 255));
    drawTexturedQuad(width(), height(), diffuse);
}

} // namespace cvn
