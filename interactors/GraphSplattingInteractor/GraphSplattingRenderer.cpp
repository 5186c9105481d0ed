// The splat renderer: one frame is a chain of GPU passes over the render target set.
#include "GraphSplattingFilterNames.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "GraphSplattingShaders.h"
#include "ShareGroup.h"

#include <corvena/BoundingBox.h>
#include <corvena/Camera.h>
#include <corvena/ColorScale.h>
#include <corvena/GlCPULODCalculator.h>
#include <corvena/GlEdge.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlLODSceneVisitor.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlNode.h>
#include <corvena/GlScene.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/GlTools.h>
#include <corvena/GlVertexArrayManager.h>
#include <corvena/GlVertexArrayVisitor.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/Property.h>

#include <QByteArray>
#include <QGLFramebufferObject>
#include <QTimerEvent>

#include <cfloat>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace cvn {

namespace {

// Held back after any renderer gets a view, until a start-up timer fires; one flag for all.
bool canDraw = false;

constexpr unsigned int allAttribBits = 0xFFFFF;
constexpr int colorTextureSamples = 1024;

// Single-precision Gaussian weights for offsets -radius..radius, normalised to sum 1.
// Sigma 0 is the limit of the Gaussian: all weight at the centre.
std::vector<float> gaussianKernel(int radius, float sigma) {
    std::vector<float> weights(2 * radius + 1, 0.f);
    const float divisor = (sigma + sigma) * sigma;
    if (!(divisor > 0.f) || !std::isfinite(divisor)) {
        weights[radius] = 1.f;
        return weights;
    }
    float sum = 0.f;
    for (int i = -radius; i <= radius; ++i) {
        const float w = std::exp(static_cast<float>(-(i * i)) / divisor);
        weights[i + radius] = w;
        sum += w;
    }
    for (float &w : weights)
        w /= sum;
    return weights;
}

// Fills (or creates) a 1-D RGBA8 lookup texture from a colour scale sampled at i / 1023.
void uploadColorScaleTexture(GLuint &texture, const ColorScale &scale, bool alwaysNewName) {
    std::vector<unsigned char> texels(4 * colorTextureSamples);
    for (int i = 0; i < colorTextureSamples; ++i) {
        const float pos = static_cast<float>(i) / static_cast<float>(colorTextureSamples - 1);
        const Color c = scale.getColorAtPos(pos);
        for (int k = 0; k < 4; ++k)
            texels[4 * i + k] = c[k];
    }
    glEnable(GL_TEXTURE_1D);
    if (texture == 0 || alwaysNewName)
        glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_1D, texture);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, colorTextureSamples, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    glDisable(GL_TEXTURE_1D);
}

// Counts above 1.0 must reach float targets unclamped, whatever the implementation's default.
void disableColorClamping() {
    if (GLEW_VERSION_3_0 || GLEW_ARB_color_buffer_float) {
        glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
        glClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
        glClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
    }
}

// A texture for a further attachment of a render target.
GLuint makeAttachmentTexture(int w, int h, GLint internalFormat, GLenum type) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, type, nullptr);
    return tex;
}

void attach(QGLFramebufferObject &fbo, GLenum attachment, GLuint texture) {
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, texture, 0);
    (void)fbo;
}

// How many entries ahead the edge loops start loading an edge's ends.
constexpr std::size_t edgePrefetchDistance = 16;

// The edge viewport test: passes when a corner of an end node's box projects into the view.
bool edgeEndsTouchViewport(const Graph &graph, edge e, const GlGraphInputData *data, Camera &camera,
                           float w, float h) {
    auto inside = [&](const Coord &corner) {
        const Coord p = camera.worldTo2DScreen(corner);
        // NaN fails every comparison, so it counts as outside.
        return p[0] >= 0.f && p[0] <= w && p[1] >= 0.f && p[1] <= h;
    };
    const auto [source, target] = graph.ends(e);
    const BoundingBox sourceBox = GlNode(source.id).getBoundingBox(data);
    if (inside(sourceBox[0]) || inside(sourceBox[1]))
        return true;
    const BoundingBox targetBox = GlNode(target.id).getBoundingBox(data);
    return inside(targetBox[0]) || inside(targetBox[1]);
}

// Static quad data of the relief pass: a quad facing the viewer, then one facing away.
const float quad_verts[8 * 16] = {
    -1, 1,  0, 1, 0, 1, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    -1, -1, 0, 1, 0, 0, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    1,  1,  0, 1, 1, 1, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    1,  -1, 0, 1, 1, 0, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    1,  -1, 0, 1, 1, 0, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
    -1, -1, 0, 1, 0, 0, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
    1,  1,  0, 1, 1, 1, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
    -1, 1,  0, 1, 0, 1, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
};
const GLushort quad_indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};

