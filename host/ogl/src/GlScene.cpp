/*
 * Holds the layers with their cameras and the drawn graph, and paints them into the viewport.
 * Setting a graph wraps it in a composite attached to the "Main" layer. A frame is draw, which
 * clears the background and paints the ordinary layers, then drawOverlays, which paints overlay
 * layers over the result. The fit calls take a box from the composite, move the main camera to it
 * and warn when single-precision floats cannot show it well.
 */
#include <corvena/Camera.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlScene.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <QtGlobal>

namespace cvn {

GlScene::GlScene() {
    // Setting a graph and fitting both look this layer up by name, so it has to exist from the
    // start.
    createLayer("Main");
}

GlScene::~GlScene() = default;

GlLayer *GlScene::createLayer(const std::string &name) {
    // Names stay unique: asking for a known one returns its layer and adds no second camera.
    if (GlLayer *existing = getLayer(name))
        return existing;
    // The scene owns the camera and the layer gets a plain pointer. Holding it by unique_ptr keeps
    // that address valid when the vector grows.
    cameras_.push_back(std::make_unique<Camera>(this, true));
    layers_.push_back(std::make_unique<GlLayer>(name, cameras_.back().get(), false));
    return layers_.back().get();
}

GlLayer *GlScene::getLayer(const std::string &name) const {
    for (const auto &l : layers_)
        if (l->getName() == name)
            return l.get();
    return nullptr;
}

std::vector<GlLayer *> GlScene::getLayers() const {
    std::vector<GlLayer *> out;
    // The pointers stay owned by the scene and come in order of creation, which is also the order
    // of drawing.
    for (const auto &l : layers_)
        out.push_back(l.get());
    return out;
}

void GlScene::setGraph(Graph *graph) {
    GlLayer *main = getLayer("Main");
    if (composite_) {
        // The layer was given a plain pointer, so the composite must leave it before being
        // destroyed.
        if (main)
            main->removeGlEntity(composite_.get());
        composite_.reset();
    }
    if (!graph)
        return;
    composite_ = std::make_unique<GlGraphComposite>(graph);
    if (main)
        main->addGlEntity(composite_.get());
}

Graph *GlScene::getGraph() const {
    return composite_ ? composite_->getGraph() : nullptr;
}

void GlScene::setViewport(int x, int y, int width, int height) {
    // A negative width or height becomes 0, which the drawing methods take as nothing to draw.
    viewport_ = {x, y, std::max(width, 0), std::max(height, 0)};
}

void GlScene::setLookScale(float scale) {
    // Zero, negative, infinite and NaN scales are ignored and the former value stays.
    if (std::isfinite(scale) && scale > 0.f)
        lookScale_ = scale;
}

void GlScene::draw() {
    if (viewport_[2] <= 0 || viewport_[3] <= 0)
        return;
    clearBackground();
    glPushAttrib(GL_LINE_BIT);
    // The look scale is the line width the layers start from; the pop below gives the caller's
    // width back.
    glLineWidth(lookScale_);
    for (const auto &l : layers_)
        if (!l->isOverlay())
            l->draw();
    glPopAttrib();
}

void GlScene::drawOverlays() {
    // Without an overlay it returns here, before the depth buffer is cleared.
    if (viewport_[2] <= 0 || viewport_[3] <= 0 ||
        std::none_of(layers_.begin(), layers_.end(), [](const auto &l) { return l->isOverlay(); }))
        return;
    glPushAttrib(GL_LINE_BIT | GL_SCISSOR_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    // glClear obeys the depth mask, so writing must be on first. Clearing depth but not colour
    // lets overlays cover the scene without being hidden by it.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glLineWidth(lookScale_);
    for (const auto &l : layers_)
        if (l->isOverlay())
            l->draw();
    glPopAttrib();
}

void GlScene::clearBackground() {
    if (viewport_[2] <= 0 || viewport_[3] <= 0)
        return;
    // These groups hold all that is changed below: the clear colour, the scissor test and its box,
    // and the depth mask.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_DEPTH_BUFFER_BIT);
    // The scissor keeps the clear inside the viewport when it is a part of the window.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glClearColor(background_.getR() / 255.f, background_.getG() / 255.f, background_.getB() / 255.f,
                 background_.getA() / 255.f);
    // With depth writes left off by earlier drawing, the clear would keep the old depths.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPopAttrib();
}

// Returns a warning text, or an empty string when the box can be shown. Only x and y count; depth
// is not looked at.
std::string GlScene::drawingPrecisionProblem(const BoundingBox &box) {
    if (!box.isValid())
        return {};
    // Doubles, since the difference of two large floats may overflow: -3e38 to 3e38 spans 6e38,
    // beyond a float.
    double extent = 0, size = 0;
    for (int axis : {0, 1}) {
        extent = std::max(extent, double(box[1][axis]) - double(box[0][axis]));
        size = std::max({size, std::abs(double(box[0][axis])), std::abs(double(box[1][axis]))});
    }
    if (extent == 0)
        return {}; // one point: shown one world unit around it
    // The projection scales by about 2 / extent: it must stay a normal float (above 1.2e-38)
    // and leave the drawing's coordinates well above the denormals.
    constexpr double largest = 5e37, smallest = 1e-30;
    // Below this share of the coordinates' size, fewer than about 170 floats lie across.
    constexpr double resolution = 1e-5;
    char text[320];
    // The resolution case by example: a span of 5 at coordinates near 1000000 is below 1000000 *
    // 1e-5 = 10, and floats there are taken as about 0.12 apart.
    if (extent > largest)
        std::snprintf(text, sizeof text,
                      "the drawing spans %.3g world units, more than the %.0e that "
                      "single-precision drawing can show; it may show blank: scale the "
                      "layout down",
                      extent, largest);
    else if (extent < smallest)
        std::snprintf(text, sizeof text,
                      "the drawing spans only %.3g world units, less than the %.0e that "
                      "single-precision drawing can show; it may show blank: scale the "
                      "layout up",
                      extent, smallest);
    else if (extent < size * resolution)
        std::snprintf(text, sizeof text,
                      "the drawing spans only %.3g world units at coordinates of about %.3g, "
                      "where single-precision coordinates are %.3g apart: nodes merge or "
                      "move; move the layout nearer to 0 or scale it up",
                      extent, size, size * double(std::numeric_limits<float>::epsilon()));
    else
        return {};
    return text;
}

namespace {
// Compares each node with the first and gives up at the first difference, so a spread-out layout
// is usually settled early. An empty graph is not on one point, which also guards the front()
// below.
bool onOnePoint(const GlGraphComposite &composite) {
    const Graph *g = composite.getGraph();
    const LayoutProperty *layout = composite.getInputData()->getElementLayout();
    if (!g || !layout || g->numberOfNodes() == 0)
        return false;
    const Coord first = layout->getNodeValue(g->nodes().front());
    for (node n : g->nodes())
        if (!(layout->getNodeValue(n) == first))
            return false;
    return true;
}
} // namespace

void GlScene::fitGraph() {
    if (composite_)
        fitTo(composite_->getBoundingBox());
}

void GlScene::fitGraphBulk() {
    if (composite_)
        fitTo(composite_->getBulkBoundingBox());
}

// Takes the box by value because it may be widened. The walk over all nodes comes last in the
// condition, so it runs only for boxes already found small.
void GlScene::fitTo(BoundingBox box) {
    GlLayer *main = getLayer("Main");
    if (!composite_ || !main || !main->getCamera())
        return;
    // Nodes all on one point (a graph of one node) are shown as a small square, sixteen
    // typical elements across the view, not as one filling it.
    if (const float least = 16.f * composite_->typicalElementSize();
        box.isValid() && least > 0 && std::max(box.width(), box.height()) < least &&
        onOnePoint(*composite_)) {
        // With a typical element of 2, least is 32 and the box grows by 16 each way from its
        // centre, in x and y only.
        const Coord c = box.center(), half(least / 2, least / 2, 0.f);
        box.expand(c - half);
        box.expand(c + half);
    }
    main->getCamera()->fitTo(box);
    const std::string problem = drawingPrecisionProblem(box);
    // Fitting the same box repeatedly warns once. Only the last warned box is remembered, so
    // another box with a problem warns anew.
    const bool sameBox =
        warnedBox_.isValid() && box.isValid() && warnedBox_[0] == box[0] && warnedBox_[1] == box[1];
    if (!problem.empty() && !sameBox) {
        warnedBox_ = box;
        qWarning("%s", problem.c_str());
    }
}

} // namespace cvn
