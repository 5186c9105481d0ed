#ifndef GRAPHSPLATTINGINTERACTOR_H
#define GRAPHSPLATTINGINTERACTOR_H

#include <corvena/GLInteractor.h>
#include <corvena/Interactor.h>
#include <corvena/Plugin.h>

#include "SplattingExtrasWidget.h"

#include <GL/glew.h>

#include <QPointer>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QByteArray;
class QTimer;
class GraphSplattingInteractorConfigWidget;

namespace cvn {

class GlMainWidget;
class Graph;
class PropertyInterface;
class StageClock;
class FramePlanner;
struct BlurPlan;
struct Extremes;
struct ExtremesInUse;
struct FrameKey;
struct FramePlan;
struct FrameSettings;
struct GpuResources;
struct MadeMaps;
struct MapSettings;
struct OutputMaps;
struct OutputSettings;
struct PieceRange;
struct ReadingAids;
struct ShownMaps;
struct ViewBinding;
struct Warnings;

/// Draws a view's graph as a GPU density picture: element counts per pixel, a Gaussian
/// splat field, normalised through a colour scale or lit as a relief.
///
/// A frame reads the panel and the extras once into settings, makes the frame's key from
/// them and from what the graph's drawing depends on, lets the planner choose what to draw
/// (the last maps again, a preview of them moved with the camera, a full frame or a piece of
/// a picture drawn over frames), runs the stages the plan needs and draws the output.
class GraphSplattingInteractorComponent : public GLInteractorComponent {
    Q_OBJECT
    // For programs that draw until the picture is complete (corvena-render --progressive).
    Q_PROPERTY(bool refining READ refining)
    Q_PROPERTY(int pictureFrames READ pictureFrames)
    // For programs that wait for the edges' bundles before the picture (corvena-render --bundle).
    Q_PROPERTY(bool bundling READ bundling)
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
    /// One frame; with a stage clock on the widget every stage is timed and the frame is a
    /// full one.
    bool draw(GlMainWidget *widget) override;
    bool compute(GlMainWidget *widget) override;
    /// True when draw() will clear the view and draw its output over all of it.
    bool coversScene(GlMainWidget *widget) const override;
    /// The colour bar of the last frame, when the extras show it.
    QRectF paintOverlay(QPainter &painter, const QSizeF &area, GlMainWidget *widget) override;

    /// The last frame's field ("field": what the colour scale maps) or counts ("density",
    /// before the blur) as "width", "height", "data" (little-endian float32, row 0 at the
    /// top), "min" and "max"; or "error" with the reason.
    Q_INVOKABLE QVariantMap fieldArray(const QString &which);
    /// The value of the last frame's field at a pixel of the view (device pixels, from the
    /// top left), as the colour bar counts it (see fieldUnit()): one texel read back, at the
    /// time of the call, nothing kept or done in frames. Invalid outside the view, before a
    /// complete picture, while a picture is drawn in pieces or after the view changed size.
    Q_INVOKABLE QVariant fieldValueAt(QPointF devicePixel);
    /// What the last frame's field counts: "edges per pixel" or "nodes per pixel", "WEIGHT
    /// per pixel (edges)" when weighted, with ", smoothed" when splatted; empty before a frame.
    Q_INVOKABLE QString fieldUnit() const;

    /// The largest radius whose blur program fits this GL implementation.
    static int maximumRadius();
    /// Bytes of the render targets held (the set and the targets of the renderer's own
    /// passes), as the GL reports them; 0 before the first frame.
    std::size_t renderTargetBytes() const;

    /// Quick frames for big graphs: while the camera moves, the last complete field moved
    /// with it (preview); a density drawn in pieces over frames when a frame would take
    /// longer than the budget (refinement). Auto: on only where full frames are slow (10^5
    /// edges or more, or a last full frame of 50 ms or more; refinement: a frame estimated
    /// above the budget, whose passes over the whole view leave at least half of the budget
    /// to the edges). Never where the widget asks for complete frames. With extras, the
    /// extras' choices replace these whenever the panel or the extras announce a change.
    using Progressive = ProgressiveMode;
    void setPreview(Progressive mode);
    void setRefinement(Progressive mode);
    /// How long the camera must be still before the full frame (ms).
    void setSettleTime(int milliseconds);
    /// The time a frame of a refined picture may take (ms).
    void setFrameBudget(int milliseconds);
    /// A picture is being built over frames.
    bool refining() const;
    /// The frames the last complete picture took: 1, or its pieces.
    int pictureFrames() const;
    /// The edges' bundles the last frame asked for are being made.
    bool bundling() const;

protected:
    void timerEvent(QTimerEvent *event) override;

public slots:
    void configurationModified();

private:
    friend class GraphSplattingRendererTestAccess;

