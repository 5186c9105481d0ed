#ifndef GRAPHSPLATTINGINTERACTOR_H
#define GRAPHSPLATTINGINTERACTOR_H

#include <corvena/GLInteractor.h>
#include <corvena/Interactor.h>
#include <corvena/Plugin.h>

#include <corvena/GlObjects.h>

#include "ColorBar.h"
#include "SplattingExtrasWidget.h"

#include <GL/glew.h>

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

class QByteArray;
class QTimer;

namespace cvn {
class GlMainWidget;
}
class GraphSplattingInteractorConfigWidget;

namespace cvn {

class Camera;
class ColorProperty;
class GlCPULODCalculator;
class GlEdgeBuffers;
class GlNodeBuffers;
class GlGraphComposite;
class GlGraphInputData;
class GlGraphRenderingParameters;
class GlLODSceneVisitor;
class GlMainWidget;
class GlShaderProgram;
class Graph;
class PropertyInterface;
class StageClock;
struct FrameKey;
struct RenderTargets;

/// Draws a view's graph as a GPU density picture: element counts per pixel, a Gaussian
/// splat field, normalised through a colour scale or lit as a relief.
class GraphSplattingInteractorComponent : public GLInteractorComponent {
    Q_OBJECT
    // For programs that draw until the picture is complete (corvena-render --progressive).
    Q_PROPERTY(bool refining READ refining)
    Q_PROPERTY(int pictureFrames READ pictureFrames)
public:
    /// extras, when given, adds the colour bar, equalised mapping, weights and contours.
    explicit GraphSplattingInteractorComponent(GraphSplattingInteractorConfigWidget *panel,
                                               SplattingExtrasWidget *extras = nullptr);
    /// A fresh renderer bound to the same panel and extras; nothing else is copied.
    GraphSplattingInteractorComponent(const GraphSplattingInteractorComponent &other);
    GraphSplattingInteractorComponent &
    operator=(const GraphSplattingInteractorComponent &) = delete;
    ~GraphSplattingInteractorComponent() override;

    void viewChanged(View *view) override;
    /// Uninstalled: the host's anti-aliasing comes back.
    void clear() override;
    bool draw(GlMainWidget *widget) override;
    /// The same frame with each stage timed by clock (when not null).
    bool draw(GlMainWidget *widget, StageClock *clock);
    bool compute(GlMainWidget *widget) override;
    /// True when draw() will clear the view and draw its output over all of it.
    bool coversScene(GlMainWidget *widget) const override;
    /// The colour bar of the last frame, when the extras show it.
    QRectF paintOverlay(QPainter &painter, const QSizeF &area, GlMainWidget *widget) override;

    /// The last frame's field ("field": what the colour scale maps) or counts ("density",
    /// before the blur) as "width", "height", "data" (little-endian float32, row 0 at the
    /// top), "min" and "max"; or "error" with the reason.
    Q_INVOKABLE QVariantMap fieldArray(const QString &which);

    /// The largest radius whose blur program fits this GL implementation.
    static int maximumRadius();

    /// Quick frames for big graphs: while the camera moves, the last complete field moved
    /// with it (preview); a density drawn in pieces over frames when a frame would take
    /// longer than the budget (refinement). Auto: on only where full frames are slow (10^5
    /// edges or more, or a last full frame of 50 ms or more; refinement: a frame estimated
    /// above the budget, whose passes over the whole view leave at least half of the budget
    /// to the edges). Never where the widget asks for complete frames. With extras, the
    /// extras' choices replace these whenever the panel or the extras announce a change.
    using Progressive = ProgressiveMode;
    void setPreview(Progressive mode) { previewMode = mode; }
    void setRefinement(Progressive mode) { refinementMode = mode; }
    /// How long the camera must be still before the full frame (ms).
    void setSettleTime(int milliseconds);
    /// The time a frame of a refined picture may take (ms).
    void setFrameBudget(int milliseconds) { budgetMs = std::max(milliseconds, 1); }
    /// A picture is being built over frames.
    bool refining() const { return refinement.next > 0; }
    /// The frames the last complete picture took: 1, or its pieces.
    int pictureFrames() const { return lastPictureFrames; }

protected:
    void timerEvent(QTimerEvent *event) override;

public slots:
    void configurationModified();

private:
    friend class GraphSplattingRendererTestAccess;

