#include <corvena/ScatterPlot2DView.h>

#include <corvena/Camera.h>
#include <corvena/GLInteractor.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/io/GraphImport.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QPainter>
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

QWidget *makeFrame(QWidget *parent) {
    return new QWidget(parent); // owned by parent, else deleted by the view
}

double niceStep(double span, int target) {
    const double raw = span / target;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    return (f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0) * magnitude;
}

std::vector<double> ticksFor(double min, double max) {
    const double span = max - min;
    if (!(std::isfinite(span) && span > 0))
        return {min, max};
    const double step = niceStep(span, 5);
    if (!(std::isfinite(step) && step > 0))
        return {min, max};
    std::vector<double> ticks;
    for (double v = std::ceil(min / step) * step; v <= max + step * 1e-9 && ticks.size() < 50;
         v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

QString tickLabel(double v) {
    return QString::number(v, 'g', 6);
}

/// Tick labels and the axis name beside the GL picture, placed through the "Main" camera.
class AxisRuler : public QWidget {
public:
    AxisRuler(const ScatterPlot2DView *view, Qt::Orientation orientation, QWidget *parent)
        : QWidget(parent), view_(view), orientation_(orientation) {
        setObjectName(orientation == Qt::Horizontal ? QStringLiteral("xAxisRuler")
                                                    : QStringLiteral("yAxisRuler"));
        const QFontMetrics fm(font());
        if (orientation == Qt::Horizontal)
            setFixedHeight(2 * fm.height() + 10);
        else
            setFixedWidth(fm.height() + 14 + fm.horizontalAdvance(QStringLiteral("-0.00000")));
    }

    /// Fits the width of a vertical ruler to its labels.
    void labelsChanged() {
        if (orientation_ == Qt::Vertical) {
            const QFontMetrics fm(font());
            int widest = fm.horizontalAdvance(QStringLiteral("0"));
            for (double t : view_->axis(1).ticks)
                widest = std::max(widest, fm.horizontalAdvance(tickLabel(t)));
            setFixedWidth(fm.height() + 14 + widest);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        GlMainWidget *gl = view_->getGlMainWidget();
        GlLayer *main = gl ? gl->getScene()->getLayer("Main") : nullptr;
        Camera *camera = main ? main->getCamera() : nullptr;
        if (!camera || !view_->drawnGraph() || gl->height() <= 0)
            return;
        const qreal ratio = gl->devicePixelRatioF();
        const QPoint glOrigin = gl->mapTo(window(), QPoint(0, 0));
        const QPoint origin = mapTo(window(), QPoint(0, 0));
        const QFontMetrics fm(font());
        p.setPen(palette().color(QPalette::WindowText));
        const bool horizontal = orientation_ == Qt::Horizontal;
        const ScatterPlot2DView::Axis &axis = view_->axis(horizontal ? 0 : 1);
        const ScatterPlot2DView::Axis &other = view_->axis(horizontal ? 1 : 0);
        int lastEnd = std::numeric_limits<int>::min();
        for (double t : axis.ticks) {
            const Coord world =
                horizontal ? view_->toWorld(t, other.min) : view_->toWorld(other.min, t);
            const Coord screen = camera->worldTo2DScreen(world);
            const QString label = tickLabel(t);
            if (horizontal) {
                const int x = int(std::lround(screen.getX() / ratio)) + glOrigin.x() - origin.x();
                if (x < 0 || x > width())
                    continue;
                p.drawLine(x, 0, x, 4);
                const int w = fm.horizontalAdvance(label);
                if (x - w / 2 > lastEnd + 4) { // labels that would overlap are left out
                    p.drawText(x - w / 2, 6 + fm.ascent(), label);
                    lastEnd = x + w / 2;
                }
            } else {
                const int y = int(std::lround(gl->height() - screen.getY() / ratio)) +
                              glOrigin.y() - origin.y();
                if (y < 0 || y > height())
                    continue;
                p.drawLine(width() - 4, y, width(), y);
                const int w = fm.horizontalAdvance(label);
                p.drawText(width() - 6 - w, y + fm.ascent() / 2, label);
            }
        }
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        if (horizontal) {
            p.drawText(QRect(0, height() - fm.height() - 2, width(), fm.height()), Qt::AlignCenter,
                       axis.name);
        } else {
            p.save();
            p.translate(2, height() / 2.0);
            p.rotate(-90);
            p.drawText(QRect(-height() / 2, 0, height(), fm.height()), Qt::AlignCenter, axis.name);
            p.restore();
        }
    }

private:
    const ScatterPlot2DView *view_;
    Qt::Orientation orientation_;
};

template <class P>
void copyProperty(const Graph &from, Graph &to, const char *name, const std::vector<node> &sourceOf,
                  const std::vector<edge> &sourceEdges) {
    const P *src = from.findProperty<P>(name);
    P *dst = to.getProperty<P>(name);
    if (!src || !dst)
        return;
    dst->setAllNodeValue(src->getNodeDefaultValue());
    dst->setAllEdgeValue(src->getEdgeDefaultValue());
    const std::vector<node> &nodes = to.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        dst->setNodeValue(nodes[i], src->getNodeValue(sourceOf[i]));
    const std::vector<edge> &edges = to.edges();
    for (std::size_t i = 0; i < edges.size(); ++i)
        dst->setEdgeValue(edges[i], src->getEdgeValue(sourceEdges[i]));
}

bool isViewProperty(const std::string &name) {
    for (const char *v : {viewprop::Layout, viewprop::Color, viewprop::Size, viewprop::BorderColor,
                          viewprop::BorderWidth, viewprop::Label})
        if (name == v)
            return true;
    return false;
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
    auto *yRuler = new AxisRuler(this, Qt::Vertical, frame_);
    auto *xRuler = new AxisRuler(this, Qt::Horizontal, frame_);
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
        if (isViewProperty(n) || n == DEGREE)
            continue;
        if (g->findProperty<DoubleProperty>(n) || g->findProperty<IntegerProperty>(n))
            others << QString::fromStdString(n);
    }
    others.sort();
    return names + others;
}

std::vector<double> ScatterPlot2DView::values(const QString &name) const {
    std::vector<double> out;
    const Graph *g = graph();
    if (!g || !drawn_)
        return out;
    out.reserve(sourceOf_.size());
    const std::string n = name.toStdString();
    if (n == DEGREE) {
        for (node s : sourceOf_)
            out.push_back(g->deg(s));
    } else if (const auto *d = g->findProperty<DoubleProperty>(n)) {
        for (node s : sourceOf_)
            out.push_back(d->getNodeValue(s));
    } else if (const auto *i = g->findProperty<IntegerProperty>(n)) {
        for (node s : sourceOf_)
            out.push_back(i->getNodeValue(s));
    }
    return out;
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

LayoutProperty *ScatterPlot2DView::scatterLayout() const {
    return drawn_ ? drawn_->findProperty<LayoutProperty>(viewprop::Layout) : nullptr;
}

node ScatterPlot2DView::drawnNode(node n) const {
    const Graph *g = graph();
    if (!g || !g->isElement(n) || n.id >= drawnOf_.size())
        return node();
    return drawnOf_[n.id];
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

void ScatterPlot2DView::rebuildDrawnGraph() {
    drawn_.reset();
    drawnOf_.clear();
    sourceOf_.clear();
    const Graph *g = graph();
    if (!g)
        return;
    drawn_ = std::make_unique<Graph>();
    const std::vector<node> &nodes = g->nodes();
    drawn_->reserveNodes(unsigned(nodes.size()));
    drawn_->reserveEdges(g->numberOfEdges());
    drawnOf_.assign(g->nodeIdBound(), node());
    sourceOf_ = nodes;
    const node first = nodes.empty() ? node() : drawn_->addNodes(unsigned(nodes.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i)
        drawnOf_[nodes[i].id] = node(first.id + unsigned(i));
    std::vector<edge> sourceEdges;
    sourceEdges.reserve(g->numberOfEdges());
    for (edge e : g->edges()) {
        const auto ends = g->ends(e);
        if (drawn_->addEdge(drawnOf_[ends.first.id], drawnOf_[ends.second.id]).isValid())
            sourceEdges.push_back(e);
    }
    copyProperty<ColorProperty>(*g, *drawn_, viewprop::Color, sourceOf_, sourceEdges);
    copyProperty<SizeProperty>(*g, *drawn_, viewprop::Size, sourceOf_, sourceEdges);
    copyProperty<ColorProperty>(*g, *drawn_, viewprop::BorderColor, sourceOf_, sourceEdges);
    copyProperty<DoubleProperty>(*g, *drawn_, viewprop::BorderWidth, sourceOf_, sourceEdges);

    // The axes take the extent of the graph's own drawing, so node sizes keep their scale.
    side_ = 1000.f;
    if (const auto *layout = g->findProperty<LayoutProperty>(viewprop::Layout)) {
        const Bounds b = robustBounds(*g, *layout);
        const float extent = std::max(b.max.getX() - b.min.getX(), b.max.getY() - b.min.getY());
        if (b.valid && std::isfinite(extent) && extent > 0.f)
            side_ = extent;
    }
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
        axes_[a].ticks = ticksFor(lo, hi);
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
        static_cast<AxisRuler *>(r)->labelsChanged();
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
    BoundingBox box = c->getBoundingBox();
    box.expand(axesComposite_->getBoundingBox());
    camera->fitTo(box);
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
