// The splat renderer's life with a view and its frame: a chain of GPU passes over the render
// target set, one stage per function in the files named after them.
#include "FrameKey.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RenderTargets.h"
#include "SplatGl.h"
#include "StageClock.h"

#include <corvena/Camera.h>
#include <corvena/ColorScale.h>
#include <corvena/GlEdgeBuffers.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/GlVertexArrayManager.h>
#include <corvena/GlVertexArrayVisitor.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/Property.h>

#include <QMetaObject>
#include <QSpinBox>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <utility>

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

// Makes current a context in which the renderer's names can be deleted: the view's, or
// another of the group once the view's widget is gone. False when no context is left.
bool makeGroupContextCurrent(GlMainWidget *widget) {
    if (widget) {
        widget->makeCurrent();
        return true;
    }
    if (QGLWidget *first = GlMainWidget::getFirstQGLWidget()) {
        first->makeCurrent();
        return true;
    }
    return false;
}

} // namespace

GraphSplattingInteractorComponent::GraphSplattingInteractorComponent(
    GraphSplattingInteractorConfigWidget *configPanel, SplattingExtrasWidget *extrasWidget)
    : panel(configPanel), extras(extrasWidget), settleTimer(new QTimer(this)) {
    settleTimer->setSingleShot(true);
    connect(settleTimer, &QTimer::timeout, this, [this] {
        settleDue = true;
        if (glWidget)
            glWidget->scheduleRedraw(false);
    });
}

GraphSplattingInteractorComponent::GraphSplattingInteractorComponent(
    const GraphSplattingInteractorComponent &other)
    : GraphSplattingInteractorComponent(other.panel, other.extras) {}

GraphSplattingInteractorComponent::~GraphSplattingInteractorComponent() {
    // GL names belong to the view's context group: make one current before deleting them.
    if (!makeGroupContextCurrent(glWidget))
        colorScaleTexture.release(); // the last context took the name with it
    colorMappingProgram.reset();
    blurProgram.reset();
    normalMap3x3Program.reset();
    normalMap5x5Program.reset();
    normalMap9x9Program.reset();
    bumpmappingProgram.reset();
    reductionProgram.reset();
    colorSplattingProgram.reset();
    equalisedMappingProgram.reset();
    contourProgram.reset();
    normalSumsProgram.reset();
    normalFromSumsProgram.reset();
    targets.reset();
    colorScaleTexture.reset();
    releaseViewObjects(false);
    releaseAntiAliasing();
}

void GraphSplattingInteractorComponent::releaseViewObjects(bool disconnectPanel) {
    if (!makeGroupContextCurrent(glWidget)) {
        grayRampTexture.release(); // the last context took the name with it
        equalisationTexture.release();
    }
    grayRampTexture.reset();
    equalisationTexture.reset();
    equalisation.clear();
    equalisationValid = false;
    scale = splatscale::Scale{};
    if (!makeGroupContextCurrent(glWidget)) {
        // Their context went with the last widget.
        if (edgeBuffers)
            edgeBuffers->abandonGlNames();
        if (nodeBuffers)
            nodeBuffers->abandonGlNames();
    }
    edgeBuffers.reset();
    nodeBuffers.reset();
    inputData.reset();
    uniformColor.reset();
    screenCamera.reset();
    layerCamera = nullptr;
    graph = nullptr;
    if (disconnectPanel && panel)
        disconnect(panel, &GraphSplattingInteractorConfigWidget::configModified, this,
                   &GraphSplattingInteractorComponent::configurationModified);
    if (disconnectPanel && extras)
        disconnect(extras, &SplattingExtrasWidget::extrasModified, this,
                   &GraphSplattingInteractorComponent::configurationModified);
}

int GraphSplattingInteractorComponent::maximumRadius() {
    // A radius beyond the largest picture side adds nothing.
    const int side = OpenGlConfigManager::getInst().maxTextureSize();
    return std::max(side > 0 ? side : 16384, 1);
}