    /// The extremes the mapping normalises by; a NaN never replaces a stored one.
    struct Extremes {
        float min = FLT_MAX, max = -FLT_MAX;
        void include(std::pair<float, float> found) {
            if (min > found.first)
                min = found.first;
            if (found.second > max)
                max = found.second;
        }
    };

    void setupInteractor();
    /// The extras' quick-frame choices, when there are extras.
    void applyQuickFrameSettings();
    /// (Re)builds the uniform-colour input data on the graph the view's scene shows.
    void bindGraph();
    /// True while the input data is made for the scene's composite and the graph it shows now.
    bool boundToSceneGraph() const;
    /// Deletes what viewChanged built, with some context of the group current; the panel may
    /// already be gone in the destructor.
    void releaseViewObjects(bool disconnectPanel);
    void createShaders();
    /// The target set at w x h, made when missing or of another size. False, with one warning
    /// per cause, when the GL limits or the driver refuse it; nothing is left allocated then.
    bool ensureRenderTargets(int w, int h);
    /// Warns about a render-target failure the first time this renderer meets its cause.
    void warnTargetFailure(unsigned cause, const QByteArray &message);
    /// Per-frame extremes when following the zoom, else the ones kept since the last setup.
    Extremes &chooseExtremes();

    /// The stages before the output: density, splat field, extremes, diffuse and normal map.
    /// False when the density was a piece of a refined picture, more to come.
    bool computeMaps(StageClock *clock, const FrameKey &key);
    bool previewOn() const;
    bool refinementOn() const;
    /// Whether this frame may be a preview of the last complete maps moved to key's camera.
    bool previewApplies(const FrameKey &key) const;
    /// The textures the output shows: the diffuse map and, for the relief, the normal map.
    struct OutputMaps {
        GLuint diffuse = 0, normal = 0;
    };
    /// The maps of a preview: the last complete field and maps moved to key's camera.
    OutputMaps previewMaps(const FrameKey &key);
    /// The thin line at the top of the view that tells how much of a picture is drawn.
    void drawRefinementMark();
    // The stages of a frame, in order; see draw().
    void generateDensityMap();
    // Its three passes; parameters are the composite's, changed for the pass.
    void drawEdgeDensity(GlCPULODCalculator &calculator, GlLODSceneVisitor &visitor,
                         GlGraphRenderingParameters &parameters);
    /// The same count from the edges' shapes kept in GPU buffers, when no pass needs the
    /// edges one by one (no viewport test, no graph colours).
    void drawEdgeDensityFromBuffers(GlGraphRenderingParameters &parameters);
    void drawNodeDensity(GlGraphRenderingParameters &parameters);
    void drawEdgeColors(const GlCPULODCalculator &calculator,
                        GlGraphRenderingParameters &parameters);
    /// The blurred density; returns the field texture.
    GLuint computeSplatField();
    /// The two Gaussian passes over the bound target: input -> attachment 1 (intermediate)
    /// -> attachment 2, each writing every texel.
    void blurPasses(GLuint input, GLuint intermediate);
    /// The blur of input, as the plan says, into attachment 2 (second) of the bound target.
    void blur(GLuint input, GLuint first, GLuint second, float clearLevel);
    /// The smallest and largest value of field, read back from the GPU.
    std::pair<float, float> reduceField(GLuint field);
    /// field through the colour mapping program into the bound draw buffer, looked up in a
    /// 1-D texture; setMappingType also sets log or linear from the panel.
    void mapField(GLuint field, const Extremes &extremes, GLuint lookupTexture,
                  bool setMappingType);
    void generateDiffuseMap(GLuint field, const Extremes &extremes);
    /// Clears the view to its background unless the graph's picture stays under the splat.
    void clearView(GlMainWidget *widget);
    void renderSplatFieldWithColorMapping(GLuint diffuse);
    void generateNormalMap(GLuint field, const Extremes &extremes);
    /// The 9x9 filter's normal map through its sums; false (nothing drawn) when the sums'
    /// target cannot be made. Starts and ends with the colour target bound.
    bool normalMapInTwoPasses(float stepW, float stepH);
    void renderSplatFieldWithBumpMapping(const OutputMaps &maps);
    /// The maps a frame that made them shows.
    OutputMaps madeMaps() const;

