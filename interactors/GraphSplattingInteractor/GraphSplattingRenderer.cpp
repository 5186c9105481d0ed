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
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace cvn {

namespace {

// The blur's cost grows with the radius: on llvmpipe a 1280 x 720 frame takes 0.2 s at
// radius 5, 0.65 s at 128 and 2 s at 512, so 128 keeps the view usable.
constexpr int interactiveRadiusLimit = 128;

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
    : panel(configPanel), extras(extrasWidget) {}

GraphSplattingInteractorComponent::GraphSplattingInteractorComponent(
    const GraphSplattingInteractorComponent &other)
    : GLInteractorComponent(), panel(other.panel), extras(other.extras) {}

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
    return std::min(uniformRadiusLimit(), interactiveRadiusLimit);
}

int GraphSplattingInteractorComponent::splattingRadius() const {
    static int gpuLimit = 0;
    if (gpuLimit == 0)
        gpuLimit = uniformRadiusLimit();
    const int limit = std::min(gpuLimit, interactiveRadiusLimit);
    const int wanted = panel->getSplattingRadius();
    if (wanted <= limit)
        return std::max(wanted, 1);
    const QString reason =
        gpuLimit < interactiveRadiusLimit
            ? QString("The blur of a larger radius needs more uniform storage than this GPU "
                      "has; the largest it takes is %1.")
                  .arg(limit)
            : QString("A larger radius would make each frame take seconds (the blur costs "
                      "2 x radius + 1 samples per pixel and pass); the largest used is %1.")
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
    connect(mainView, &View::graphSet, this, [this](Graph *) { bindGraph(); });

    connect(panel, &GraphSplattingInteractorConfigWidget::configModified, this,
            &GraphSplattingInteractorComponent::configurationModified);
    if (extras)
        connect(extras, &SplattingExtrasWidget::extrasModified, this,
                &GraphSplattingInteractorComponent::configurationModified);
}

void GraphSplattingInteractorComponent::bindGraph() {
    if (!glWidget)
        return;
    GlScene *scene = glWidget->getScene();
    GlGraphComposite *composite = scene->getGlGraphComposite();
    inputData.reset();
    uniformColor.reset();
    lastFrame.reset();
    ++bindings;
    boundComposite = composite;
    graph = composite ? composite->getGraph() : nullptr;
    if (!graph)
        return;
    inputData = std::make_unique<GlGraphInputData>(
        graph, composite->getRenderingParametersPointer(), nullptr);
    uniformColor = std::make_unique<ColorProperty>(graph, "");
    uniformColor->setAllEdgeValue(Color(255, 255, 0, 0));
    uniformColor->setAllNodeValue(Color(255, 255, 0, 0));
    inputData->setProperty(GlGraphInputData::VIEW_BORDERCOLOR, uniformColor.get());
    inputData->setProperty(GlGraphInputData::VIEW_COLOR, uniformColor.get());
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
        GlGraphComposite *composite = widget->getScene()->getGlGraphComposite();
        if (composite != boundComposite || (composite ? composite->getGraph() : nullptr) != graph)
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
    if (!reuse)
        computeMaps(clock);
    lastFrame = std::make_unique<FrameKey>(key);
    timedStage(clock, "output", [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(output));
        clearView(widget);
        if (panel->bumpmapSplatting())
            renderSplatFieldWithBumpMapping();
        else
            renderSplatFieldWithColorMapping();
    });
    if (extras && extras->contoursEnabled())
        timedStage(clock, "contours", [&] { drawContours(lastField, *extremesInUse); });
    needsSetup = false;
    return true;
}

void GraphSplattingInteractorComponent::computeMaps(StageClock *clock) {
    Extremes &extremes = chooseExtremes();
    timedStage(clock, "density", [&] { generateDensityMap(); });
    // No later pass may be rejected by the depth test the density pass leaves on.
    glDisable(GL_DEPTH_TEST);
    GLuint field = targets->densityTexture();
    if (panel->splattingEnabled())
        timedStage(clock, "blur", [&] { field = computeSplatField(); });
    lastField = field;
    timedStage(clock, "reduce", [&] { extremes.include(reduceField(field)); });
    if (mapping() == splatscale::Mapping::Equalised)
        timedStage(clock, "equalise", [&] { updateEqualisation(field, extremes); });
    updateScale(extremes);
    timedStage(clock, "colour", [&] {
        generateDiffuseMap(field, extremes);
        if (panel->bumpmapSplatting())
            generateNormalMap(field, extremes);
    });
}

bool GraphSplattingInteractorComponent::coversScene(GlMainWidget *widget) const {
    // Only when draw() cannot fall back to the scene's picture: targets made at this size.
    if (!(canDraw && glWidget && widget && inputData && panel && targets))
        return false;
    const auto viewport = widget->getScene()->getViewport();
    return targets->width() == viewport[2] && targets->height() == viewport[3] &&
           !panel->keepOriginalGraphImageInBackground();
}

} // namespace cvn
