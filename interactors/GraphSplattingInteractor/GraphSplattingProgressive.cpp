// Quick frames of big graphs: previews of the last complete maps moved with the camera, and
// the mark of a picture drawn in pieces over frames.
#include "FrameKey.h"
#include "GraphSplattingInteractor.h"
#include "RendererState.h"
#include "SplatGl.h"

#include <corvena/Camera.h>
#include <corvena/GlTools.h>

#include <algorithm>
#include <array>

namespace cvn {

OutputMaps GraphSplattingInteractorComponent::previewMaps(const FrameKey &was, const FrameKey &now,
                                                          bool relief) {
    RenderTargets &t = *gpu->targets;
    const OutputMaps complete = made->maps;
    const float w = float(width()), h = float(height());
    // Pixel p of the last field shows world (p - size / 2) * perPixel + centre; where that
    // world point falls now is where the texel goes.
    const float wasPerPixel = was.worldPerPixel(), nowPerPixel = now.worldPerPixel();
    if (!(wasPerPixel > 0.f) || !(nowPerPixel > 0.f))
        return complete;
    auto moved = [&](float px, float py) {
        const float wx = (px - w / 2.f) * wasPerPixel + was.camera.center[0];
        const float wy = (py - h / 2.f) * wasPerPixel + was.camera.center[1];
        return std::array<float, 2>{(wx - now.camera.center[0]) / nowPerPixel + w / 2.f,
                                    (wy - now.camera.center[1]) / nowPerPixel + h / 2.f};
    };
    const auto lo = moved(0.f, 0.f), hi = moved(w, h);
    // A pure move keeps texels whole; a zoom resamples them.
    const bool scaled = wasPerPixel != nowPerPixel;
    // As after the density pass; the frame's state is put back when it ends.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    // Into attachment of the bound target, cleared to clear, the texture moved.
    auto move = [&](GLenum attachment, GLuint texture, const std::array<float, 4> &clear) {
        glDrawBuffer(attachment);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        drawTexturedRect({lo[0], lo[1], 0.f, 0.f}, {hi[0], hi[1], 1.f, 1.f}, texture, scaled);
    };

    // The field, for the contours; then the complete picture's maps, moved rather than made
    // again from the moved field (the relief's normal map is the costliest pass of a frame).
    // Previews never come with the graph's colours, whose target holds the moved maps.
    Camera &screen = *bound->screenCamera;
    t.density->bind();
    screen.initGl();
    setMaterial(Color(255, 255, 255, 255));
    sendFieldOnCpu(gpu->cpu, made->field);
    move(GL_COLOR_ATTACHMENT1_EXT, made->field, {0.f, 0.f, 0.f, 0.f});
    t.density->release();
    t.graphColor->bind();
    screen.initGl();
    setMaterial(Color(255, 255, 255, 255));
    move(GL_COLOR_ATTACHMENT1_EXT, complete.diffuse, {1.f, 1.f, 1.f, 0.f});
    if (relief)
        move(GL_COLOR_ATTACHMENT2_EXT, complete.normal, {0.f, 0.f, 0.f, 0.f});
    t.graphColor->release();
    return {t.colorBlur.get(), t.blurredColor.get()};
}

void GraphSplattingInteractorComponent::drawRefinementMark(float done, float lookScale) {
    const ScopedGlAttribs saved(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    bound->screenCamera->initGl();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float w = float(width()), h = float(height());
    const float thick = std::max(2.f, 3.f * lookScale);
    glColor4f(0.15f, 0.15f, 0.2f, 0.8f);
    glBegin(GL_QUADS);
    glVertex2f(0.f, h - thick);
    glVertex2f(w * done, h - thick);
    glVertex2f(w * done, h);
    glVertex2f(0.f, h);
    glEnd();
}

} // namespace cvn
