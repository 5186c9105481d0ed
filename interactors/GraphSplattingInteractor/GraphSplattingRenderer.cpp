// The splat renderer's life with a view, and its frame: settings read once, the frame's key,
// the planner's choice, the stages the plan needs and the output.
#include "FrameKey.h"
#include "FramePlanner.h"
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RendererState.h"
#include "SplatGl.h"

#include <corvena/Camera.h>
#include <corvena/ColorScale.h>
#include <corvena/GlAllocation.h>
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
#include <corvena/StageClock.h>

#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace cvn {

namespace {

// Before frames are measured: the passes over the whole view at 1080p on llvmpipe,
// colour-mapped or lit, as shaders and on the CPU.
constexpr double estimatedColourMappedMs = 40.0, estimatedReliefMs = 150.0;
constexpr double estimatedCpuColourMappedMs = 10.0, estimatedCpuReliefMs = 20.0;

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

GLuint currentDrawFramebuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    return static_cast<GLuint>(bound);
}

} // namespace

GraphSplattingInteractorComponent::GraphSplattingInteractorComponent(
    GraphSplattingInteractorConfigWidget *configPanel, SplattingExtrasWidget *extrasWidget)
    : panel(configPanel), extras(extrasWidget), bound(std::make_unique<ViewBinding>()),
      gpu(std::make_unique<GpuResources>()), extremes(std::make_unique<ExtremesInUse>()),
      planner(std::make_unique<FramePlanner>()), made(std::make_unique<MadeMaps>()),
      aids(std::make_unique<ReadingAids>()), warned(std::make_unique<Warnings>()),
      shown(std::make_unique<FrameSettings>()), settleTimer(new QTimer(this)) {
    settleTimer->setSingleShot(true);
    connect(settleTimer, &QTimer::timeout, this, [this] {
        planner->cameraSettled();
        if (bound->widget)
            bound->widget->scheduleRedraw(false);
    });
}

GraphSplattingInteractorComponent::GraphSplattingInteractorComponent(
    const GraphSplattingInteractorComponent &other)
    : GraphSplattingInteractorComponent(other.panel, other.extras) {}

GraphSplattingInteractorComponent::~GraphSplattingInteractorComponent() {
    // GL names belong to the view's context group: make one current before deleting them.
    if (!makeGroupContextCurrent(bound->widget))
        gpu->colorScaleTexture.release(); // the last context took the name with it
    gpu->programs = ShaderPrograms{};     // in slot order
    destroyFrameBuffers();
    gpu->colorScaleTexture.reset();
    releaseViewObjects(false);
    releaseAntiAliasing();
}

