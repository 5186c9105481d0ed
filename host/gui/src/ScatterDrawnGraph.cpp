// The scatter plot's mirror of the data graph: the drawn graph, its node maps and values.
#include <corvena/ScatterPlot2DView.h>

#include <corvena/io/GraphImport.h>

#include <algorithm>
#include <cmath>

namespace cvn {

namespace {

// Pairs elements by position: sourceOf[i] and sourceEdges[i] must be the origins of the i-th node
// and edge of to. Defaults go first, as setting them for all elements afterwards would wipe the
// single values.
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

} // namespace

// Destroys the previous drawn graph, so the scene must have let go of it before, as graphChanged()
// sees to. Without a source graph both maps stay empty.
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
    // Source ids may have gaps, so this map is indexed by id and the other by position. For source
    // ids 0, 2 and 5, drawnOf_ sends them to 0, 1 and 2 and holds invalid nodes between, while
    // sourceOf_ is {0, 2, 5}.
    drawnOf_.assign(g->nodeIdBound(), node());
    sourceOf_ = nodes;
    const node first = nodes.empty() ? node() : drawn_->addNodes(unsigned(nodes.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i)
        drawnOf_[nodes[i].id] = node(first.id + unsigned(i));
    std::vector<edge> sourceEdges;
    sourceEdges.reserve(g->numberOfEdges());
    for (edge e : g->edges()) {
        const auto ends = g->ends(e);
        // Only edges really added are recorded, which keeps sourceEdges in step with the drawn
        // edges for copyProperty().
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
        // A 300 x 120 drawing gives a side of 300. Without usable bounds, or when all nodes share
        // one point, 1000 stays, so toWorld() never scales by zero.
        if (b.valid && std::isfinite(extent) && extent > 0.f)
            side_ = extent;
    }
}

// Values come in the order of sourceOf_, which is also that of the drawn nodes, so place() can
// match them by index. A name that fits no case gives an empty list.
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

LayoutProperty *ScatterPlot2DView::scatterLayout() const {
    return drawn_ ? drawn_->findProperty<LayoutProperty>(viewprop::Layout) : nullptr;
}

// The size check covers source nodes added since the last rebuild, whose ids may lie past the end
// of the map.
node ScatterPlot2DView::drawnNode(node n) const {
    const Graph *g = graph();
    if (!g || !g->isElement(n) || n.id >= drawnOf_.size())
        return node();
    return drawnOf_[n.id];
}

node ScatterPlot2DView::sourceNode(node drawn) const {
    // The drawn graph's nodes are made at once, ids from 0 in the order of sourceOf_.
    if (!drawn_ || !drawn_->isElement(drawn) || drawn.id >= sourceOf_.size())
        return node();
    return sourceOf_[drawn.id];
}

} // namespace cvn
