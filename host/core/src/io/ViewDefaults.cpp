// The default colours and sizes of the view properties (see corvena/io/ViewDefaults.h).

#include "ImportInternal.h"

#include <corvena/io/ViewDefaults.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cvn {

// Takes 0.35 of the median edge length as the node size. Without a usable edge it falls back to
// the room each node has in the layout's bounds, and then to 1.
float defaultNodeSize(const Graph &g, const LayoutProperty &layout) {
    std::vector<float> lengths;
    const auto &edges = g.edges();
    // Samples large graphs at even steps: 200000 edges give a step of 3 and about 66667 lengths.
    // Below 131072 edges the step is 1.
    const size_t step = std::max<size_t>(1, edges.size() / 65536);
    for (size_t i = 0; i < edges.size(); i += step) {
        auto [s, t] = g.ends(edges[i]);
        const float d = (layout.getNodeValue(s) - layout.getNodeValue(t)).norm();
        // Loops and edges between nodes at the same place have length 0 and would pull the median
        // down.
        if (std::isfinite(d) && d > 0)
            lengths.push_back(d);
    }
    if (!lengths.empty())
        return 0.35f * io::median(std::move(lengths));
    // A box of 100 by 100 with 25 nodes gives each an area of 400, a side of 20 and so a size of
    // 7. Nodes on one line span no area, and the longer side of the box is used instead.
    const Bounds b = robustBounds(g, layout);
    if (b.valid && g.numberOfNodes() > 0) {
        const float w = b.max.getX() - b.min.getX(), h = b.max.getY() - b.min.getY();
        const float area = std::max(w, 0.f) * std::max(h, 0.f);
        const float side = area > 0 ? std::sqrt(area / float(g.numberOfNodes())) : std::max(w, h);
        if (std::isfinite(side) && side > 0)
            return 0.35f * side;
    }
    return 1.f;
}

// The spacing can only shrink the default size: half the median distance to the nearest neighbour
// is the upper limit, dropped when that distance is not positive and finite.
float spacedNodeSize(const Graph &g, const LayoutProperty &layout) {
    const float size = defaultNodeSize(g, layout);
    std::vector<Coord> pos;
    pos.reserve(g.numberOfNodes());
    for (node n : g.nodes())
        pos.push_back(layout.getNodeValue(n));
    const float nearest = io::medianNearestNeighbour(pos);
    return nearest > 0 && std::isfinite(nearest) ? std::min(size, 0.5f * nearest) : size;
}

void applyViewDefaults(Graph &g, const GivenViewProperties &given) {
    auto *layout = g.getProperty<LayoutProperty>(viewprop::Layout);
    auto *color = g.getProperty<ColorProperty>(viewprop::Color);
    auto *border = g.getProperty<ColorProperty>(viewprop::BorderColor);
    auto *size = g.getProperty<SizeProperty>(viewprop::Size);
    g.getProperty<StringProperty>(viewprop::Label);
    if (color && !given.nodeColor)
        color->setAllNodeValue(defaultNodeColor);
    if (color && !given.edgeColor)
        color->setAllEdgeValue(defaultEdgeColor);
    if (border && !given.borderColor)
        border->setAllNodeValue(defaultBorderColor);
    if (!size)
        return;
    // Set by one of the two branches below and then used to derive the edge width.
    float nodeSize = 1.f;
    if (!given.nodeSize && layout) {
        nodeSize = given.sizeFromSpacing ? spacedNodeSize(g, *layout) : defaultNodeSize(g, *layout);
        size->setAllNodeValue(Size(nodeSize, nodeSize, nodeSize));
    } else {
        // The nodes keep their sizes here; the median of their widths, sampled as in
        // defaultNodeSize(), serves just to scale the edges.
        std::vector<float> w;
        const auto &nodes = g.nodes();
        const size_t step = std::max<size_t>(1, nodes.size() / 65536);
        for (size_t i = 0; i < nodes.size(); i += step)
            w.push_back(size->getNodeValue(nodes[i]).getW());
        nodeSize = io::median(std::move(w));
        if (!(std::isfinite(nodeSize) && nodeSize > 0))
            nodeSize = 1.f;
    }
    if (!given.edgeSize) {
        // Edges are a tenth as wide as a typical node: a node size of 2 gives 0.2.
        const float w = 0.1f * nodeSize;
        size->setAllEdgeValue(Size(w, w, 0.f));
    }
}

} // namespace cvn