// The quad buffers, once per group of contexts sharing objects; never deleted.
struct QuadBuffers {
    GLuint quadVerticesVboId = 0;
    GLuint quadIndicesVboId = 0;
};
QuadBuffers &quadBuffersOfCurrentContext() {
    static std::map<const QObject *, QuadBuffers> perShareGroup;
    QObject *group = currentShareGroup();
    auto it = perShareGroup.find(group);
    if (it == perShareGroup.end()) {
        it = perShareGroup.emplace(group, QuadBuffers{}).first;
        // The names die with the group, and a later group may get the same address.
        if (group)
            QObject::connect(group, &QObject::destroyed, [group] { perShareGroup.erase(group); });
    }
    return it->second;
}

} // namespace

void drawTexturedQuad(float width, float height, unsigned int texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, 0.f);
    glVertex2f(0.f, 0.f);
    glTexCoord2f(1.f, 0.f);
    glVertex2f(width, 0.f);
    glTexCoord2f(1.f, 1.f);
    glVertex2f(width, height);
    glTexCoord2f(0.f, 1.f);
    glVertex2f(0.f, height);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void drawSquare(float size, float texExtent) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.f, 0.f);
    glVertex2f(0.f, 0.f);
    glTexCoord2f(texExtent, 0.f);
    glVertex2f(size, 0.f);
    glTexCoord2f(texExtent, texExtent);
    glVertex2f(size, size);
    glTexCoord2f(0.f, texExtent);
    glVertex2f(0.f, size);
    glEnd();
}

GraphSplattingInteractorComponent::GraphSplattingInteractorComponent(
    GraphSplattingInteractorConfigWidget *configPanel)
    : panel(configPanel), persistentMin(FLT_MAX), persistentMax(-FLT_MAX), frameMin(FLT_MAX),
      frameMax(-FLT_MAX) {}

GraphSplattingInteractorComponent::GraphSplattingInteractorComponent(
    const GraphSplattingInteractorComponent &other)
    : GLInteractorComponent(), panel(other.panel), persistentMin(FLT_MAX), persistentMax(-FLT_MAX),
      frameMin(FLT_MAX), frameMax(-FLT_MAX) {}

GraphSplattingInteractorComponent::~GraphSplattingInteractorComponent() {
    // GL names belong to the view's context: make it current before deleting them.
    if (glWidget)
        glWidget->makeCurrent();
    else if (QGLWidget *first = GlMainWidget::getFirstQGLWidget())
        first->makeCurrent();
    colorMappingProgram.reset();
    blurProgram.reset();
    normalMap3x3Program.reset();
    normalMap5x5Program.reset();
    normalMap9x9Program.reset();
    bumpmappingProgram.reset();
    reductionProgram.reset();
    colorSplattingProgram.reset();
    destroyFrameBuffers();
    if (colorScaleTexture)
        glDeleteTextures(1, &colorScaleTexture);
    releaseViewObjects(false);
}

void GraphSplattingInteractorComponent::releaseViewObjects(bool disconnectPanel) {
    if (grayRampTexture)
        glDeleteTextures(1, &grayRampTexture);
    grayRampTexture = 0;
    inputData.reset();
    uniformColor.reset();
    screenCamera.reset();
    layerCamera = nullptr;
    graph = nullptr;
    if (disconnectPanel && panel)
        disconnect(panel, SIGNAL(configModified()), this, SLOT(configurationModified()));
}

int GraphSplattingInteractorComponent::maximumRadius() {
    // Each float of a uniform array may take a whole vec4 slot; keep room for the others.
    // The blur costs 2r + 1 taps per pixel and pass: on llvmpipe a 1280 x 720 frame takes
    // 0.2 s at radius 5, 0.65 s at 128 and 2 s at 512, so 128 keeps the view usable.
    GLint components = 0;
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &components);
    const int vec4Slots = components / 4 - 16;
    return std::max(1, std::min((vec4Slots - 1) / 2, 128));
}

int GraphSplattingInteractorComponent::splattingRadius() const {
    static int limit = 0;
    if (limit == 0)
        limit = maximumRadius();
    const int wanted = panel->getSplattingRadius();
    if (wanted > limit) {
        static bool warned = false;
        if (!warned) {
            qWarning("Graph Splatting: radius %d is more than this GPU allows; using %d", wanted,
                     limit);
            warned = true;
        }
        return limit;
    }
    return std::max(wanted, 1);
}

bool GraphSplattingInteractorComponent::graphColorCondition() const {
    return panel->edgeSplatting() && panel->bumpmapSplatting() &&
           (panel->useGraphColorsForDiffuseMap() || panel->useMeanGraphColorsForDiffuseMap());
}