void GraphSplattingInteractorComponent::releaseViewObjects(bool disconnectPanel) {
    ViewBinding &b = *bound;
    if (!makeGroupContextCurrent(b.widget)) {
        // Their context went with the last widget.
        gpu->grayRampTexture.release();
        aids->equalisationTexture.release();
        if (b.edgeBuffers)
            b.edgeBuffers->abandonGlNames();
        if (b.nodeBuffers)
            b.nodeBuffers->abandonGlNames();
    }
    gpu->grayRampTexture.reset();
    aids->equalisationTexture.reset();
    aids->equalisation.clear();
    aids->equalisationValid = false;
    aids->scale = splatscale::Scale{};
    b.edgeBuffers.reset();
    b.nodeBuffers.reset();
    releaseBundles();
    b.inputData.reset();
    b.uniformColor.reset();
    b.screenCamera.reset();
    b.layerCamera = nullptr;
    b.graph = nullptr;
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

void GraphSplattingInteractorComponent::releaseAntiAliasing() {
    if (heldAntiAliasing < 0)
        return;
    OpenGlConfigManager::getInst().setAntiAliasing(heldAntiAliasing != 0);
    heldAntiAliasing = -1;
}

void GraphSplattingInteractorComponent::clear() {
    releaseAntiAliasing();
    releaseBundles();
}

int GraphSplattingInteractorComponent::width() const {
    return gpu->targets->width();
}
int GraphSplattingInteractorComponent::height() const {
    return gpu->targets->height();
}

std::size_t GraphSplattingInteractorComponent::renderTargetBytes() const {
    if (!gpu->targets || !bound->widget)
        return 0;
    bound->widget->makeCurrent();
    return gpu->targets->bytes() + gpu->own.bytes() + gpu->cpu.textureBytes();
}

namespace {
// One of the planner's quick-frame settings changed, the others kept.
template <class Change> void changeQuickFrames(FramePlanner &planner, Change &&change) {
    QuickFrameSettings s = planner.settings();
    change(s);
    planner.setSettings(s);
}
} // namespace

void GraphSplattingInteractorComponent::setPreview(Progressive mode) {
    changeQuickFrames(*planner, [&](QuickFrameSettings &s) { s.preview = mode; });
}
void GraphSplattingInteractorComponent::setRefinement(Progressive mode) {
    changeQuickFrames(*planner, [&](QuickFrameSettings &s) { s.refinement = mode; });
}
void GraphSplattingInteractorComponent::setSettleTime(int milliseconds) {
    changeQuickFrames(*planner, [&](QuickFrameSettings &s) { s.settleMs = milliseconds; });
}
void GraphSplattingInteractorComponent::setFrameBudget(int milliseconds) {
    changeQuickFrames(*planner, [&](QuickFrameSettings &s) { s.budgetMs = milliseconds; });
}
bool GraphSplattingInteractorComponent::refining() const {
    return planner->refining();
}
int GraphSplattingInteractorComponent::pictureFrames() const {
    return planner->pictureFrames();
}

void GraphSplattingInteractorComponent::viewChanged(View *v) {
    // A new view (or none): what the previous one needed goes first, also when its widget is
    // already gone.
    if (bound->widget)
        if (QObject *previous = bound->widget->getView())
            disconnect(previous, nullptr, this, nullptr);
    makeGroupContextCurrent(bound->widget);
    destroyFrameBuffers();
    planner->forget(true);
    *made = MadeMaps{};
    releaseViewObjects(true);
    releaseAntiAliasing();
    bound->widget = nullptr;
    canDraw = false;
    if (startupTimer != 0)
        killTimer(std::exchange(startupTimer, 0));

    auto *mainView = dynamic_cast<GlMainView *>(v);
    if (!mainView || !mainView->getGlMainWidget())
        return;

    GlMainWidget *widget = mainView->getGlMainWidget();
    bound->widget = widget;
    GlScene *scene = widget->getScene();
    if (QGLWidget *first = GlMainWidget::getFirstQGLWidget())
        first->makeCurrent();
    else
        widget->makeCurrent();

    bound->layerCamera = scene->getLayer("Main")->getCamera();
    bound->screenCamera = std::make_unique<Camera>(scene, false);

    makeGreyRamp(); // or, when the GPU has no room for it, by a frame (lookupTexturesMade)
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
    connect(widget, &GlMainWidget::frameDrawn, this, [this](double ms) { planner->frameTime(ms); });
    if (extras) {
        connect(extras, &SplattingExtrasWidget::extrasModified, this,
                &GraphSplattingInteractorComponent::configurationModified);
        // A host may have restored the extras before the view came.
        planner->setSettings(readQuickFrameSettings(*extras));
    }
}

bool GraphSplattingInteractorComponent::boundToSceneGraph() const {
    if (!bound->widget)
        return false;
    const GlGraphComposite *composite = bound->widget->getScene()->getGlGraphComposite();
    const Graph *current = composite ? composite->getGraph() : nullptr;
    return composite == bound->composite && current == bound->graph &&
           (current ? current->identity() : 0) == bound->graphIdentity;
}

void GraphSplattingInteractorComponent::bindGraph() {
    ViewBinding &b = *bound;
    if (!b.widget)
        return;
    GlGraphComposite *composite = b.widget->getScene()->getGlGraphComposite();
    releaseBundles();
    b.inputData.reset();
    b.uniformColor.reset();
    planner->forget(false);
    ++b.bindings;
    b.composite = composite;
    b.graph = composite ? composite->getGraph() : nullptr;
    b.graphIdentity = b.graph ? b.graph->identity() : 0;
    if (!b.graph)
        return;
    b.inputData = std::make_unique<GlGraphInputData>(
        b.graph, composite->getRenderingParametersPointer(), nullptr);
    b.uniformColor = std::make_unique<ColorProperty>(b.graph, "");
    b.uniformColor->setAllEdgeValue(Color(255, 255, 0, 0));
    b.uniformColor->setAllNodeValue(Color(255, 255, 0, 0));
    b.inputData->setProperty(GlGraphInputData::VIEW_BORDERCOLOR, b.uniformColor.get());
    b.inputData->setProperty(GlGraphInputData::VIEW_COLOR, b.uniformColor.get());
    // Nothing draws the private input data's vertex arrays (the density comes from edge and
    // node buffers), so they keep nothing: filled, they took ~190 bytes an edge.
    b.inputData->getGlVertexArrayManager()->activate(false);
    GlVertexArrayVisitor vertexArrays(b.inputData.get());
    composite->acceptVisitor(&vertexArrays);
    // Offered as soon as the graph is known, before the first frame.
    aids->weightChoices.clear();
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
    if (extras)
        planner->setSettings(readQuickFrameSettings(*extras));
    needsSetup = true;
    if (!bound->widget)
        return;
    // Queued, so that a burst of changes (a spin box held down) gives one frame.
    bound->widget->scheduleRedraw(panel->keepOriginalGraphImageInBackground());
}

bool GraphSplattingInteractorComponent::readyToDraw(GlMainWidget *widget) {
    // Views may replace their scene's graph without telling interactors (the scatter plot
    // rebuilds its drawn graph and draws at once): never read through a stale input data.
    if (bound->widget && widget == bound->widget && !boundToSceneGraph())
        bindGraph();
    if (!canDraw || !bound->widget || !widget || !bound->inputData)
        return false;
    // The scene's viewport is in device pixels, as are the cameras; a zero-sized view has
    // nothing to show and no targets can be made for it.
    const auto viewport = widget->getScene()->getViewport();
    return viewport[2] > 0 && viewport[3] > 0;
}

void GraphSplattingInteractorComponent::warnNoEdges(const MapSettings &settings) {
    const Graph *graph = bound->graph;
    if (settings.edgeSplatting && graph && graph->numberOfEdges() == 0 &&
        graph->numberOfNodes() > 0 && warned->noEdgesBinding != bound->bindings) {
        // Edge splatting would give an empty picture of a graph that shows in the node-link
        // view (a graph of one node): its nodes are splatted instead.
        qWarning("Graph Splatting: the graph has no edges, so its nodes (%u) are splatted instead "
                 "of edges",
                 graph->numberOfNodes());
        warned->noEdgesBinding = bound->bindings;
    }
}

bool GraphSplattingInteractorComponent::draw(GlMainWidget *widget) {
    aids->shownField = 0; // until this frame shows one
    if (!readyToDraw(widget)) {
        releaseAntiAliasing();
        return false;
    }
    StageClock *clock = widget->stageClock();
    const FrameStateGuard frameState;
    // Stages bind targets of their own; the output goes where the frame was asked to go.
    const GLuint output = currentDrawFramebuffer();
    disableColorClamping();

    const FrameSettings settings = readSettings(*widget);
    applyBundles(settings);
    const bool settingsApplied = needsSetup;
    framePartFailure.clear();
    createShaders();
    setupInteractor(settings.maps);
    const auto viewport = widget->getScene()->getViewport();
    if (!ensureRenderTargets(viewport[2], viewport[3])) {
        releaseAntiAliasing();
        return false;
    }
    switchAntiAliasingOff();

    const FrameKey key = frameKey(*widget, settings.maps);
    const FramePlan plan = planFrame(key, settings, settingsApplied, clock != nullptr);
    const ShownMaps shownMaps = frameMaps(plan, key, settings.maps, clock);
    if (!framePartsMade(settings.maps, output))
        return false;

    timedStage(clock, "output", [&] { drawOutput(shownMaps.maps, settings.output, output); });
    if (settings.output.contours.enabled)
        timedStage(clock, "contours", [&] {
            MapSettings maps = settings.maps;
            maps.mapping = shownMaps.mapping;
            drawContours(shownMaps.field, shownMaps.extremes, maps, settings.output);
        });
    if (!plan.complete) {
        drawRefinementMark(plan.progress, settings.maps.lookScale);
        // The next piece in the next frame, after the events waiting now.
        bound->widget->scheduleRedraw(false);
    }
    *shown = settings;
    aids->shownField = shownMaps.field;
    aids->shownWidth = width();
    aids->shownHeight = height();
    aids->shownComplete = plan.complete;
    needsSetup = false;
    return true;
}

bool GraphSplattingInteractorComponent::framePartsMade(const MapSettings &settings, GLuint output) {
    // The density of elements whose buffers could not be made counts nothing for them.
    const ViewBinding &b = *bound;
    const std::string *buffers = nullptr;
    if (settings.edgeSplatting && b.edgeBuffers && b.edgeBuffersBinding == b.bindings)
        buffers = &b.edgeBuffers->failure();
    else if (!settings.edgeSplatting && b.nodeBuffers && b.nodeBuffersBinding == b.bindings)
        buffers = &b.nodeBuffers->failure();
    if (buffers && !buffers->empty())
        partFailed(*buffers);
    if (framePartFailure.empty())
        return true;
    OpenGlConfigManager::getInst().reportDrawingFailure(
        "Graph Splatting: " + framePartFailure + "; the view shows the graph without splatting",
        true);
    // Nothing made this frame is kept as a picture.
    planner->forget(false);
    glBindFramebuffer(GL_FRAMEBUFFER, output);
    releaseAntiAliasing();
    return false;
}

FrameSettings GraphSplattingInteractorComponent::readSettings(const GlMainWidget &widget) {
    // The weights offered first: a weight chosen that the graph lost is none.
    updateWeightChoices();
    const ViewLook look{float(widget.lookScale()), widget.getScene()->getBackgroundColor(),
                        OpenGlConfigManager::getInst().softwareRenderer(),
                        !widget.drawingScaledView()};
    FrameSettings settings =
        readFrameSettings(*panel, extras, look, maximumRadius(), warned->radiusClamp);
    warnNoEdges(settings.maps);
    if (const Graph *graph = bound->graph; settings.maps.edgeSplatting && graph &&
                                           graph->numberOfEdges() == 0 &&
                                           graph->numberOfNodes() > 0)
        settings.maps.edgeSplatting = settings.output.edgeSplatting = false;
    return settings;
}

void GraphSplattingInteractorComponent::switchAntiAliasingOff() {
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    if (heldAntiAliasing < 0)
        heldAntiAliasing = config.getAntialiasing() ? 1 : 0;
    config.setAntiAliasing(false);
}

FrameKey GraphSplattingInteractorComponent::frameKey(const GlMainWidget &widget,
                                                     const MapSettings &settings) const {
    const GlGraphComposite &composite = *widget.getScene()->getGlGraphComposite();
    return FrameKey::of(settings, widget, *bound->layerCamera, *bound->inputData,
                        *composite.getInputData(), weightProperty(settings.weightName),
                        gpu->targetGeneration);
}

FramePlan GraphSplattingInteractorComponent::planFrame(const FrameKey &key,
                                                       const FrameSettings &settings,
                                                       bool settingsApplied, bool timed) {
    const MapSettings &m = settings.maps;
    const Graph *graph = bound->graph;
    FrameConditions c;
    c.settingsApplied = settingsApplied;
    c.timed = timed;
    c.progressive = bound->widget->progressiveFrames();
    // The relief's graph colours are not moved with the field: those frames stay full.
    c.previewable = !m.graphColorCondition() && made->field != 0;
    // Only the count from the edges' buffers can be drawn in pieces.
    c.refinable = graph && m.edgeSplatting && !m.restrictToViewport && !m.graphColorCondition();
    c.edges = graph ? graph->numberOfEdges() : 0;
    c.elements = !graph ? 0 : m.edgeSplatting ? graph->numberOfEdges() : graph->numberOfNodes();
    const double share = double(width()) * double(height()) / (1920.0 * 1080.0);
    const double fixedMs = m.onCpu()
                               ? (m.bumpmap ? estimatedCpuReliefMs : estimatedCpuColourMappedMs)
                               : (m.bumpmap ? estimatedReliefMs : estimatedColourMappedMs);
    c.fixedMsEstimate = fixedMs * share;
    return planner->plan(key, c);
}

ShownMaps GraphSplattingInteractorComponent::frameMaps(const FramePlan &plan, const FrameKey &key,
                                                       const MapSettings &settings,
                                                       StageClock *clock) {
    switch (plan.kind) {
    case FrameKind::Reuse:
        return {made->maps, made->field, *extremes->inUse, made->mapping};
    case FrameKind::Preview:
        settleTimer->start(planner->settings().settleMs);
        return {previewMaps(*planner->complete(), key, settings.bumpmap),
                gpu->targets->horizontalBlur.get(), extremes->complete, made->mapping};
    case FrameKind::Full:
    case FrameKind::Piece:
        break;
    }
    // The images in memory of a large picture (an export at a high scale) may not fit where
    // the GPU's targets did: the frame fails with its reason, as for GPU storage. Room is
    // left for the driver, which fails by a crash where it cannot get memory (compiling a
    // shader under an address-space limit).
    constexpr std::uint64_t driverRoom = std::uint64_t(1) << 30;
    const std::size_t more =
        settings.onCpu() ? gpu->cpu.bytesToAdd(width(), height(), settings.bumpmap) : 0;
    auto view = [&] {
        return std::to_string(width()) + " x " + std::to_string(height()) + " view";
    };
    if (more > 0 && more + driverRoom > OpenGlConfigManager::getInst().memoryLeft()) {
        partFailed("the splat of a " + view() + " needs " + memoryText(more) +
                   " more memory than is left");
        return {};
    }
    try {
        return computeMaps(plan, key, settings, clock);
    } catch (const std::bad_alloc &) {
        gpu->cpu.release(true);
        partFailed("the memory for the splat of a " + view() + " could not be allocated");
        return {};
    }
}

ShownMaps GraphSplattingInteractorComponent::computeMaps(const FramePlan &plan, const FrameKey &key,
                                                         const MapSettings &settings,
                                                         StageClock *clock) {
    // A picture of the view at another size keeps nothing of its own extremes: like a piece,
    // it maps with a copy.
    const GlMainWidget &widget = *bound->widget;
    const bool scaledView = widget.drawingScaledView();
    Extremes &used = extremes->choose(settings.adjustToZoom, !plan.complete || scaledView);
    GLuint density = 0;
    timedStage(clock, "density", [&] { density = generateDensityMap(settings, plan.range); });
    // No later pass may be rejected by the depth test the density pass leaves on.
    glDisable(GL_DEPTH_TEST);
    GLuint field = density;
    if (settings.onCpu()) {
        timedStage(clock, "blur", [&] { field = computeSplatFieldOnCpu(settings, used); });
    } else {
        if (settings.splatting)
            timedStage(clock, "blur", [&] { field = computeSplatField(density, settings); });
        timedStage(clock, "reduce", [&] { computeSplatFieldMinMaxWithGPUReduction(field, used); });
    }
    // Finer pixels find other extremes (higher peaks): the view's values are those it reads.
    if (scaledView && extremes->viewKey && extremes->viewKey->samePictureAs(key))
        used = extremes->view;
    const QSize device = widget.size() * widget.devicePixelRatioF();
    if (plan.complete && !scaledView && key.view.viewport[2] == device.width() &&
        key.view.viewport[3] == device.height()) {
        extremes->view = used;
        extremes->viewKey = key;
    }
    // The mapping the field is shown with: the one chosen, or equalised when that would show
    // one colour.
    const MapSettings mapped = mappingFor(field, used, settings, plan.complete);
    if (mapped.mapping == splatscale::Mapping::Equalised)
        timedStage(clock, "equalise", [&] {
            // A table made from a piece is not one to hold.
            if (updateEqualisation(field, used, mapped) && !plan.complete)
                aids->equalisationValid = false;
        });
    updateScale(used, mapped);
    OutputMaps maps;
    timedStage(clock, "colour", [&] {
        if (settings.onCpu()) {
            maps = generateMapsOnCpu(used, mapped);
            return;
        }
        maps.diffuse = generateDiffuseMap(field, used, mapped);
        if (settings.bumpmap)
            maps.normal = generateNormalMap(field, used, mapped);
    });
    *made = MadeMaps{field, maps, mapped.mapping};
    if (plan.complete)
        extremes->complete = used;
    return {maps, field, used, mapped.mapping};
}

void GraphSplattingInteractorComponent::drawOutput(const OutputMaps &maps,
                                                   const OutputSettings &settings,
                                                   GLuint framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    clearView(settings);
    if (settings.bumpmap)
        renderSplatFieldWithBumpMapping(maps, settings);
    else
        renderSplatFieldWithColorMapping(maps.diffuse);
}

void GraphSplattingInteractorComponent::clearView(const OutputSettings &settings) {
    if (settings.keepGraphImage)
        return;
    const Color &bg = settings.background;
    glClearColor(bg.getR() / 255.f, bg.getG() / 255.f, bg.getB() / 255.f, 0.f);
    glClearStencil(0xFFFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool GraphSplattingInteractorComponent::coversScene(GlMainWidget *widget) const {
    // Whenever draw() will draw: with targets at this size, or with targets it has not yet
    // failed to make at this size. Should making them fail after all, the widget draws the
    // scene after this frame's draw() said it drew nothing.
    if (!(canDraw && bound->widget && widget && bound->inputData && panel) ||
        panel->keepOriginalGraphImageInBackground())
        return false;
    const auto viewport = widget->getScene()->getViewport();
    if (viewport[2] <= 0 || viewport[3] <= 0)
        return false;
    const RenderTargets *t = gpu->targets.get();
    if (t && t->width() == viewport[2] && t->height() == viewport[3])
        return true;
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    return !(gpu->failedTargets == TargetFailureKey{viewport[2], viewport[3],
                                                    config.maxTextureSize(),
                                                    config.maxRenderbufferSize()});
}

} // namespace cvn
