#ifndef CORVENA_GLSCENE_H
#define CORVENA_GLSCENE_H

#include <corvena/BoundingBox.h>
#include <corvena/Color.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace cvn {

class Camera;
class GlGraphComposite;
class GlLayer;
class Graph;

/// What a GL widget shows: an ordered list of layers, each with its camera, and the
/// composite drawing the scene's graph. Owns its layers, their cameras and the composite;
/// the graph is not owned and must outlive the scene or be unset first.
class GlScene {
public:
    GlScene();
    ~GlScene();
    GlScene(const GlScene &) = delete;
    GlScene &operator=(const GlScene &) = delete;

    /// A new layer with a world camera of its own, drawn after the existing ones; the
    /// existing layer when the name is taken.
    GlLayer *createLayer(const std::string &name);
    /// Null when no layer has that name.
    GlLayer *getLayer(const std::string &name) const;
    std::vector<GlLayer *> getLayers() const;

    /// Makes the graph composite on graph and puts it into the layer "Main"; null removes it.
    void setGraph(Graph *graph);
    Graph *getGraph() const;
    GlGraphComposite *getGlGraphComposite() const { return composite_.get(); }

    const Color &getBackgroundColor() const { return background_; }
    void setBackgroundColor(const Color &c) { background_ = c; }

    /// {x, y, width, height} in window pixels; negative extents are stored as 0.
    const std::array<int, 4> &getViewport() const { return viewport_; }
    void setViewport(int x, int y, int width, int height);

    /// Picture pixels per logical pixel of the view for the frames to come (the widget sets
    /// it before each frame: the display's ratio on screen, more for a larger export). Lines
    /// are drawn this wide, and an element is drawn as a line when it is thinner than this
    /// many pixels, so that a picture at any resolution looks like the one on screen.
    /// Ignored unless finite and > 0; 1 by default.
    float getLookScale() const { return lookScale_; }
    void setLookScale(float scale);

    /// Clears the viewport to the background colour (colour and depth) and draws every
    /// layer but the overlays with lines lookScale pixels wide. Leaves the last layer's camera set
    /// up; restores clear colour, scissor and line width. A zero-sized viewport draws nothing and
    /// changes no GL state.
    void draw();
    /// The clear of draw() without the layers, for frames whose picture covers the scene.
    void clearBackground();
    /// The overlay layers (GlLayer::setOverlay) over what the viewport shows, depth cleared
    /// first so that nothing drawn before hides them. Nothing without overlays.
    void drawOverlays();

    /// Fits the "Main" camera to the bounds of the graph's drawing (non-finite coordinates
    /// ignored); without graph or elements the camera stays as it is. A drawing that GL's
    /// single-precision arithmetic cannot show as it would show the same drawing scaled to
    /// unit size (see drawingPrecisionProblem) gets one warning.
    void fitGraph();
    /// Like fitGraph, to where most of the graph is (GlGraphComposite::getBulkBoundingBox): the
    /// first view of a graph. Both fits show nodes all on one point (a graph of one node) as a
    /// small square, sixteen typical elements across the view, not as one filling it.
    void fitGraphBulk();

    /// Why a drawing with these bounds cannot be drawn like its copy scaled to unit size;
    /// empty when it can. Too large an extent leaves the projection below float's normal
    /// range, too small a one below its resolution, and one tiny against the coordinates'
    /// size leaves too few distinct floats across it.
    static std::string drawingPrecisionProblem(const BoundingBox &box);

private:
    void fitTo(BoundingBox box);

    std::vector<std::unique_ptr<Camera>> cameras_;
    std::vector<std::unique_ptr<GlLayer>> layers_;
    std::unique_ptr<GlGraphComposite> composite_;
    Color background_{255, 255, 255, 255};
    std::array<int, 4> viewport_{0, 0, 0, 0};
    float lookScale_ = 1.f;
    BoundingBox warnedBox_; // the drawing last warned about, so that each gets one warning
};

} // namespace cvn

#endif