void GraphSplattingInteractorComponent::viewChanged(View *v) {
    auto *mainView = dynamic_cast<GlMainView *>(v);
    if (glWidget) {
        // A new view (or none): what the previous one needed goes first.
        glWidget->makeCurrent();
        destroyFrameBuffers();
        releaseViewObjects(true);
        if (QObject *previous = glWidget->getView())
            disconnect(previous, nullptr, this, nullptr);
        glWidget = nullptr;
    }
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
    uploadColorScaleTexture(grayRampTexture, grayRamp, true);

    bindGraph();
    // A graph set on the view later would leave the input data on a deleted graph.
    connect(mainView, &View::graphSet, this, [this](Graph *) { bindGraph(); });

    connect(panel, SIGNAL(configModified()), this, SLOT(configurationModified()));
    canDraw = false;
}

void GraphSplattingInteractorComponent::bindGraph() {
    if (!glWidget)
        return;
    GlScene *scene = glWidget->getScene();
    GlGraphComposite *composite = scene->getGlGraphComposite();
    inputData.reset();
    uniformColor.reset();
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
}

bool GraphSplattingInteractorComponent::compute(GlMainWidget *) {
    if (!canDraw)
        startTimer(500);
    return false;
}

void GraphSplattingInteractorComponent::timerEvent(QTimerEvent *event) {
    canDraw = true;
    killTimer(event->timerId());
    if (View *v = view()) {
        v->draw(nullptr);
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

void GraphSplattingInteractorComponent::setupInteractor() {
    if (!needsSetup)
        return;
    uploadColorScaleTexture(colorScaleTexture, panel->currentColorScale(), false);
    const int radius = splattingRadius();
    if (radius != lastRadius) {
        blurProgram = std::make_unique<GlShaderProgram>("");
        blurProgram->addShaderFromSourceCode(GlShaderProgram::Fragment,
                                             generateGaussianBlurFragmentShaderSourceCode(radius));
    }
    lastRadius = radius;
    persistentMin = FLT_MAX;
    persistentMax = -FLT_MAX;
}

void GraphSplattingInteractorComponent::createShaders() {
    auto make = [](std::unique_ptr<GlShaderProgram> &slot, const std::string *vertex,
                   const std::string &fragment) {
        if (slot)
            return;
        slot = std::make_unique<GlShaderProgram>("");
        if (vertex)
            slot->addShaderFromSourceCode(GlShaderProgram::Vertex, *vertex);
        slot->addShaderFromSourceCode(GlShaderProgram::Fragment, fragment);
    };
    make(colorMappingProgram, nullptr, splattingColorMappingFragmentShaderSrc);
    make(normalMap3x3Program, nullptr, generateNormalMapCreationFragmentShaderSourceCode(1));
    make(normalMap5x5Program, nullptr, generateNormalMapCreationFragmentShaderSourceCode(2));
    make(normalMap9x9Program, nullptr, generateNormalMapCreationFragmentShaderSourceCode(4));
    make(bumpmappingProgram, &bumpmappingVertexShader, bumpmappingFragmentShader);
    make(reductionProgram, &reductionMinMaxVertexShaderSrc, reductionMinMaxFragmentShaderSrc);
    make(colorSplattingProgram, nullptr, colorSplattingFragmentShaderSrc);
}

int GraphSplattingInteractorComponent::reductionSize(int w, int h) {
    // Rounding the logarithm to single precision first makes exact powers give themselves.
    const float lg = static_cast<float>(
        std::max(std::log(double(w)) / std::log(2.0), std::log(double(h)) / std::log(2.0)));
    float integral = 0.f;
    const float fraction = std::modf(lg, &integral);
    const int k = static_cast<int>(integral) + (fraction != 0.f ? 1 : 0);
    return static_cast<int>(std::pow(2.f, static_cast<float>(k)));
}

namespace {
// Causes of a render-target failure, each reported once per renderer.
enum TargetFailure : unsigned {
    ViewSideTooLarge = 1u << 0,
    ReductionSideTooLarge = 1u << 1,
    RenderbufferTooLarge = 1u << 2,
    TargetIncomplete = 1u << 3,
    TargetOutOfMemory = 1u << 4,
};

bool targetComplete(QGLFramebufferObject &fbo) {
    return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT &&
           fbo.isValid();
}
} // namespace

void GraphSplattingInteractorComponent::warnTargetFailure(unsigned cause,
                                                          const QByteArray &message) {
    if (warnedTargetFailures & cause)
        return;
    warnedTargetFailures |= cause;
    qWarning("Graph Splatting: %s; the view shows the graph without splatting",
             message.constData());
}

bool GraphSplattingInteractorComponent::createFrameBuffers(int w, int h) {
    glWidget->makeCurrent();
    ++frameBufferGeneration;
    // Qt and the driver would make unusable targets (or fail) above the limits: check first.
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    const int maxTexture = config.maxTextureSize();
    const int maxRenderbuffer = config.maxRenderbufferSize();
    const int s = reductionSize(w, h);
    if (maxTexture > 0 && (w > maxTexture || h > maxTexture)) {
        warnTargetFailure(ViewSideTooLarge, QByteArray("a view of ") + QByteArray::number(w) +
                                                " x " + QByteArray::number(h) +
                                                " pixels is above the largest texture side " +
                                                QByteArray::number(maxTexture));
        return false;
    }
    if (maxTexture > 0 && s > maxTexture) {
        warnTargetFailure(ReductionSideTooLarge,
                          QByteArray("the min/max reduction needs a texture side of ") +
                              QByteArray::number(s) + ", above the largest texture side " +
                              QByteArray::number(maxTexture));
        return false;
    }
    if (maxRenderbuffer > 0 && (w > maxRenderbuffer || h > maxRenderbuffer)) {
        warnTargetFailure(RenderbufferTooLarge,
                          QByteArray("a view of ") + QByteArray::number(w) + " x " +
                              QByteArray::number(h) +
                              " pixels is above the largest renderbuffer side " +
                              QByteArray::number(maxRenderbuffer));
        return false;
    }
    // Errors of earlier code must not count as ours (bounded: a lost context repeats one).
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }

    densityTarget = std::make_unique<QGLFramebufferObject>(w, h, QGLFramebufferObject::NoAttachment,
                                                           GL_TEXTURE_2D, GL_RGBA32F);
    colorTarget = std::make_unique<QGLFramebufferObject>(w, h, QGLFramebufferObject::NoAttachment,
                                                         GL_TEXTURE_2D, GL_RGBA8);
    reductionTarget = std::make_unique<QGLFramebufferObject>(
        s, s, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA32F);
    graphColorTarget = std::make_unique<QGLFramebufferObject>(
        w, h, QGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D, GL_RGBA8);

    bool complete = true;
    glPushAttrib(allAttribBits);
    reductionTexture0 = reductionTarget->texture();
    reductionTarget->bind();
    reductionTexture1 = makeAttachmentTexture(s, s, GL_RGBA32F, GL_FLOAT);
    attach(*reductionTarget, GL_COLOR_ATTACHMENT1_EXT, reductionTexture1);
    complete = targetComplete(*reductionTarget) && complete;
    reductionTarget->release();

    densityTexture = densityTarget->texture();
    densityTarget->bind();
    horizontalBlurTexture = makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT);
    attach(*densityTarget, GL_COLOR_ATTACHMENT1_EXT, horizontalBlurTexture);
    splatFieldTexture = makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT);
    attach(*densityTarget, GL_COLOR_ATTACHMENT2_EXT, splatFieldTexture);
    colorSumTexture = makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT);
    attach(*densityTarget, GL_COLOR_ATTACHMENT3_EXT, colorSumTexture);
    complete = targetComplete(*densityTarget) && complete;
    densityTarget->release();

    diffuseMapTexture = colorTarget->texture();
    colorTarget->bind();
    heightTexture = makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE);
    attach(*colorTarget, GL_COLOR_ATTACHMENT1_EXT, heightTexture);
    normalMapTexture = makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE);
    attach(*colorTarget, GL_COLOR_ATTACHMENT2_EXT, normalMapTexture);
    complete = targetComplete(*colorTarget) && complete;
    colorTarget->release();

    graphColorTexture = graphColorTarget->texture();
    graphColorTarget->bind();
    colorBlurTexture = makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE);
    attach(*graphColorTarget, GL_COLOR_ATTACHMENT1_EXT, colorBlurTexture);
    blurredColorTexture = makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE);
    attach(*graphColorTarget, GL_COLOR_ATTACHMENT2_EXT, blurredColorTexture);
    complete = targetComplete(*graphColorTarget) && complete;
    graphColorTarget->release();
    glPopAttrib();

    bool outOfMemory = false;
    for (int i = 0; i < 64; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        outOfMemory = outOfMemory || e == GL_OUT_OF_MEMORY;
    }
    if (complete && !outOfMemory)
        return true;
    destroyFrameBuffers();
    const QByteArray size = QByteArray::number(w) + " x " + QByteArray::number(h);
    if (outOfMemory)
        warnTargetFailure(TargetOutOfMemory,
                          "the GPU ran out of memory for the render targets of a " + size +
                              " view");
    else
        warnTargetFailure(TargetIncomplete,
                          "the driver cannot render into the targets of a " + size + " view");
    return false;
}