int GraphSplattingInteractorComponent::splattingRadius() const {
    const int limit = maximumRadius();
    const int wanted = panel->getSplattingRadius();
    if (wanted <= limit)
        return std::max(wanted, 1);
    const QString reason = QString("A radius beyond the largest picture side this GPU draws "
                                   "(%1 pixels) changes nothing; the largest used is %1.")
                               .arg(limit);
    if (!warnedRadiusClamp) {
        qWarning("Graph Splatting: radius %d asked; %s", wanted, qPrintable(reason));
        warnedRadiusClamp = true;
    }
    // The box shows the radius in use, and why; queued, as the change asks for a new setup.
    QPointer<QSpinBox> box = panel->diffuseRadiusSP;
    QMetaObject::invokeMethod(
        box,
        [box, limit, reason] {
            if (!box)
                return;
            box->setValue(limit);
            box->setToolTip(reason);
        },
        Qt::QueuedConnection);
    return limit;
}

int GraphSplattingInteractorComponent::blurRadius() const {
    const int radius = splattingRadius();
    if (lookScale == 1.f)
        return radius;
    return std::clamp(static_cast<int>(std::lround(radius * lookScale)), 1, maximumRadius());
}

GraphSplattingInteractorComponent::BlurPlan GraphSplattingInteractorComponent::blurPlan() const {
    static int uniformLimit = 0;
    if (uniformLimit == 0)
        uniformLimit = uniformRadiusLimit();
    const int exactLimit = std::min(uniformLimit, fullResolutionRadiusLimit);
    const int radius = blurRadius();
    const float sigma = blurSigma();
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

float GraphSplattingInteractorComponent::blurSigma() const {
    return panel->getSplattingSigma() * lookScale;
}

void GraphSplattingInteractorComponent::releaseAntiAliasing() {
    if (heldAntiAliasing < 0)
        return;
    OpenGlConfigManager::getInst().setAntiAliasing(heldAntiAliasing != 0);
    heldAntiAliasing = -1;
}

void GraphSplattingInteractorComponent::clear() {
    releaseAntiAliasing();
}

bool GraphSplattingInteractorComponent::graphColorCondition() const {
    return panel->edgeSplatting() && panel->bumpmapSplatting() &&
           (panel->useGraphColorsForDiffuseMap() || panel->useMeanGraphColorsForDiffuseMap());
}

int GraphSplattingInteractorComponent::width() const {
    return targets->width();
}
int GraphSplattingInteractorComponent::height() const {
    return targets->height();
}

void GraphSplattingInteractorComponent::viewChanged(View *v) {
    // A new view (or none): what the previous one needed goes first, also when its widget is
    // already gone.
    if (glWidget)
        if (QObject *previous = glWidget->getView())
            disconnect(previous, nullptr, this, nullptr);
    makeGroupContextCurrent(glWidget);
    targets.reset();
    lastFrame.reset();
    refinement = Refinement{};
    measured = MeasuredFrames{};
    releaseViewObjects(true);
    releaseAntiAliasing();
    glWidget = nullptr;
    canDraw = false;
    if (startupTimer != 0)
        killTimer(std::exchange(startupTimer, 0));

    auto *mainView = dynamic_cast<GlMainView *>(v);
    if (!mainView || !mainView->getGlMainWidget())
        return;

    glWidget = mainView->getGlMainWidget();
    GlScene *scene = glWidget->getScene();
    if (QGLWidget *first = GlMainWidget::getFirstQGLWidget())
        first->makeCurrent();
    else
        glWidget->makeCurrent();

    layerCamera = scene->getLayer("Main")->getCamera();
    screenCamera = std::make_unique<Camera>(scene, false);

    ColorScale grayRamp(true);
    grayRamp.setColorScale({Color(0, 0, 0, 255), Color(255, 255, 255, 255)}, true);
    uploadRampTexture(grayRampTexture, grayRamp);

    bindGraph();
    // A graph set on the view later would leave the input data on a deleted graph.
    // The view's own frame on a new graph may have bound it already; binding again would
    // only make the edge buffers of a big graph twice.
    connect(mainView, &View::graphSet, this, [this](Graph *) {
        if (!boundToSceneGraph())
            bindGraph();
    });

    connect(panel, &GraphSplattingInteractorConfigWidget::configModified, this,
            &GraphSplattingInteractorComponent::configurationModified);
    // The times of complete frames and of pieces decide whether quick frames are worth it,
    // and how large a piece is.
    connect(glWidget, &GlMainWidget::frameDrawn, this, [this](double ms) {
        if (lastFrameFull)
            measured.full = {ms, graph ? graph->numberOfEdges() : 0};
        else if (lastFramePiece)
            measured.piece = {ms, densityRange.end - densityRange.first};
        lastFrameFull = lastFramePiece = false;
    });
    if (extras)
        connect(extras, &SplattingExtrasWidget::extrasModified, this,
                &GraphSplattingInteractorComponent::configurationModified);
    // A host may have restored the extras before the view came.
    applyQuickFrameSettings();
}

bool GraphSplattingInteractorComponent::boundToSceneGraph() const {
    if (!glWidget)
        return false;
    const GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite();
    const Graph *current = composite ? composite->getGraph() : nullptr;
    return composite == boundComposite && current == graph &&
           (current ? current->identity() : 0) == boundGraphIdentity;
}

void GraphSplattingInteractorComponent::bindGraph() {
    if (!glWidget)
        return;
    GlScene *scene = glWidget->getScene();
    GlGraphComposite *composite = scene->getGlGraphComposite();
    inputData.reset();
    uniformColor.reset();
    lastFrame.reset();
    refinement = Refinement{};
    ++bindings;
    boundComposite = composite;
    graph = composite ? composite->getGraph() : nullptr;
    boundGraphIdentity = graph ? graph->identity() : 0;
    if (!graph)
        return;
    inputData = std::make_unique<GlGraphInputData>(
        graph, composite->getRenderingParametersPointer(), nullptr);
    uniformColor = std::make_unique<ColorProperty>(graph, "");
    uniformColor->setAllEdgeValue(Color(255, 255, 0, 0));
    uniformColor->setAllNodeValue(Color(255, 255, 0, 0));
    inputData->setProperty(GlGraphInputData::VIEW_BORDERCOLOR, uniformColor.get());
    inputData->setProperty(GlGraphInputData::VIEW_COLOR, uniformColor.get());
    // Nothing draws the private input data's vertex arrays (the density comes from edge and
    // node buffers), so they keep nothing: filled, they took ~190 bytes an edge.
    inputData->getGlVertexArrayManager()->activate(false);
    GlVertexArrayVisitor vertexArrays(inputData.get());
    composite->acceptVisitor(&vertexArrays);
    // Offered as soon as the graph is known, before the first frame.
    weightChoices.clear();
    updateWeightChoices();
}

bool GraphSplattingInteractorComponent::compute(GlMainWidget *) {
    // The wait after a new view: one timer however many frames come meanwhile.
    if (!canDraw && startupTimer == 0)
        startupTimer = startTimer(500);
    return false;
}

void GraphSplattingInteractorComponent::timerEvent(QTimerEvent *event) {
    killTimer(event->timerId());
    if (event->timerId() == startupTimer)
        startupTimer = 0;
    if (canDraw)
        return;
    canDraw = true;
    if (View *v = view()) {
        v->draw(nullptr);
        auto *mainView = dynamic_cast<GlMainView *>(v);
        if (mainView && mainView->getGlMainWidget()) {
            GlGraphComposite *composite =
                mainView->getGlMainWidget()->getScene()->getGlGraphComposite();
            if (composite)
                composite->getInputData()->getGlVertexArrayManager()->activate(true);
        }
    }
}

void GraphSplattingInteractorComponent::configurationModified() {
    // A host restores controls silently and then announces the panel only: the extras'
    // choices are read on either signal.
    applyQuickFrameSettings();
    needsSetup = true;
    if (!glWidget)
        return;
    // Queued, so that a burst of changes (a spin box held down) gives one frame.
    glWidget->scheduleRedraw(panel->keepOriginalGraphImageInBackground());
}

GraphSplattingInteractorComponent::Extremes &GraphSplattingInteractorComponent::chooseExtremes() {
    frameExtremes = Extremes{};
    extremesInUse = panel->adjustSplattingToZoom() ? &frameExtremes : &persistentExtremes;
    return *extremesInUse;
}

void GraphSplattingInteractorComponent::clearView(GlMainWidget *widget) {
    if (panel->keepOriginalGraphImageInBackground())
        return;
    const Color bg = widget->getScene()->getBackgroundColor();
    glClearColor(bg.getR() / 255.f, bg.getG() / 255.f, bg.getB() / 255.f, 0.f);
    glClearStencil(0xFFFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool GraphSplattingInteractorComponent::draw(GlMainWidget *widget) {
    return draw(widget, nullptr);
}

bool GraphSplattingInteractorComponent::draw(GlMainWidget *widget, StageClock *clock) {
    // Views may replace their scene's graph without telling interactors (the scatter plot
    // rebuilds its drawn graph and draws at once): never read through a stale input data.
    if (glWidget && widget == glWidget) {
        if (!boundToSceneGraph())
            bindGraph();
    }
    if (!canDraw || !glWidget || !widget || !inputData) {
        releaseAntiAliasing();
        return false;
    }
    // The scene's viewport is in device pixels, as are the cameras; a zero-sized view has
    // nothing to show and no targets can be made for it.
    const auto viewport = widget->getScene()->getViewport();
    if (viewport[2] <= 0 || viewport[3] <= 0) {
        releaseAntiAliasing();
        return false;
    }

    if (panel->edgeSplatting() && graph && graph->numberOfEdges() == 0 &&
        graph->numberOfNodes() > 0 && warnedNoEdgesBinding != bindings) {
        // Not an error, but an empty picture of a graph that shows in the node-link view.
        qWarning("Graph Splatting: the graph has no edges, so edge splatting shows nothing; "
                 "node splatting counts its %u nodes",
                 graph->numberOfNodes());
        warnedNoEdgesBinding = bindings;
    }

    const FrameStateGuard frameState;
    // Stages bind targets of their own; the output goes where the frame was asked to go.
    GLint output = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &output);
    disableColorClamping();
    lookScale = static_cast<float>(widget->lookScale());
    createShaders();
    updateWeightChoices();
    const bool settingsChanged = needsSetup;
    if (settingsChanged)
        equalisationValid = false;
    setupInteractor();
    if (!ensureRenderTargets(viewport[2], viewport[3])) {
        releaseAntiAliasing();
        return false;
    }
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    if (heldAntiAliasing < 0)
        heldAntiAliasing = config.getAntialiasing() ? 1 : 0;
    config.setAntiAliasing(false);

    // A paint in which nothing the passes read has changed shows the maps of the last frame.
    GlGraphComposite *composite = widget->getScene()->getGlGraphComposite();
    FrameKey key =
        FrameKey::of(*widget, *layerCamera, *inputData, *composite->getInputData(),
                     composite->getRenderingParameters(), targets.get(), frameBufferGeneration);
    const GraphSplattingInteractorConfigWidget &p = *panel;
    key.settings = {double(p.getMappingType()),
                    double(p.splattingEnabled()),
                    double(p.getSplattingRadius()),
                    double(p.getSplattingSigma()),
                    double(p.edgeSplatting()),
                    double(p.adjustSplattingToZoom()),
                    double(p.bumpmapSplatting()),
                    double(p.getBumpmappingScaleFactor()),
                    double(p.edgeSplattingRestriction()),
                    double(p.useGraphColorsForDiffuseMap()),
                    double(p.useMeanGraphColorsForDiffuseMap())};
    key.normalFilter = p.getNormalMapFilterName();
    key.settings.push_back(double(mapping() == splatscale::Mapping::Equalised));
    if (extras)
        key.weight = extras->weightPropertyName();
    key.weightProperty = weightProperty();
    key.weightVersion = key.weightProperty ? key.weightProperty->version() : 0;
    const bool reuse = !clock && !settingsChanged && lastFrame && *lastFrame == key;
    const bool preview = !reuse && !clock && !settingsChanged && previewApplies(key);
    bool complete = true;
    OutputMaps maps = madeMaps();
    if (preview) {
        maps = previewMaps(key);
        settleTimer->start(settleMs);
    } else if (!reuse) {
        complete = computeMaps(clock, key);
        settleDue = false;
    }
    lastFrameFull = !reuse && !preview && complete && !mapsInPieces;
    lastFramePiece = !reuse && !preview && mapsInPieces;
    showingComplete = !preview && complete;
    if (complete && !preview) {
        lastFrame = std::make_unique<FrameKey>(key);
    } else if (!complete) {
        lastFrame.reset(); // the targets hold a part of a picture
    }
    timedStage(clock, "output", [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(output));
        clearView(widget);
        if (panel->bumpmapSplatting())
            renderSplatFieldWithBumpMapping(maps);
        else
            renderSplatFieldWithColorMapping(maps.diffuse);
    });
    if (extras && extras->contoursEnabled()) {
        // A preview's contours follow its moved field.
        const GLuint shown = preview ? targets->horizontalBlur.get() : lastField;
        const Extremes &shownExtremes = preview ? lastFullExtremes : *extremesInUse;
        timedStage(clock, "contours", [&] { drawContours(shown, shownExtremes); });
    }
    if (!complete) {
        drawRefinementMark();
        // The next piece in the next frame, after the events waiting now.
        glWidget->scheduleRedraw(false);
    }
    needsSetup = false;
    return true;
}

bool GraphSplattingInteractorComponent::computeMaps(StageClock *clock, const FrameKey &key) {
    densityRange = DensityRange{};
    bool complete = true;
    mapsInPieces = !clock && refinementOn();
    if (mapsInPieces) {
        // A piece of the edges per frame, adding to the density of the pieces before it; any
        // change of what is drawn, or of the camera, starts again.
        if (!refinement.key || !refinement.key->sameDrawing(key) ||
            !refinement.key->sameCamera(key) || refinement.next >= refinement.total) {
            refinement.next = 0;
            refinement.total = graph->numberOfEdges();
            refinement.frames = 0;
        }
        ++refinement.frames;
        // As many edges as the budget leaves room for beside the full-view passes; never
        // fewer than those passes cost, so that pieces take at most about twice a full frame.
        const FrameCost cost = frameCost();
        const double room = std::max(double(budgetMs) - cost.fixedMs, cost.fixedMs);
        const std::size_t piece =
            std::max<std::size_t>(50000, std::size_t(std::min(room / cost.perEdgeMs, 4e9)));
        densityRange = {refinement.next, std::min(refinement.next + piece, refinement.total),
                        refinement.next == 0};
        refinement.next = std::min(refinement.next + piece, refinement.total);
        refinement.key = std::make_unique<FrameKey>(key);
        complete = refinement.next >= refinement.total;
    } else {
        refinement = Refinement{};
    }
    Extremes &extremes = chooseExtremes();
    if (!complete) {
        // A piece is mapped with what is held so far and its own values, but holds nothing:
        // the extremes kept are a complete picture's.
        pieceExtremes = extremes;
        extremesInUse = &pieceExtremes;
    }
    Extremes &used = *extremesInUse;
    timedStage(clock, "density", [&] { generateDensityMap(); });
    // No later pass may be rejected by the depth test the density pass leaves on.
    glDisable(GL_DEPTH_TEST);
    GLuint field = targets->densityTexture();
    if (panel->splattingEnabled())
        timedStage(clock, "blur", [&] { field = computeSplatField(); });
    lastField = field;
    timedStage(clock, "reduce", [&] { used.include(reduceField(field)); });
    if (mapping() == splatscale::Mapping::Equalised)
        timedStage(clock, "equalise", [&] {
            // A table made from a piece is not one to hold.
            if (updateEqualisation(field, used) && !complete)
                equalisationValid = false;
        });
    updateScale(used);
    timedStage(clock, "colour", [&] {
        generateDiffuseMap(field, used);
        if (panel->bumpmapSplatting())
            generateNormalMap(field, used);
    });
    if (complete) {
        lastFullExtremes = extremes;
        lastPictureFrames = mapsInPieces ? refinement.frames : 1;
        refinement = Refinement{};
    }
    return complete;
}

bool GraphSplattingInteractorComponent::coversScene(GlMainWidget *widget) const {
    // Whenever draw() will draw: with targets at this size, or with targets it has not yet
    // failed to make at this size. Should making them fail after all, the widget draws the
    // scene after this frame's draw() said it drew nothing.
    if (!(canDraw && glWidget && widget && inputData && panel) ||
        panel->keepOriginalGraphImageInBackground())
        return false;
    const auto viewport = widget->getScene()->getViewport();
    if (viewport[2] <= 0 || viewport[3] <= 0)
        return false;
    if (targets && targets->width() == viewport[2] && targets->height() == viewport[3])
        return true;
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    return !(failedTargets == TargetFailureKey{viewport[2], viewport[3], config.maxTextureSize(),
                                               config.maxRenderbufferSize()});
}

} // namespace cvn
