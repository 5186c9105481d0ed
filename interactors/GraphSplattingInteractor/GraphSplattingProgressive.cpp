// Quick frames of big graphs: previews of the last complete field while the camera moves,
// and pictures drawn in pieces over frames.
#include "FrameKey.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RenderTargets.h"
#include "SplatGl.h"

#include <corvena/Camera.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/GlTools.h>

#include <QTimer>

#include <cmath>

namespace cvn {

namespace {

// Where full frames are fast enough, every frame stays one.
constexpr unsigned slowGraphElements = 100000;
constexpr double slowFrameMs = 50.0;
// Before frames are measured: llvmpipe's density pass costs about this per edge, and the
// full-view passes about this at 1080p, colour-mapped or lit.
constexpr double estimatedMsPerEdge = 2e-4;
constexpr double estimatedColourMappedMs = 40.0, estimatedReliefMs = 150.0;

} // namespace

void GraphSplattingInteractorComponent::setSettleTime(int milliseconds) {
    settleMs = std::max(milliseconds, 0);
}

void GraphSplattingInteractorComponent::applyQuickFrameSettings() {
    if (!extras)
        return;
    setPreview(extras->previewMode());
    setRefinement(extras->refinementMode());
    setSettleTime(extras->settleTime());
    setFrameBudget(extras->frameBudget());
}

bool GraphSplattingInteractorComponent::previewOn() const {
    if (previewMode == Progressive::Off || !glWidget || !glWidget->progressiveFrames())
        return false;
    if (previewMode == Progressive::On)
        return true;
    const unsigned elements = !graph                   ? 0
                              : panel->edgeSplatting() ? graph->numberOfEdges()
                                                       : graph->numberOfNodes();
    return elements >= slowGraphElements || measured.full.ms >= slowFrameMs;
}

GraphSplattingInteractorComponent::FrameCost GraphSplattingInteractorComponent::frameCost() const {
    const auto viewport = glWidget->getScene()->getViewport();
    const double share = double(viewport[2]) * double(viewport[3]) / (1920.0 * 1080.0);
    FrameCost cost{(panel->bumpmapSplatting() ? estimatedReliefMs : estimatedColourMappedMs) *
                       share,
                   estimatedMsPerEdge};
    const MeasuredFrames::Frame &full = measured.full, &piece = measured.piece;
    if (!(full.ms > 0) || full.edges == 0)
        return cost;
    if (piece.ms > 0 && piece.edges < full.edges && full.ms > piece.ms) {
        // Two frames of different sizes: a line through them.
        cost.perEdgeMs = (full.ms - piece.ms) / double(full.edges - piece.edges);
        cost.fixedMs = std::max(0.0, piece.ms - cost.perEdgeMs * double(piece.edges));
    } else {
        cost.fixedMs = std::min(cost.fixedMs, full.ms / 2);
        cost.perEdgeMs = (full.ms - cost.fixedMs) / double(full.edges);
    }
    cost.perEdgeMs = std::max(cost.perEdgeMs, 1e-7);
    return cost;
}

bool GraphSplattingInteractorComponent::refinementOn() const {
    // Only the count from the edges' buffers can be drawn in pieces.
    if (refinementMode == Progressive::Off || !glWidget || !glWidget->progressiveFrames() ||
        !graph || !panel->edgeSplatting() || panel->edgeSplattingRestriction() ||
        graphColorCondition())
        return false;
    if (refinementMode == Progressive::On)
        return true;
    const FrameCost cost = frameCost();
    const double full = measured.full.ms > 0
                            ? measured.full.ms
                            : cost.fixedMs + graph->numberOfEdges() * cost.perEdgeMs;
    // Each piece pays the full-view passes again: only worth it where they leave at least
    // half of the budget to the edges.
    return full > double(budgetMs) && cost.fixedMs < double(budgetMs) / 2;
}

bool GraphSplattingInteractorComponent::previewApplies(const FrameKey &key) const {
    // The relief's graph colours are not moved with the field: those frames stay full.
    return lastFrame && !settleDue && lastFrame->sameDrawing(key) && !lastFrame->sameCamera(key) &&
           !graphColorCondition() && lastField != 0 && previewOn();
}

GraphSplattingInteractorComponent::OutputMaps
GraphSplattingInteractorComponent::previewMaps(const FrameKey &key) {
    RenderTargets &t = *targets;
    const OutputMaps complete{t.diffuseMapTexture(), t.normalMap.get()};
    const FrameKey &was = *lastFrame;
    const float w = float(width()), h = float(height());
    // Pixel p of the last field shows world (p - size / 2) * perPixel + centre; where that
    // world point falls now is where the texel goes.
    const float wasPerPixel = was.worldPerPixel(), nowPerPixel = key.worldPerPixel();
    if (!(wasPerPixel > 0.f) || !(nowPerPixel > 0.f))
        return complete;
    auto moved = [&](float px, float py) {
        const float wx = (px - w / 2.f) * wasPerPixel + was.center[0];
        const float wy = (py - h / 2.f) * wasPerPixel + was.center[1];
        return std::array<float, 2>{(wx - key.center[0]) / nowPerPixel + w / 2.f,
                                    (wy - key.center[1]) / nowPerPixel + h / 2.f};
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
    t.density->bind();
    screenCamera->initGl();
    setMaterial(Color(255, 255, 255, 255));
    move(GL_COLOR_ATTACHMENT1_EXT, lastField, {0.f, 0.f, 0.f, 0.f});
    t.density->release();
    t.graphColor->bind();
    screenCamera->initGl();
    setMaterial(Color(255, 255, 255, 255));
    move(GL_COLOR_ATTACHMENT1_EXT, complete.diffuse, {1.f, 1.f, 1.f, 0.f});
    if (panel->bumpmapSplatting())
        move(GL_COLOR_ATTACHMENT2_EXT, complete.normal, {0.f, 0.f, 0.f, 0.f});
    t.graphColor->release();
    return {t.colorBlur.get(), t.blurredColor.get()};
}

void GraphSplattingInteractorComponent::drawRefinementMark() {
    if (refinement.total == 0)
        return;
    const ScopedGlAttribs saved(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    screenCamera->initGl();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float w = float(width()), h = float(height());
    const float done = float(refinement.next) / float(refinement.total);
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