void GraphSplattingInteractorComponent::destroyFrameBuffers() {
    auto release = [](std::unique_ptr<QGLFramebufferObject> &fbo,
                      std::initializer_list<GLuint *> textures) {
        for (GLuint *t : textures) {
            if (*t)
                glDeleteTextures(1, t);
            *t = 0;
        }
        fbo.reset();
    };
    release(densityTarget, {&horizontalBlurTexture, &splatFieldTexture, &colorSumTexture});
    release(colorTarget, {&heightTexture, &normalMapTexture});
    release(reductionTarget, {&reductionTexture1});
    release(graphColorTarget, {&colorBlurTexture, &blurredColorTexture});
    // The own textures went with their framebuffers.
    densityTexture = diffuseMapTexture = reductionTexture0 = graphColorTexture = 0;
}

bool GraphSplattingInteractorComponent::draw(GlMainWidget *widget) {
    // Views may replace their scene's graph without telling interactors (the scatter plot
    // rebuilds its drawn graph and draws at once): never read through a stale input data.
    if (glWidget && widget == glWidget) {
        GlGraphComposite *composite = widget->getScene()->getGlGraphComposite();
        if (composite != boundComposite || (composite ? composite->getGraph() : nullptr) != graph)
            bindGraph();
    }
    if (!canDraw || !glWidget || !widget || !inputData)
        return false;
    // A zero-sized view has nothing to show and no targets can be made for it.
    if (widget->width() <= 0 || widget->height() <= 0)
        return false;

    glPushAttrib(allAttribBits);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    disableColorClamping();

    createShaders();
    setupInteractor();
    width = widget->width();
    height = widget->height();
    if (!colorTarget || colorTarget->width() != width || colorTarget->height() != height) {
        OpenGlConfigManager &config = OpenGlConfigManager::getInst();
        const TargetFailureKey key{width, height, config.maxTextureSize(),
                                   config.maxRenderbufferSize()};
        destroyFrameBuffers();
        // Without targets the view keeps the scene's own picture of the graph.
        if (key == failedTargets || !createFrameBuffers(width, height)) {
            failedTargets = key;
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glPopAttrib();
            return false;
        }
        failedTargets = TargetFailureKey{};
    }

    frameMin = FLT_MAX;
    frameMax = -FLT_MAX;
    if (panel->adjustSplattingToZoom()) {
        minInUse = &frameMin;
        maxInUse = &frameMax;
    } else {
        minInUse = &persistentMin;
        maxInUse = &persistentMax;
    }
    OpenGlConfigManager::getInst().setAntiAliasing(false);

    generateDensityMap();
    // No later pass may be rejected by the depth test the density pass leaves on.
    glDisable(GL_DEPTH_TEST);
    if (panel->splattingEnabled())
        computeSplatField();
    glFinish();
    computeSplatFieldMinMaxWithGPUReduction();
    generateDiffuseMap();

    if (!panel->keepOriginalGraphImageInBackground()) {
        const Color bg = widget->getScene()->getBackgroundColor();
        glClearColor(bg.getR() / 255.f, bg.getG() / 255.f, bg.getB() / 255.f, 0.f);
        glClearStencil(0xFFFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (panel->bumpmapSplatting()) {
        generateNormalMap();
        renderSplatFieldWithBumpMapping();
    } else {
        renderSplatFieldWithColorMapping();
    }
    needsSetup = false;
    glFinish();

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    return true;
}

void GraphSplattingInteractorComponent::generateDensityMap() {
    GlScene *scene = glWidget->getScene();
    GlGraphComposite *composite = scene->getGlGraphComposite();
    GlGraphInputData *compositeData = composite->getInputData();
    PropertyInterface *sizeProperty = inputData->getProperty(GlGraphInputData::VIEW_SIZE);
    auto *sizes = dynamic_cast<SizeProperty *>(sizeProperty);

    densityTarget->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    layerCamera->initGl();
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    GlGraphRenderingParameters workingParameters = composite->getRenderingParameters();
    const GlGraphRenderingParameters savedParameters = workingParameters;
    GlCPULODCalculator calculator;
    auto visitor = std::make_unique<GlLODSceneVisitor>(&calculator, inputData.get());

    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    const auto viewport = scene->getViewport();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const bool restrictEdges = panel->edgeSplattingRestriction();
    const bool edges = panel->edgeSplatting();
    if (edges) {
        calculator.setEntityFilter(4);
        workingParameters.setDisplayEdges(true);
        workingParameters.setDisplayNodes(false);
        composite->setRenderingParameters(workingParameters);
        inputData->setRenderingParameters(&workingParameters);
        {
            GlLayer fakeLayer("fakeLayer", layerCamera, false);
            fakeLayer.acceptVisitor(visitor.get());
            composite->acceptVisitor(visitor.get());
            calculator.compute(viewport, viewport);
            const GlEdge::Batch batch;
            for (const LayerLODUnit &layer : calculator.getResult())
                for (std::size_t i = 0; i < layer.edgesLODVector.size(); ++i) {
                    const ComplexEntityLODUnit &entry = layer.edgesLODVector[i];
                    if (i + edgePrefetchDistance < layer.edgesLODVector.size())
                        GlEdge(layer.edgesLODVector[i + edgePrefetchDistance].id)
                            .prefetch(inputData.get());
                    if (restrictEdges &&
                        !edgeEndsTouchViewport(*graph, edge(entry.id), inputData.get(),
                                               *layerCamera, w, h))
                        continue;
                    GlEdge(entry.id).draw(entry.lod, inputData.get(), layerCamera);
                }
        }
    } else {
        calculator.setEntityFilter(2);
        workingParameters.setDisplayNodes(true);
        workingParameters.setDisplayEdges(false);
        composite->setRenderingParameters(workingParameters);
        {
            GlLayer fakeLayer("fakeLayer", layerCamera, false);
            fakeLayer.acceptVisitor(visitor.get());
            composite->acceptVisitor(visitor.get());
            for (const LayerLODUnit &layer : calculator.getResult())
                for (const ComplexEntityLODUnit &entry : layer.nodesLODVector)
                    GlNode(entry.id).draw(100.f, inputData.get(), layerCamera);
        }
    }
    visitor.reset();
    glDisable(GL_BLEND);
    densityTarget->release();
    currentFieldTexture = densityTexture;

    if (edges && panel->bumpmapSplatting() &&
        (panel->useGraphColorsForDiffuseMap() || panel->useMeanGraphColorsForDiffuseMap())) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        const bool meanColors = panel->useMeanGraphColorsForDiffuseMap();
        QGLFramebufferObject *target = meanColors ? densityTarget.get() : graphColorTarget.get();
        target->bind();
        glDrawBuffer(meanColors ? GL_COLOR_ATTACHMENT3_EXT : GL_COLOR_ATTACHMENT0_EXT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (meanColors) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
        }
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);

        workingParameters.setEdgeSizeInterpolate(false);
        workingParameters.setEdgesMaxSizeToNodesSize(false);
        composite->setRenderingParameters(workingParameters);

        const float radius = static_cast<float>(splattingRadius());
        const float sigma = panel->getSplattingSigma();
        SizeProperty widened(graph, "");
        for (edge e : graph->edges()) {
            const Size s = sizes ? sizes->getEdgeValue(e) : Size(1, 1, 1);
            Size out;
            for (unsigned k = 0; k < 3; ++k)
                out[k] = ((s[k] * (radius / 5.f)) * (sigma / 3.f)) * 20.f;
            widened.setEdgeValue(e, out);
        }
        for (node n : graph->nodes())
            widened.setNodeValue(n, sizes ? sizes->getNodeValue(n) : Size(1, 1, 1));
        compositeData->setProperty(GlGraphInputData::VIEW_SIZE, &widened);

        layerCamera->initGl();
        {
            const GlEdge::Batch batch; // sent before the size slot is restored
            for (const LayerLODUnit &layer : calculator.getResult())
                for (const ComplexEntityLODUnit &entry : layer.edgesLODVector) {
                    if (restrictEdges && !edgeEndsTouchViewport(*graph, edge(entry.id),
                                                                compositeData, *layerCamera, w, h))
                        continue;
                    GlEdge(entry.id).draw(entry.lod, compositeData, layerCamera);
                }
        }
        compositeData->setProperty(GlGraphInputData::VIEW_SIZE, sizeProperty);
        target->release();
        glPopAttrib();
    }

    composite->setRenderingParameters(savedParameters);
    inputData->setRenderingParameters(composite->getRenderingParametersPointer());
}