    /// The radius the stages use: the panel's, clamped to what the GPU accepts (and the panel
    /// set to it, with one warning that says why).
    int splattingRadius() const;
    /// The blur's radius and sigma in device pixels: the panel's times the widget's look scale.
    int blurRadius() const;
    float blurSigma() const;
    /// How the blur runs: passes of passRadius taps at 1 / reduction of the resolution.
    struct BlurPlan {
        int passRadius = 1;
        float passSigma = 0.f;
        int reduction = 1;
    };
    BlurPlan blurPlan() const;
    /// A blur of plan.reduction > 1 over the bound target: the input averaged down by
    /// halvings, blurred there, drawn back up with linear filtering. Attachments 1 and 2 hold
    /// the steps; the result ends in attachment 2, as with blurPasses.
    void reducedBlur(GLuint input, GLuint first, GLuint second, float clearLevel,
                     const BlurPlan &plan);
    /// Anti-aliasing of the host's drawing is off while the splat draws; this puts the
    /// setting from before back.
    void releaseAntiAliasing();
    bool graphColorCondition() const;

    // The reading aids of the extras widget; without one each is off.
    splatscale::Mapping mapping() const;
    /// The numeric property chosen as weight, when the graph has it.
    const PropertyInterface *weightProperty() const;
    /// Offers the graph's numeric properties as weights when they changed.
    void updateWeightChoices();
    /// One warning per property version about the weights that do not count.
    void warnInvalidWeights(const PropertyInterface &weights, bool edges);
    /// Changes when the weighted colours of the GPU buffers must be made again.
    std::uint64_t weightsKey(const PropertyInterface *weights, bool perFrame);
    /// The edges the density passes take, one by one, as the LOD calculator finds them.
    void collectEdges(GlCPULODCalculator &calculator, GlLODSceneVisitor &visitor,
                      GlGraphRenderingParameters &parameters);
    /// The table of the equalised mapping from a sample of field, read back; false when the
    /// table held was kept.
    bool updateEqualisation(GLuint field, const Extremes &extremes);
    /// field sampled at up to 512 x 512 points (all of them when the view is smaller).
    std::vector<float> sampleField(GLuint field);
    /// The scale the colour bar and the panel's strip show, from this frame's extremes.
    void updateScale(const Extremes &extremes);
    /// Iso-lines of field over the bound draw buffer.
    void drawContours(GLuint field, const Extremes &extremes);
    /// The colour mapping through the equalisation table into the bound draw buffer.
    void mapFieldEqualised(GLuint field, const Extremes &extremes, GLuint lookupTexture);
    int width() const;
    int height() const;