    // ---- the view and its graph ----
    /// (Re)builds the uniform-colour input data on the graph the view's scene shows.
    void bindGraph();
    /// True while the input data is made for the scene's composite and the graph it shows now.
    bool boundToSceneGraph() const;
    /// Deletes what viewChanged built, with some context of the group current; the panel may
    /// already be gone in the destructor.
    void releaseViewObjects(bool disconnectPanel);
    /// Anti-aliasing of the host's drawing is off while the splat draws; this puts the
    /// setting from before back.
    void releaseAntiAliasing();

    // ---- the frame: settings, key, plan, stages, output; see draw() ----
    /// Whether widget can be drawn now: drawing enabled, bound to its graph, not zero-sized.
    bool readyToDraw(GlMainWidget *widget);
    /// The panel's and the extras' settings for a frame of widget, read once.
    FrameSettings readSettings(const GlMainWidget &widget);
    /// The host's anti-aliasing off while the splat draws, the setting before kept.
    void switchAntiAliasingOff();
    /// False, with the frame's one failure reported and nothing kept, when a part of the
    /// frame (a lookup texture, the element buffers) could not be made.
    bool framePartsMade(const MapSettings &settings, GLuint output);
    /// The edges drawn along their bundles when settings ask for them and they are ready,
    /// straight otherwise (the bundler started for them): the layout the private input data
    /// reads. Never the view's own layout.
    void applyBundles(const FrameSettings &settings);
    /// Drops the bundles and stops their bundler (the graph unbound).
    void releaseBundles();
    FrameKey frameKey(const GlMainWidget &widget, const MapSettings &settings) const;
    FramePlan planFrame(const FrameKey &key, const FrameSettings &settings, bool settingsApplied,
                        bool timed);
    /// The maps the plan asks for: those held, a preview of them, or made by the stages.
    ShownMaps frameMaps(const FramePlan &plan, const FrameKey &key, const MapSettings &settings,
                        StageClock *clock);
    /// Density, splat field, extremes, diffuse and normal map, into the targets.
    ShownMaps computeMaps(const FramePlan &plan, const FrameKey &key, const MapSettings &settings,
                          StageClock *clock);
    void drawOutput(const OutputMaps &maps, const OutputSettings &settings, GLuint framebuffer);

    // ---- the stages, each with its inputs and outputs ----
    void createShaders();
    /// Applies changed settings: the colour-scale texture and the persistent extremes (after
    /// a settings change), the blur program (when the blur's radius changed).
    void setupInteractor(const MapSettings &settings);
    /// The target set at w x h, made when missing or of another size. False, with one warning
    /// per cause, when the GL limits or the driver refuse it; nothing is left allocated then.
    bool ensureRenderTargets(int w, int h);
    bool createFrameBuffers(int width, int height);
    void destroyFrameBuffers();
    /// The elements counted per pixel (edges [range) of the buffers' order, for a piece),
    /// and the graph's own colours for the relief; returns the density texture, or 0 when the
    /// count was made in memory (settings.onCpu()).
    GLuint generateDensityMap(const MapSettings &settings, const PieceRange &range);
    /// Where the stages run on the CPU: the field of the count in memory, its extremes
    /// folded into inUse; returns the field's texture (0 when the GPU had no room for it).
    GLuint computeSplatFieldOnCpu(const MapSettings &settings, Extremes &inUse);
    /// The diffuse map and, for the relief, the normal map of the field in memory, uploaded
    /// into the colour target's attachments.
    OutputMaps generateMapsOnCpu(const Extremes &extremes, const MapSettings &settings);
    /// The blurred density; returns the splat field texture.
    GLuint computeSplatField(GLuint density, const MapSettings &settings);
    /// How the blur of this view runs for settings.
    BlurPlan blurPlan(const MapSettings &settings) const;
    /// The field's smallest and largest value, read back from the GPU and folded into inUse.
    void computeSplatFieldMinMaxWithGPUReduction(GLuint field, Extremes &inUse);
    /// The field through the colour scale, and the blurred graph colours under the graph-
    /// colour condition; returns the diffuse map the output shows.
    GLuint generateDiffuseMap(GLuint field, const Extremes &extremes, const MapSettings &settings);
    /// Heights of the field through the grey ramp and their normals; returns the normal map.
    GLuint generateNormalMap(GLuint field, const Extremes &extremes, const MapSettings &settings);
    /// Clears the view to its background unless the graph's picture stays under the splat.
    void clearView(const OutputSettings &settings);
    void renderSplatFieldWithColorMapping(GLuint diffuse);
    void renderSplatFieldWithBumpMapping(const OutputMaps &maps, const OutputSettings &settings);
    /// The last complete field and maps moved from the camera of was to that of now.
    OutputMaps previewMaps(const FrameKey &was, const FrameKey &now, bool relief);
    /// The thin line at the top of the view that tells how much of a picture is drawn.
    void drawRefinementMark(float done, float lookScale);