bool GraphSplattingInteractorComponent::coversScene(GlMainWidget *widget) const {
    // Only when draw() cannot fall back to the scene's picture: targets made at this size.
    return canDraw && glWidget && widget && inputData && panel && colorTarget &&
           colorTarget->width() == widget->width() && colorTarget->height() == widget->height() &&
           !panel->keepOriginalGraphImageInBackground();
}

void GraphSplattingInteractorComponent::blurPasses(GLuint input, GLuint intermediate,
                                                   float clearLevel) {
    const std::vector<float> weights =
        gaussianKernel(splattingRadius(), panel->getSplattingSigma());
    blurProgram->activate();
    blurProgram->setUniformFloatArray("gaussianKernel", static_cast<int>(weights.size()),
                                      weights.data());
    blurProgram->setUniformBool("horizontalPass", true);
    blurProgram->setUniformTextureSampler("densityMap", 0);
    blurProgram->setUniformFloat("stepW", 1.f / static_cast<float>(width));
    blurProgram->setUniformFloat("stepH", 1.f / static_cast<float>(height));

    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    glClearColor(clearLevel, clearLevel, clearLevel, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawTexturedQuad(width, height, input);

    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClearColor(clearLevel, clearLevel, clearLevel, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    blurProgram->setUniformBool("horizontalPass", false);
    drawTexturedQuad(width, height, intermediate);
    blurProgram->desactivate();
}

void GraphSplattingInteractorComponent::computeSplatField() {
    densityTarget->bind();
    screenCamera->initGl();
    blurPasses(densityTexture, horizontalBlurTexture, 0.f);
    densityTarget->release();
    currentFieldTexture = splatFieldTexture;
}

void GraphSplattingInteractorComponent::computeSplatFieldMinMaxWithGPUReduction() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    reductionTarget->bind();
    const int s = reductionTarget->width();
    glViewport(0, 0, s, s);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, s, 0, s, -1, 1);

    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClearColor(FLT_MAX, -FLT_MAX, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    setMaterial(Color(255, 255, 255, 255));
    drawTexturedQuad(width, height, currentFieldTexture);

    int passes = 0;
    while ((1 << passes) < s)
        ++passes;
    reductionProgram->activate();
    reductionProgram->setUniformTextureSampler("inputTexture", 0);
    reductionProgram->setUniformFloat("step", 1.f / static_cast<float>(s));
    glEnable(GL_TEXTURE_2D);
    GLuint source = reductionTexture0;
    GLenum destination = GL_COLOR_ATTACHMENT1_EXT;
    GLenum lastWritten = GL_COLOR_ATTACHMENT0_EXT;
    int side = s;
    float extent = 0.5f;
    for (int pass = 0; pass < passes; ++pass) {
        glDrawBuffer(destination);
        glBindTexture(GL_TEXTURE_2D, source);
        side /= 2;
        drawSquare(static_cast<float>(side), extent);
        lastWritten = destination;
        const bool wroteOne = destination == GL_COLOR_ATTACHMENT1_EXT;
        source = wroteOne ? reductionTexture1 : reductionTexture0;
        destination = wroteOne ? GL_COLOR_ATTACHMENT0_EXT : GL_COLOR_ATTACHMENT1_EXT;
        extent *= 0.5f;
    }
    glDisable(GL_TEXTURE_2D);
    reductionProgram->desactivate();

    glReadBuffer(lastWritten);
    float texel[4] = {0.f, 0.f, 0.f, 0.f};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel);
    reductionTarget->release();
    // Strict tests: a NaN never replaces a stored extreme.
    if (*minInUse > texel[0])
        *minInUse = texel[0];
    if (texel[1] > *maxInUse)
        *maxInUse = texel[1];
    glPopAttrib();
}

