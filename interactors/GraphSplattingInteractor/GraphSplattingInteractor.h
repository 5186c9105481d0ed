#ifndef GRAPHSPLATTINGINTERACTOR_H
#define GRAPHSPLATTINGINTERACTOR_H

#include <corvena/GLInteractor.h>
#include <corvena/Interactor.h>
#include <corvena/Plugin.h>

#include <GL/glew.h>

#include <QPointer>

#include <memory>
#include <string>

class QByteArray;
class QGLFramebufferObject;

namespace cvn {
class GlMainWidget;
}
class GraphSplattingInteractorConfigWidget;

namespace cvn {

class Camera;
class ColorProperty;
class GlGraphComposite;
class GlGraphInputData;
class GlMainWidget;
class GlShaderProgram;
class Graph;

/// Draws a view's graph as a GPU density picture: element counts per pixel, a Gaussian
/// splat field, normalised through a colour scale or lit as a relief.
class GraphSplattingInteractorComponent : public GLInteractorComponent {
    Q_OBJECT
public:
    explicit GraphSplattingInteractorComponent(GraphSplattingInteractorConfigWidget *panel);
    /// A fresh renderer bound to the same panel; nothing else is copied.
    GraphSplattingInteractorComponent(const GraphSplattingInteractorComponent &other);
    GraphSplattingInteractorComponent &
    operator=(const GraphSplattingInteractorComponent &) = delete;
    ~GraphSplattingInteractorComponent() override;

    void viewChanged(View *view) override;
    bool draw(GlMainWidget *widget) override;
    bool compute(GlMainWidget *widget) override;
    /// True when draw() will clear the view and draw its output over all of it.
    bool coversScene(GlMainWidget *widget) const override;

    /// The largest radius whose blur program fits this GL implementation.
    static int maximumRadius();

protected:
    void timerEvent(QTimerEvent *event) override;

public slots:
    void configurationModified();

private:
    friend class GraphSplattingRendererTestAccess;

    void setupInteractor();
    /// (Re)builds the uniform-colour input data on the graph the view's scene shows.
    void bindGraph();
    /// Deletes what viewChanged built; the panel may already be gone in the destructor.
    void releaseViewObjects(bool disconnectPanel);
    void createShaders();
    /// False, with one warning per cause, when the GL limits or the driver refuse a target;
    /// nothing is left allocated then.
    bool createFrameBuffers(int width, int height);
    /// Warns about a render-target failure the first time this renderer meets its cause.
    void warnTargetFailure(unsigned cause, const QByteArray &message);
    void destroyFrameBuffers();
    void generateDensityMap();
    void computeSplatField();
    /// The two Gaussian passes over the bound target: input -> attachment 1 (intermediate)
    /// -> attachment 2, each cleared to (level, level, level, 0) first.
    void blurPasses(GLuint input, GLuint intermediate, float clearLevel);
    /// The current field through the colour mapping program into the bound draw buffer,
    /// looked up in a 1-D texture; setMappingType also sets log or linear from the panel.
    void mapField(GLuint lookupTexture, bool setMappingType);
    void computeSplatFieldMinMaxWithGPUReduction();
    void generateDiffuseMap();
    void renderSplatFieldWithColorMapping();
    void generateNormalMap();
    void renderSplatFieldWithBumpMapping();
    /// The radius the stages use: the panel's, clamped to what the GPU accepts.
    int splattingRadius() const;
    bool graphColorCondition() const;
    /// Side of the square reduction target: the smallest power of two not below either side.
    static int reductionSize(int width, int height);