    GraphSplattingInteractorConfigWidget *panel;
    QPointer<SplattingExtrasWidget> extras; // a child of the panel
    Graph *graph = nullptr;
    GlGraphComposite *boundComposite = nullptr; // the composite inputData was made for
    std::uint64_t boundGraphIdentity = 0;       // and its graph's identity then
    std::unique_ptr<GlShaderProgram> colorMappingProgram, blurProgram, normalMap3x3Program,
        normalMap5x5Program, normalMap9x9Program, bumpmappingProgram, reductionProgram,
        colorSplattingProgram;
    int lastRadius = 0;
    Extremes persistentExtremes, frameExtremes, pieceExtremes;
    Extremes *extremesInUse = &frameExtremes;
    GLuint lastField = 0; // the field the last frame mapped: the density or the splat field
    QPointer<GlMainWidget> glWidget; // the view may go before the interactor
    std::unique_ptr<RenderTargets> targets;
    // What the maps in the targets were made from, when they are complete.
    std::unique_ptr<FrameKey> lastFrame;
    GlTexture colorScaleTexture;
    GlTexture grayRampTexture;
    Camera *layerCamera = nullptr;
    std::unique_ptr<Camera> screenCamera;
    bool needsSetup = true;
    Progressive previewMode = Progressive::Auto, refinementMode = Progressive::Auto;
    int settleMs = 150, budgetMs = 100;
    QTimer *settleTimer = nullptr; // a child; fires when the camera has been still long enough
    bool settleDue = false;
    Extremes lastFullExtremes; // those maps' extremes, held by previews
    // Frames timed on screen: the last complete one and the last piece, with their edges.
    struct MeasuredFrames {
        struct Frame {
            double ms = -1;
            std::size_t edges = 0;
        } full, piece;
    } measured;
    bool lastFrameFull = false, lastFramePiece = false;
    /// What a frame costs: the full-view passes, and each edge counted on top.
    struct FrameCost {
        double fixedMs, perEdgeMs;
    };
    /// From the frames measured, or from llvmpipe's costs scaled to the view.
    FrameCost frameCost() const;
    bool showingComplete = false; // the last frame drawn showed a complete picture
    bool mapsInPieces = false;    // the last maps were a refined picture's
    // A picture drawn in pieces: edges [0, next) of total are in the density so far.
    struct Refinement {
        std::unique_ptr<FrameKey> key;
        std::size_t next = 0, total = 0;
        int frames = 0;
    } refinement;
    int lastPictureFrames = 0;
    // The edges of the buffers' order the density pass draws, and whether it clears first.
    struct DensityRange {
        std::size_t first = 0, end = ~std::size_t(0);
        bool clear = true;
    } densityRange;
    bool canDraw = false;      // held back after a new view until the start-up timer fires
    int startupTimer = 0;      // the pending start-up timer, 0 when none
    float lookScale = 1.f;     // the widget's, for the frame being drawn
    int heldAntiAliasing = -1; // the host's setting before the splat drew, -1 when not held
    std::unique_ptr<GlGraphInputData> inputData;
    unsigned bindings = 0; // counts bindGraph, so buffers made for an earlier graph are known
    std::unique_ptr<GlEdgeBuffers> edgeBuffers;
    unsigned edgeBuffersBinding = 0;
    std::unique_ptr<GlNodeBuffers> nodeBuffers;
    unsigned nodeBuffersBinding = 0;
    std::unique_ptr<ColorProperty> uniformColor;
    unsigned frameBufferGeneration = 0; // counts target set creations, so reuse can be observed
    // The size and limits at which the targets last failed: not retried until one changes.
    struct TargetFailureKey {
        int width = -1, height = -1, maxTexture = -1, maxRenderbuffer = -1;
        bool operator==(const TargetFailureKey &o) const {
            return width == o.width && height == o.height && maxTexture == o.maxTexture &&
                   maxRenderbuffer == o.maxRenderbuffer;
        }
    } failedTargets;
    unsigned warnedTargetFailures = 0; // bit set of the causes already reported
    mutable bool warnedRadiusClamp = false;
    unsigned warnedNoEdgesBinding = 0; // the graph binding last told it has no edges

    std::unique_ptr<GlShaderProgram> equalisedMappingProgram, contourProgram;
    std::unique_ptr<GlShaderProgram> normalSumsProgram, normalFromSumsProgram;
    GlTexture equalisationTexture; // 1-D float: the colour position of each bin
    std::vector<float> equalisation;
    Extremes equalisedFor;          // the extremes the table was made with
    bool equalisationValid = false; // made since the last setup
    splatscale::Scale scale;        // what the last computed frame mapped
    bool scaleHeld = false;
    QStringList weightChoices;
    std::pair<const void *, std::uint64_t> warnedWeights{nullptr, 0};
    std::pair<const void *, std::uint64_t> lastWeights{nullptr, 0};
    std::uint64_t weightsGeneration = 0;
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