void GraphSplattingInteractorComponent::mapField(GLuint lookupTexture, bool setMappingType) {
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, lookupTexture);
    glActiveTexture(GL_TEXTURE0);
    colorMappingProgram->activate();
    colorMappingProgram->setUniformTextureSampler("colorScale", 1);
    colorMappingProgram->setUniformTextureSampler("densityMap", 0);
    colorMappingProgram->setUniformFloat("min", *minInUse);
    colorMappingProgram->setUniformFloat("max", *maxInUse);
    if (setMappingType)
        colorMappingProgram->setUniformBool("logMapping", panel->getMappingType() == 0);
    drawTexturedQuad(width, height, currentFieldTexture);
    colorMappingProgram->desactivate();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, 0);
    glDisable(GL_TEXTURE_1D);
    glActiveTexture(GL_TEXTURE0);
}

void GraphSplattingInteractorComponent::generateDiffuseMap() {
    colorTarget->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    screenCamera->initGl();
    glClearColor(1.f, 1.f, 1.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    mapField(colorScaleTexture, true);
    colorTarget->release();

    if (!graphColorCondition())
        return;

    graphColorTarget->bind();
    screenCamera->initGl();
    if (panel->useMeanGraphColorsForDiffuseMap()) {
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, colorSumTexture);
        glActiveTexture(GL_TEXTURE0);
        colorSplattingProgram->activate();
        colorSplattingProgram->setUniformTextureSampler("densityTexture", 0);
        colorSplattingProgram->setUniformTextureSampler("colorSumTexture", 1);
        drawTexturedQuad(width, height, densityTexture);
        colorSplattingProgram->desactivate();
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }

    // The blur never discards, so the white clear of both passes is overwritten everywhere.
    blurPasses(graphColorTexture, colorBlurTexture, 1.f);
    graphColorTarget->release();
}