    GraphSplattingInteractorConfigWidget *panel;
    Graph *graph = nullptr;
    GlGraphComposite *boundComposite = nullptr; // the composite inputData was made for
    std::unique_ptr<GlShaderProgram> colorMappingProgram, blurProgram, normalMap3x3Program,
        normalMap5x5Program, normalMap9x9Program, bumpmappingProgram, reductionProgram,
        colorSplattingProgram;
    int lastRadius = 0;
    int width = 0, height = 0;
    float persistentMin, persistentMax;
    float *minInUse = nullptr, *maxInUse = nullptr;
    float frameMin, frameMax;
    QPointer<GlMainWidget> glWidget; // the view may go before the interactor
    std::unique_ptr<QGLFramebufferObject> densityTarget, colorTarget, reductionTarget,
        graphColorTarget;
    GLuint currentFieldTexture = 0;
    GLuint colorScaleTexture = 0;
    GLuint grayRampTexture = 0;
    Camera *layerCamera = nullptr;
    std::unique_ptr<Camera> screenCamera;
    GLuint densityTexture = 0, horizontalBlurTexture = 0, splatFieldTexture = 0,
           diffuseMapTexture = 0, heightTexture = 0, normalMapTexture = 0, reductionTexture0 = 0,
           reductionTexture1 = 0, graphColorTexture = 0, colorBlurTexture = 0,
           blurredColorTexture = 0, colorSumTexture = 0;
    bool needsSetup = true;
    std::unique_ptr<GlGraphInputData> inputData;
    std::unique_ptr<ColorProperty> uniformColor;
    unsigned frameBufferGeneration = 0; // counts createFrameBuffers, so reuse can be observed
    // The size and limits at which the targets last failed: not retried until one changes.
    struct TargetFailureKey {
        int width = -1, height = -1, maxTexture = -1, maxRenderbuffer = -1;
        bool operator==(const TargetFailureKey &o) const {
            return width == o.width && height == o.height && maxTexture == o.maxTexture &&
                   maxRenderbuffer == o.maxRenderbuffer;
        }
    } failedTargets;
    unsigned warnedTargetFailures = 0; // bit set of the causes already reported
};

/// "Graph Splatting" on node-link views: the navigator and the splat renderer, with the
/// configuration panel.
class GraphSplattingInteractor : public GLInteractorComposite {
    Q_OBJECT
public:
    explicit GraphSplattingInteractor(const PluginContext *context);
    ~GraphSplattingInteractor() override;

    bool isCompatible(const std::string &viewName) const override;
    QWidget *configurationWidget() const override;
    unsigned int priority() const override;
    void construct() override;

    std::string name() const override { return "GraphSplattingInteractor"; }
    std::string author() const override { return "Corvena Team"; }
    std::string date() const override { return "21/10/2009"; }
    std::string info() const override { return "Graph Splatting"; }
    std::string release() const override { return "1.1"; }
    std::string corvenaRelease() const override { return "4.0"; }
    std::string group() const override { return "Visualization"; }

private:
    // Owned; guarded because a host may put it in a dock that deletes it first.
    QPointer<GraphSplattingInteractorConfigWidget> panel;
};

/// The same interactor on the scatter-plot view: every call goes to a node-link splatting
/// interactor obtained from the plug-in lister on first use.
class ScatterPlotSplatting : public Interactor {
    Q_OBJECT
public:
    ScatterPlotSplatting();
    ~ScatterPlotSplatting() override;

    bool isCompatible(const std::string &viewName) const override;
    QWidget *configurationWidget() const override;
    unsigned int priority() const override;
    QAction *action() const override;
    View *view() const override;
    QCursor cursor() const override;
    void construct() override;
    void setView(View *view) override;
    void install(QObject *target) override;
    void uninstall() override;
    void undoIsDone() override;

    std::string name() const override { return "ScatterPlotSplatting"; }
    std::string author() const override { return "Corvena Team"; }
    std::string date() const override { return "02/04/09"; }
    std::string info() const override { return "Scatter Plot splatting"; }
    std::string release() const override { return "1.1"; }
    std::string corvenaRelease() const override { return "4.0.0"; }
    std::string group() const override;

private:
    Interactor *getComponent() const;
    mutable std::unique_ptr<Interactor> component;
};

class GraphSplattingInteractorFactory : public FactoryInterface {
public:
    Plugin *createPluginObject(PluginContext *context) override;
};

class ScatterPlotSplattingFactory : public FactoryInterface {
public:
    Plugin *createPluginObject(PluginContext *context) override;
};

} // namespace cvn

#endif
