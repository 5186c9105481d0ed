// The scatter-plot view: axis choice, placement of the drawn nodes, axis lines and camera fit.
#include <corvena/ScatterPlot2DView.h>

#include "ScatterAxisRuler.h"
#include "ScatterTicks.h"

#include <corvena/Camera.h>
#include <corvena/GLInteractor.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cvn {

namespace {

constexpr const char *AXES_LAYER = "Axes";
// Axis lines sit this share of the side outside the data, ticks reach this much further:
// together less than the 5 % margin of a camera fit, so they stay in view.
constexpr float AXIS_GAP = 0.02f;
constexpr float TICK_LENGTH = 0.015f;
const Color AXIS_COLOR(90, 90, 100, 255);
// Logical pixels between the ends of the ticks and the picture's left and bottom edges.
constexpr double AXIS_EDGE_MARGIN = 3.0;

QWidget *makeFrame(QWidget *parent) {
    return new QWidget(parent); // owned by parent, else deleted by the view
}

} // namespace

ScatterPlot2DView::ScatterPlot2DView(QWidget *parentWidget, QObject *parent)
    : GlMainView(makeFrame(parentWidget), parent) {
    GlMainWidget *gl = getGlMainWidget();
    frame_ = gl->parentWidget();
    frame_->setObjectName(QStringLiteral("scatterPlotFrame"));
    auto *grid = new QGridLayout(frame_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto *yRuler = new scatter::AxisRuler(this, Qt::Vertical, frame_);
    auto *xRuler = new scatter::AxisRuler(this, Qt::Horizontal, frame_);
    rulers_ = {xRuler, yRuler};
    grid->addWidget(yRuler, 0, 0);
    grid->addWidget(gl, 0, 1);
    grid->addWidget(xRuler, 1, 1);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The rulers follow the camera, which changes between frames.
    connect(gl, &GlMainWidget::frameDrawn, xRuler, qOverload<>(&QWidget::update));
    connect(gl, &GlMainWidget::frameDrawn, yRuler, qOverload<>(&QWidget::update));

    axesWidget_ = new QWidget; // deleted by the destructor unless a parent took it first
    axesWidget_->setObjectName(QStringLiteral("scatterPlotAxes"));
    auto *form = new QFormLayout(axesWidget_);
    xCombo_ = new QComboBox(axesWidget_);
    xCombo_->setObjectName(QStringLiteral("xAxisCB"));
    yCombo_ = new QComboBox(axesWidget_);
    yCombo_->setObjectName(QStringLiteral("yAxisCB"));
    edgesCheck_ = new QCheckBox(tr("Show edges"), axesWidget_);
    edgesCheck_->setObjectName(QStringLiteral("showEdgesCB"));
    edgesCheck_->setChecked(displayEdges_);
    form->addRow(tr("X axis"), xCombo_);
    form->addRow(tr("Y axis"), yCombo_);
    form->addRow(edgesCheck_);
    const auto chosen = [this] { setAxes(xCombo_->currentText(), yCombo_->currentText()); };
    connect(xCombo_, qOverload<int>(&QComboBox::currentIndexChanged), this, chosen);
    connect(yCombo_, qOverload<int>(&QComboBox::currentIndexChanged), this, chosen);
    connect(edgesCheck_, &QCheckBox::toggled, this, &ScatterPlot2DView::setDisplayEdges);

    axesGraph_ = std::make_unique<Graph>();
    axesComposite_ = std::make_unique<GlGraphComposite>(axesGraph_.get());
    GlGraphRenderingParameters p = axesComposite_->getRenderingParameters();
    p.setDisplayNodes(false);
    p.setViewNodeBorders(false);
    p.setAntialiasing(false);
    p.setEdgesMaxSizeToNodesSize(false);
    p.setEdgeSizeInterpolate(false);
    axesComposite_->setRenderingParameters(p);
    GlScene *scene = gl->getScene();
    GlLayer *axesLayer = scene->createLayer(AXES_LAYER);
    axesLayer->setCamera(scene->getLayer("Main")->getCamera());
    // Over the interactor's picture too: a splat covers the whole scene.
    axesLayer->setOverlay(true);
    axesLayer->addGlEntity(axesComposite_.get());
    updateAxesWidget();
}

ScatterPlot2DView::~ScatterPlot2DView() {
    setCurrentInteractor(nullptr);
    if (GlMainWidget *gl = getGlMainWidget()) {
        // GL buffers of the composites go while their context is current.
        if (gl->isValid())
            gl->makeCurrent();
        GlScene *scene = gl->getScene();
        if (GlLayer *l = scene->getLayer(AXES_LAYER))
            l->removeGlEntity(axesComposite_.get());
        scene->setGraph(nullptr);
        axesComposite_.reset();
        // The widget dies with the frame below; its last events must not reach this view.
        gl->removeEventFilter(this);
    }
    delete axesWidget_.data();
    delete frame_.data(); // with the GL widget
}

QStringList ScatterPlot2DView::axisCandidates() const {
    QStringList names{QString::fromLatin1(DEGREE)};
    const Graph *g = graph();
    if (!g)
        return names;
    QStringList others;
    for (const std::string &n : g->propertyNames()) {
        if (viewprop::isViewProperty(n) || n == DEGREE)
            continue;
        if (g->findProperty<DoubleProperty>(n) || g->findProperty<IntegerProperty>(n))
            others << QString::fromStdString(n);
    }
    others.sort();
    return names + others;
}

bool ScatterPlot2DView::setAxes(const QString &x, const QString &y) {
    const QStringList candidates = axisCandidates();
    if (!candidates.contains(x) || !candidates.contains(y))
        return false;
    if (x == axes_[0].name && y == axes_[1].name)
        return true;
    axes_[0].name = x;
    axes_[1].name = y;
    if (drawn_) {
        place();
        buildAxes();
    }
    updateAxesWidget();
    if (drawn_)
        fitAndDraw();
    emit axesChanged(x, y);
    return true;
}

void ScatterPlot2DView::setDisplayEdges(bool display) {
    displayEdges_ = display;
    {
        const QSignalBlocker block(edgesCheck_);
        edgesCheck_->setChecked(display);
    }
    GlMainWidget *gl = getGlMainWidget();
    GlGraphComposite *c = gl ? gl->getScene()->getGlGraphComposite() : nullptr;
    if (!c || c->getRenderingParameters().isDisplayEdges() == display)
        return;
    GlGraphRenderingParameters p = c->getRenderingParameters();
    p.setDisplayEdges(display);
    c->setRenderingParameters(p);
    gl->draw(true);
}

Coord ScatterPlot2DView::toWorld(double x, double y) const {
    // Halves keep the differences finite for values near the limits of double.
    const auto unit = [](const Axis &a, double v) {
        const double span = a.max / 2 - a.min / 2;
        return span > 0 ? (v / 2 - a.min / 2) / span : 0.5;
    };
    return Coord(float(unit(axes_[0], x) * side_), float(unit(axes_[1], y) * side_), 0.f);
}

void ScatterPlot2DView::refresh() {
    graphChanged(graph());
}

void ScatterPlot2DView::graphChanged(Graph *graph) {
    const QString keepX = axes_[0].name, keepY = axes_[1].name;
    // The scene lets go of the old drawn graph before it is replaced.
    if (GlMainWidget *gl = getGlMainWidget())
        gl->getScene()->setGraph(nullptr);
    rebuildDrawnGraph();
    const QStringList candidates = axisCandidates();
    if (!candidates.contains(keepX) || !candidates.contains(keepY) || graph != lastGraph_) {
        // Defaults: properties whose values differ between nodes, else the degree.
        QStringList varying;
        for (const QString &c : candidates.mid(1)) {
            const std::vector<double> v = values(c);
            if (!v.empty() && std::any_of(v.begin(), v.end(), [&](double d) { return d != v[0]; }))
                varying << c;
        }
        axes_[0].name = varying.size() > 0 ? varying[0] : QString::fromLatin1(DEGREE);
        axes_[1].name = varying.size() > 1 ? varying[1] : QString::fromLatin1(DEGREE);
    }
    lastGraph_ = graph;
    if (drawn_) {
        place();
        buildAxes();
    }
    updateAxesWidget();
    GlMainView::graphChanged(drawn_.get());
    if (drawn_) {
        setDisplayEdges(displayEdges_);
        fitPending_ = !getGlMainWidget()->isVisible();
        fitAndDraw();
    }
    emit axesChanged(axes_[0].name, axes_[1].name);
}

void ScatterPlot2DView::place() {
    LayoutProperty *layout = drawn_->getProperty<LayoutProperty>(viewprop::Layout);
    std::array<std::vector<double>, 2> v{values(axes_[0].name), values(axes_[1].name)};
    for (int a = 0; a < 2; ++a) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (double d : v[a])
            if (std::isfinite(d)) {
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
        if (lo > hi) {
            lo = 0;
            hi = 1;
        } else if (lo == hi) {
            lo -= 0.5;
            hi += 0.5;
        }
        axes_[a].min = lo;
        axes_[a].max = hi;
        axes_[a].ticks = scatter::ticksFor(lo, hi);
    }
    const std::vector<node> &nodes = drawn_->nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        layout->setNodeValue(nodes[i], toWorld(v[0][i], v[1][i]));
    layout->setAllEdgeValue({}); // straight edges: the graph's bends mean nothing here
}

void ScatterPlot2DView::buildAxes() {
    Graph &g = *axesGraph_;
    g.clear();
    auto *layout = g.getProperty<LayoutProperty>(viewprop::Layout);
    g.getProperty<ColorProperty>(viewprop::Color)->setAllEdgeValue(AXIS_COLOR);
    g.getProperty<SizeProperty>(viewprop::Size)->setAllEdgeValue(Size(0.f, 0.f, 0.f));
    g.getProperty<SizeProperty>(viewprop::Size)->setAllNodeValue(Size(0.f, 0.f, 0.f));
    const auto segment = [&](const Coord &a, const Coord &b) {
        const node na = g.addNode(), nb = g.addNode();
        layout->setNodeValue(na, a);
        layout->setNodeValue(nb, b);
        g.addEdge(na, nb);
    };
    const float gap = AXIS_GAP * side_, tick = TICK_LENGTH * side_;
    segment(Coord(0.f, -gap), Coord(side_, -gap));
    segment(Coord(-gap, 0.f), Coord(-gap, side_));
    for (double t : axes_[0].ticks) {
        const float x = toWorld(t, axes_[1].min).getX();
        segment(Coord(x, -gap), Coord(x, -gap - tick));
    }
    for (double t : axes_[1].ticks) {
        const float y = toWorld(axes_[0].min, t).getY();
        segment(Coord(-gap, y), Coord(-gap - tick, y));
    }
    for (QWidget *r : rulers_)
        static_cast<scatter::AxisRuler *>(r)->labelsChanged();
}

void ScatterPlot2DView::updateAxesWidget() {
    const QStringList candidates = axisCandidates();
    const QSignalBlocker bx(xCombo_), by(yCombo_);
    for (QComboBox *c : {xCombo_, yCombo_}) {
        c->clear();
        c->addItems(candidates);
    }
    xCombo_->setCurrentText(axes_[0].name);
    yCombo_->setCurrentText(axes_[1].name);
    xCombo_->setEnabled(graph() != nullptr);
    yCombo_->setEnabled(graph() != nullptr);
}

void ScatterPlot2DView::fitView() {
    GlMainWidget *gl = getGlMainWidget();
    if (!gl)
        return;
    GlScene *scene = gl->getScene();
    GlGraphComposite *c = scene->getGlGraphComposite();
    Camera *camera = scene->getLayer("Main")->getCamera();
    if (!c || !camera)
        return;
    // The fit depends on the aspect ratio: use the size the next frame will have.
    const qreal ratio = gl->devicePixelRatioF();
    scene->setViewport(0, 0, int(gl->width() * ratio), int(gl->height() * ratio));
    fitCamera(*camera, fitBox());
}

void ScatterPlot2DView::fitCamera(Camera &camera, const BoundingBox &box) const {
    camera.fitTo(box);
    GlMainWidget *gl = getGlMainWidget();
    if (!box.isValid() || !gl)
        return;
    // The rulers sit at the left and bottom edges of the picture: the spare room of the fit
    // goes to the right and the top, so that the axis lines meet their tick labels.
    const Coord low = camera.worldTo2DScreen(box[0]);
    const float margin = float(AXIS_EDGE_MARGIN * gl->devicePixelRatioF());
    if (std::isfinite(low.getX()) && std::isfinite(low.getY()))
        camera.move(margin - low.getX(), margin - low.getY());
}

BoundingBox ScatterPlot2DView::fitBox() const {
    BoundingBox box = GlMainView::fitBox();
    if (axesComposite_)
        box.expand(axesComposite_->getBoundingBox());
    return box;
}

void ScatterPlot2DView::fitAndDraw() {
    GlMainWidget *gl = getGlMainWidget();
    if (!gl)
        return;
    fitView();
    gl->draw(true);
}

bool ScatterPlot2DView::eventFilter(QObject *watched, QEvent *event) {
    const bool handled = GlMainView::eventFilter(watched, event);
    GlMainWidget *gl = getGlMainWidget();
    // After the base view's own fit, which knows nothing of the axes.
    if (gl && watched == gl && fitPending_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show) && gl->isVisible() &&
        gl->width() > 0 && gl->height() > 0) {
        fitPending_ = false;
        fitView();
    }
    return handled;
}

} // namespace cvn