void GraphSplattingInteractorComponent::renderSplatFieldWithColorMapping() {
    screenCamera->initGl();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    setMaterial(Color(255, 255, 255, 255));
    drawTexturedQuad(width, height, diffuseMapTexture);
}

void GraphSplattingInteractorComponent::generateNormalMap() {
    colorTarget->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    screenCamera->initGl();
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The mapping type stays as the diffuse map set it earlier in the frame.
    mapField(grayRampTexture, false);

    const std::string filterName = panel->getNormalMapFilterName();
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    GlShaderProgram *program = normalMap9x9Program.get();
    const float *table = filter9x9;
    int count = 72;
    if (filterName == SOBEL_3X3 || filterName == PREWITT_3X3) {
        program = normalMap3x3Program.get();
        table = filterName == SOBEL_3X3 ? sobelFilter3x3 : prewittFilter3x3;
        count = 6;
    } else if (filterName == SOBEL_5X5 || filterName == PREWITT_5X5) {
        program = normalMap5x5Program.get();
        table = filterName == SOBEL_5X5 ? sobelFilter5x5 : prewittFilter5x5;
        count = 20;
    }
    program->activate();
    program->setUniformTextureSampler("splatTexture", 0);
    // A view one pixel wide or high would make 1 / (W - 1) infinite.
    program->setUniformFloat("stepWidth", static_cast<float>(1.0 / std::max(width - 1, 1)));
    program->setUniformFloat("stepHeight", static_cast<float>(1.0 / std::max(height - 1, 1)));
    program->setUniformFloatArray("filter", count, table);
    program->setUniformFloat("scaleFactor", panel->getBumpmappingScaleFactor());
    drawTexturedQuad(width, height, heightTexture);
    program->desactivate();
    colorTarget->release();
}