    // ---- passes inside the stages ----
    /// field through the colour mapping program into the bound draw buffer, looked up in a
    /// 1-D texture; with setMappingType also log or linear as the settings say.
    void mapField(GLuint field, const Extremes &extremes, GLuint lookupTexture,
                  const MapSettings &settings, bool setMappingType);
    /// The 9x9 filter's normal map through its sums, in a target of their own; false
    /// (nothing drawn) when that target cannot be made. Starts and ends with the colour
    /// target bound.
    bool normalMapInTwoPasses(float stepW, float stepH, float scaleFactor);

    // ---- the reading aids of the extras widget; without one each is off ----
    /// The numeric property chosen as weight, when the graph has it.
    const PropertyInterface *weightProperty(const std::string &name) const;
    /// Offers the graph's numeric properties as weights when they changed.
    void updateWeightChoices();
    /// One warning per property version about the weights that do not count.
    void warnInvalidWeights(const PropertyInterface &weights, bool edges);
    /// Changes when the weighted colours of the GPU buffers must be made again.
    std::uint64_t weightsKey(const PropertyInterface *weights, bool perFrame);
    /// The table of the equalised mapping from a sample of field, read back; false when the
    /// table held was kept.
    bool updateEqualisation(GLuint field, const Extremes &extremes, const MapSettings &settings);
    /// field sampled at up to side x side points (all of them when the view is smaller).
    std::vector<float> sampleField(GLuint field, int side);
    /// The settings the maps are made with: settings, equalised where the mapping chosen
    /// would show the picture in one colour (the extras' auto equalisation).
    MapSettings mappingFor(GLuint field, const Extremes &extremes, const MapSettings &settings,
                           bool complete);
    /// The scale the colour bar and the panel's strip show, from this frame's extremes.
    void updateScale(const Extremes &extremes, const MapSettings &settings);
    /// The unit of a field drawn with settings (see fieldUnit()).
    QString unitText(const FrameSettings &settings) const;
    /// Iso-lines of field over the bound draw buffer.
    void drawContours(GLuint field, const Extremes &extremes, const MapSettings &maps,
                      const OutputSettings &output);
    /// The colour mapping through the equalisation table into the bound draw buffer.
    void mapFieldEqualised(GLuint field, const Extremes &extremes, GLuint lookupTexture);
    /// Warns once per graph binding that edge splatting of a graph without edges is empty.
    void warnNoEdges(const MapSettings &settings);
    /// Warns about a render-target failure the first time this renderer meets its cause.
    void warnTargetFailure(unsigned cause, const QByteArray &message);
    /// A part of this frame could not be made (storage the GPU or the memory left had no room
    /// for): the frame shows no splat and fails with the message, given once as a warning.
    void partFailed(const std::string &message);
    /// The lookup textures every frame maps through, made again where missing; false (the
    /// part failed) when the GPU has no memory for them.
    bool lookupTexturesMade(const MapSettings &settings);
    bool makeGreyRamp();
    std::string framePartFailure; // the first part of this frame that failed

    int width() const;
    int height() const;

    GraphSplattingInteractorConfigWidget *panel;
    QPointer<SplattingExtrasWidget> extras; // a child of the panel
    std::unique_ptr<ViewBinding> bound;
    std::unique_ptr<GpuResources> gpu;
    std::unique_ptr<ExtremesInUse> extremes;
    std::unique_ptr<FramePlanner> planner;
    std::unique_ptr<MadeMaps> made;
    std::unique_ptr<ReadingAids> aids;
    std::unique_ptr<Warnings> warned;
    // The settings of the last frame drawn, for its overlay.
    std::unique_ptr<FrameSettings> shown;
    bool needsSetup = true;
    bool canDraw = false;          // held back after a new view until the start-up timer fires
    int startupTimer = 0;          // the pending start-up timer, 0 when none
    int heldAntiAliasing = -1;     // the host's setting before the splat drew, -1 when not held
    QTimer *settleTimer = nullptr; // a child; fires when the camera has been still long enough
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