void GraphSplattingInteractorComponent::renderSplatFieldWithBumpMapping() {
    QuadBuffers &buffers = quadBuffersOfCurrentContext();
    if (buffers.quadVerticesVboId == 0) {
        glGenBuffers(1, &buffers.quadVerticesVboId);
        glBindBuffer(GL_ARRAY_BUFFER, buffers.quadVerticesVboId);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad_verts), quad_verts, GL_STATIC_DRAW);
        glGenBuffers(1, &buffers.quadIndicesVboId);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.quadIndicesVboId);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quad_indices), quad_indices, GL_STATIC_DRAW);
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(width * 0.5f, height * 0.5f, 0.f);
    // z scaled by 1, not 0: a singular model-view would leave the normal matrix undefined.
    glScalef(width * 0.5f, height * 0.5f, 1.f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glEnable(GL_STENCIL_TEST);

    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, graphColorCondition() ? blurredColorTexture : diffuseMapTexture);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, normalMapTexture);

    constexpr GLsizei stride = 16 * sizeof(float);
    auto offset = [](int floats) {
        return reinterpret_cast<const void *>(static_cast<uintptr_t>(floats * sizeof(float)));
    };
    glBindBuffer(GL_ARRAY_BUFFER, buffers.quadVerticesVboId);
    glVertexPointer(4, GL_FLOAT, stride, offset(0));
    glNormalPointer(GL_FLOAT, stride, offset(12));
    glClientActiveTexture(GL_TEXTURE4);
    glTexCoordPointer(3, GL_FLOAT, stride, offset(9));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE3);
    glTexCoordPointer(3, GL_FLOAT, stride, offset(6));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, stride, offset(4));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);

    bumpmappingProgram->activate();
    bumpmappingProgram->setUniformVec3Float("dirToEye", Vec3f(0.f, 0.f, 1.f));
    bumpmappingProgram->setUniformVec3Float("dirToLight", Vec3f(0.f, 0.f, 1.f));
    bumpmappingProgram->setUniformTextureSampler("normalMap", 0);
    bumpmappingProgram->setUniformTextureSampler("diffuseMap", 1);
    bumpmappingProgram->setUniformColor("lightAmbientColor", panel->getAmbientColor());
    bumpmappingProgram->setUniformColor("lightDiffuseColor", panel->getDiffuseColor());
    bumpmappingProgram->setUniformColor("lightSpecularColor", panel->getSpecularColor());
    bumpmappingProgram->setUniformTextureSampler("enableSpecular", panel->useSpecular() ? 1 : 0);
    bumpmappingProgram->setUniformFloat("specularExponent", panel->getSpecularExponent());
    bumpmappingProgram->setUniformBool("heightToAlpha",
                                       panel->useGraphColorsForDiffuseMap() ||
                                           panel->useMeanGraphColorsForDiffuseMap());

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.quadIndicesVboId);
    glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, nullptr);

    bumpmappingProgram->desactivate();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glClientActiveTexture(GL_TEXTURE4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE3);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glPopAttrib();
}

} // namespace cvn
