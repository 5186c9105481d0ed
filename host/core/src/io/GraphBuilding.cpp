// The common builder: a reader's RawGraph into a Graph with positions, sizes, colours,
// labels and the file's other attributes.

#include "GraphBuilding.h"
#include "Communities.h"
#include "GraphLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace cvn::io {
namespace {

// One finite value is enough, and an empty vector gives false, so a column the file lacks counts
// the same as one filled with NaN.
bool anyFinite(const std::vector<float> &v) {
    return std::any_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
}

// True when the finite (x, y) pairs name at least two different points.
bool twoDistinctPoints(const std::vector<float> &x, const std::vector<float> &y) {
    // Each pair is compared only with the first finite one: if none differs from it, none differs
    // from another. The comparison is exact, with no tolerance, and a file with no finite pair or
    // just one gives false.
    bool first = true;
    float x0 = 0, y0 = 0;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (!(std::isfinite(x[i]) && std::isfinite(y[i])))
            continue;
        if (first) {
            x0 = x[i];
            y0 = y[i];
            first = false;
        } else if (x[i] != x0 || y[i] != y0) {
            return true;
        }
    }
    return false;
}

// How many nodes share the point most of them are at (finite coordinates only).
unsigned mostAtOnePoint(const std::vector<float> &x, const std::vector<float> &y) {
    // Each point becomes one 64-bit key; sorting puts equal points next to each other, so the
    // longest run of equal keys is the answer. This costs a sort instead of comparing every pair.
    std::vector<std::uint64_t> keys;
    keys.reserve(x.size());
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (!(std::isfinite(x[i]) && std::isfinite(y[i])))
            continue;
        // -0 and 0 are one point.
        const float a = x[i] == 0 ? 0.f : x[i], b = y[i] == 0 ? 0.f : y[i];
        // The bits are copied rather than the values converted, so two floats share a key only
        // when they are identical. This is also why -0 has to be folded into 0 first: their bit
        // patterns differ.
        std::uint32_t ka, kb;
        std::memcpy(&ka, &a, 4);
        std::memcpy(&kb, &b, 4);
        // x fills the upper 32 bits and y the lower 32, so (1, 2) and (2, 1) get different keys.
        keys.push_back(std::uint64_t(ka) << 32 | kb);
    }
    std::sort(keys.begin(), keys.end());
    unsigned most = 0;
    // i jumps from the start of one run to the start of the next. Keys A A A B give runs of 3 and
    // 1, so most is 3; with no keys the result stays 0.
    for (size_t i = 0; i < keys.size();) {
        size_t j = i;
        while (j < keys.size() && keys[j] == keys[i])
            ++j;
        most = std::max(most, unsigned(j - i));
        i = j;
    }
    return most;
}

// Past this magnitude a squared distance overflows single precision (the spacing, the default
// sizes, the cameras and the vertex arrays work in floats) and the drawing comes out blank.
constexpr double kLargestDrawn = 1e18;
// The extent such a drawing is scaled to, at most.
constexpr double kScaledExtent = 1e4;

// Coordinates past kLargestDrawn are centred on the origin and scaled by a power of ten to an
// extent of at most kScaledExtent, the sizes and bends with them: the shape is kept, and one
// warning says so.
void bringIntoDrawableRange(RawGraph &raw, std::vector<std::string> &warnings) {
    // Each range starts inverted, so an axis that never receives a finite value keeps lo > hi and
    // is recognised and skipped below.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    const auto extend = [&](int axis, float v) {
        if (std::isfinite(v)) {
            lo[axis] = std::min(lo[axis], double(v));
            hi[axis] = std::max(hi[axis], double(v));
        }
    };
    std::vector<float> *axes[3] = {&raw.x, &raw.y, &raw.z};
    for (size_t i = 0; i < raw.x.size() && i < raw.y.size(); ++i) {
        // A node with only x or only y will not be drawn at that value, so it must not widen the
        // range or shift the centre.
        if (!(std::isfinite(raw.x[i]) && std::isfinite(raw.y[i])))
            continue; // placed at the centre later
        for (int axis = 0; axis < 3; ++axis)
            if (i < axes[axis]->size())
                extend(axis, (*axes[axis])[i]);
    }
    // Bend points are drawn too, so one far bend is enough to bring the whole drawing into range
    // even when every node is near the origin.
    for (const auto &pts : raw.bends)
        for (const Coord &c : pts)
            if (c.isFinite())
                for (int axis = 0; axis < 3; ++axis)
                    extend(axis, c[axis]);
    double largest = 0, extent = 0, centre[3] = {0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
        if (lo[axis] > hi[axis])
            continue;
        largest = std::max({largest, std::abs(lo[axis]), std::abs(hi[axis])});
        extent = std::max(extent, hi[axis] - lo[axis]);
        centre[axis] = lo[axis] / 2 + hi[axis] / 2;
    }
    // The test is on the distance from the origin, not on the extent: a small drawing very far
    // away is moved as well. Ordinary drawings return here with their coordinates untouched.
    if (!(largest > kLargestDrawn))
        return;
    // Rounding the exponent up keeps the result within the limit. An extent of 3e20 is 3e16 times
    // kScaledExtent; log10 is about 16.5, rounded up to 17, so the scale is 1e-17 and the new
    // extent 3000. An extent already within the limit keeps scale 1 and is only moved.
    const double scale =
        extent > kScaledExtent ? std::pow(10.0, -std::ceil(std::log10(extent / kScaledExtent))) : 1;
    // The subtraction and the scaling are done in double and narrowed to float last, so large
    // inputs do not overflow on the way. Non-finite values pass through unchanged, which keeps
    // missing coordinates recognisable as missing in buildGraph.
    const auto moved = [&](int axis, float v) {
        return std::isfinite(v) ? float((double(v) - centre[axis]) * scale) : v;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (float &v : *axes[axis])
            v = moved(axis, v);
    for (auto &pts : raw.bends)
        for (Coord &c : pts)
            c = Coord(moved(0, c[0]), moved(1, c[1]), moved(2, c[2]));
    // Lengths are scaled but not shifted by the centre. NaN stays NaN, so missing sizes still read
    // as missing afterwards.
    const auto scaled = [scale](std::vector<float> &sizes) {
        for (float &v : sizes)
            v = float(double(v) * scale);
    };
    scaled(raw.width);
    scaled(raw.height);
    scaled(raw.borderWidth);
    // Relative widths are factors that buildGraph multiplies by the edge's own size, not lengths,
    // so the change of scale must not touch them.
    if (!raw.edgeWidthRelative)
        scaled(raw.edgeWidth);
    char text[200];
    if (scale < 1)
        std::snprintf(text, sizeof text,
                      "coordinates up to %.2g were scaled by %.0e (about the drawing's centre) to "
                      "draw",
                      largest, scale);
    else
        std::snprintf(text, sizeof text,
                      "coordinates up to %.2g were moved to centre the drawing on the origin to "
                      "draw",
                      largest);
    warnings.push_back(text);
}

// Finds the property to store a file attribute in. A free name is created and an existing property
// of type P is reused, so a node and an edge attribute of the same name and type share one. A view
// property's name, or a name already taken by another type, goes to "file_" plus the name with a
// warning: a text "weight" beside a numeric "weight" becomes "file_weight".
template <class P>
P *attributeProperty(Graph &g, const std::string &name, std::vector<std::string> &warnings) {
    if (!viewprop::isViewProperty(name)) {
        if (!g.existProperty(name))
            return g.getProperty<P>(name);
        if (P *p = g.findProperty<P>(name))
            return p;
    }
    const std::string alt = "file_" + name;
    warnings.push_back("attribute " + quoted(name) + " is stored as " + quoted(alt));
    return g.getProperty<P>(alt);
}

// Copies the attributes still in raw into graph properties. The index in each (index, value) pair
// is the element's position in the node or edge list, not its id.
void storeAttributes(Graph &g, RawGraph &raw, std::vector<std::string> &warnings) {
    const auto &nodes = g.nodes();
    const auto &edges = g.edges();
    for (RawAttribute &a : raw.attributes) {
        const size_t count = a.onNodes ? nodes.size() : edges.size();
        // Shared by the numeric and the text case; skip decides which values count as not given.
        const auto store = [&](auto *p, const auto &defaultValue, bool haveDefault,
                               const auto &values, auto skip) {
            if (!p)
                return;
            // The default has to come before the single values, since setting all elements clears
            // what was set for each one.
            if (haveDefault) {
                if (a.onNodes)
                    p->setAllNodeValue(defaultValue);
                else
                    p->setAllEdgeValue(defaultValue);
            }
            for (const auto &[i, v] : values) {
                // The range check comes first, so skip never sees a value whose index has no
                // element, and such values are not counted in the warning either.
                if (i >= count || skip(v))
                    continue;
                if (a.onNodes)
                    p->setNodeValue(nodes[i], v);
                else
                    p->setEdgeValue(edges[i], v);
            }
        };
        // The two kinds treat missing values differently. A NaN number is dropped and a NaN
        // default means no default. An empty text is dropped only when the attribute has no
        // default; with one, it is stored, because it overrides that default for its element.
        if (a.numeric) {
            // "nan" in the file is no value: left out, with one warning for the attribute.
            size_t notANumber = a.notANumber;
            // The filter also counts: it adds 1 for each NaN it rejects to those in a.notANumber.
            // With 2 there and one NaN among a.numbers, the warning speaks of 3 values.
            store(attributeProperty<DoubleProperty>(g, a.name, warnings), a.numberDefault,
                  !std::isnan(a.numberDefault), a.numbers, [&notANumber](double v) {
                      notANumber += std::isnan(v);
                      return std::isnan(v);
                  });
            if (notANumber > 0)
                warnings.push_back(
                    "attribute " + quoted(a.name) + ": " + withThousands(notANumber) +
                    (notANumber == 1 ? " value 'nan' left out; its element keeps"
                                     : " values 'nan' left out; their elements keep") +
                    " the attribute's default");
        } else
            store(attributeProperty<StringProperty>(g, a.name, warnings),
                  a.textDefault.value_or(std::string()), a.textDefault.has_value(), a.texts,
                  [&a](const std::string &t) { return t.empty() && !a.textDefault; });
    }
}

// Turns sparse (index, value) pairs into one value per element. Elements without a pair get the
// fallback, indices past the end are ignored, and the last of several pairs for one index wins.
template <class T, class V>
std::vector<T> denseValues(const std::vector<std::pair<unsigned, V>> &given, size_t count,
                           T fallback) {
    std::vector<T> out(count, fallback);
    for (const auto &[i, v] : given)
        if (i < count)
            out[i] = T(v);
    return out;
}

// Without a default the gaps become NaN, which the builder's finite checks then read as missing.
std::vector<float> denseFloats(const RawAttribute &a, size_t count) {
    return denseValues<float>(a.numbers, count, float(a.numberDefault));
}

std::vector<std::string> denseTexts(const RawAttribute &a, size_t count) {
    return denseValues<std::string>(a.texts, count, a.textDefault.value_or(std::string()));
}

// Hex colours for every element, or false when a given one is not a colour.
bool hexColors(const RawAttribute &a, size_t count, std::vector<std::optional<Color>> &out) {
    // An absent or empty default means no colour; a default that is present but unreadable rejects
    // the attribute as a whole.
    std::optional<Color> fallback;
    if (a.textDefault && !a.textDefault->empty() && !(fallback = parseHexColor(*a.textDefault)))
        return false;
    std::vector<std::optional<Color>> c(count, fallback);
    for (const auto &[i, t] : a.texts) {
        // An empty text leaves the element with the default colour, or with none, and does not
        // make the attribute fail.
        if (i >= count || t.empty())
            continue;
        if (!(c[i] = parseHexColor(t)))
            return false;
    }
    // out is written only once every value has parsed, so after false the caller's colours are as
    // they were and it can keep the attribute as plain text.
    out = std::move(c);
    return true;
}

// The community of each node as the numeric property "community" (unless the file has an
// attribute of that name), and when asked its colour: on the nodes, and on the edges inside
// one community (the others keep the default edge colour).
void applyCommunities(Graph &g, const WeightedGraph &structure, const Communities &c,
                      bool nodeColors, bool edgeColors) {
    const auto &nodes = g.nodes();
    // The file's attributes must already be stored when this runs: that is how a "community" of
    // its own is seen here and left alone.
    if (!g.existProperty(kCommunityProperty)) {
        auto *p = g.getProperty<DoubleProperty>(kCommunityProperty);
        for (unsigned i = 0; i < nodes.size(); ++i)
            p->setNodeValue(nodes[i], double(c.of[i]));
    }
    if (!nodeColors)
        return;
    // Few nodes: every community its colour; else those of fewer than half a percent share
    // the grey.
    const auto n = unsigned(nodes.size());
    // The last argument is the size below which a community shares the grey: 1 for 150 nodes, so
    // none does; for 400 nodes max(3, 2) = 3; for 2000 nodes max(3, 10) = 10.
    const std::vector<Color> colors =
        communityColors(structure, c, n < 200 ? 1 : std::max(3u, n / 200));
    auto *color = g.getProperty<ColorProperty>(viewprop::Color);
    for (unsigned i = 0; i < n; ++i)
        color->setNodeValue(nodes[i], colors[c.of[i]]);
    if (!edgeColors)
        return;
    // c.of is indexed by position in the node list, while an edge's ends give node ids, so this
    // table maps id to position. It is sized by the id bound because it is indexed by id.
    std::vector<unsigned> index(g.nodeIdBound(), 0);
    for (unsigned i = 0; i < n; ++i)
        index[nodes[i].id] = i;
    for (edge e : g.edges()) {
        const auto [s, t] = g.ends(e);
        const unsigned a = c.of[index[s.id]];
        if (a != c.of[index[t.id]])
            continue;
        Color k = colors[a];
        // The edge takes its community's hue but keeps the default edge's opacity.
        k.setA(defaultEdgeColor.getA());
        color->setEdgeValue(e, k);
    }
}

} // namespace

BuildStatus buildGraph(RawGraph &raw, const ImportOptions &options, Progress &progress,
                       std::unique_ptr<Graph> &out, std::string &error,
                       std::vector<std::string> &warnings) {
    const unsigned n = raw.nodeCount;
    if (n == 0) {
        error = "the graph has no nodes";
        return BuildStatus::Failed;
    }
    auto g = std::make_unique<Graph>();
    g->reserveNodes(n);
    g->reserveEdges(unsigned(raw.edges.size()));
    // Node i of raw gets the id first.id + i, which is what lets the edge ends below be computed
    // instead of looked up.
    const node first = g->addNodes(n);
    {
        // All at once: the nodes' incidence lists are sized once and filled in parallel.
        std::vector<std::pair<node, node>> ends;
        ends.reserve(raw.edges.size());
        for (auto [s, t] : raw.edges) {
            // Checked before anything is added to the graph's edges. On this and every other early
            // return the graph under construction is dropped and out is not assigned.
            if (s >= n || t >= n) {
                error = "an edge names a node that does not exist";
                return BuildStatus::Failed;
            }
            ends.emplace_back(node(first.id + s), node(first.id + t));
        }
        g->addEdges(ends);
    }
    const auto &nodes = g->nodes();
    const auto &edges = g->edges();
    auto *layout = g->getProperty<LayoutProperty>(viewprop::Layout);

    // After this both vectors have exactly n entries, so the loops below can index them by node
    // without bounds checks; padded entries count as missing.
    raw.x.resize(n, kMissing);
    raw.y.resize(n, kMissing);
    std::vector<char> placed(n, 0);
    unsigned missing = 0;
    bool haveCoords = anyFinite(raw.x) && anyFinite(raw.y);
    // Two tests can reject the file's coordinates. The second needs more than half of the nodes,
    // and at least 3, on one point: 3 of 5 are laid out again (3 > 2), 3 of 6 are not (3 > 3
    // fails), and 2 of 3 are kept by the minimum of 3.
    if (haveCoords && !twoDistinctPoints(raw.x, raw.y)) {
        // One point cannot be drawn or fitted: treat the file as one without coordinates.
        warnings.push_back("every node has the same coordinates; the graph is laid out instead");
        haveCoords = false;
    } else if (const unsigned shared = haveCoords ? mostAtOnePoint(raw.x, raw.y) : 0;
               shared > n / 2 && shared >= 3) {
        // Pajek writes (0, 0) for the vertices it has not placed: a drawing of most nodes on
        // one point beside a few placed ones is a fan of edges out of one corner. (Two of
        // three nodes on one point are still a drawing.)
        warnings.push_back(withThousands(shared) + " of " + withThousands(n) +
                           " nodes are at one point, a placeholder for no position; the graph is "
                           "laid out instead");
        haveCoords = false;
    }
    if (haveCoords) {
        // Has to come before the coordinates and bends are copied into the layout, as it changes
        // raw in place. The node, border and edge sizes read further down are changed with them.
        bringIntoDrawableRange(raw, warnings);
        for (unsigned i = 0; i < n; ++i) {
            // A missing z does not make a node unplaced: it lies in the plane z = 0.
            const float z = i < raw.z.size() && std::isfinite(raw.z[i]) ? raw.z[i] : 0.f;
            if (std::isfinite(raw.x[i]) && std::isfinite(raw.y[i])) {
                layout->setNodeValue(nodes[i], Coord(raw.x[i], raw.y[i], z));
                placed[i] = 1;
            } else {
                ++missing;
            }
        }
    }
    // Communities for a file without node colours (their colours) and for one laid out by
    // them: a drawing and colours of the file's own need none.
    const bool fileColors =
        std::any_of(raw.nodeColor.begin(), raw.nodeColor.end(),
                    [](const std::optional<Color> &c) { return c.has_value(); });
    Communities communities;
    // With colours and coordinates from the file nothing is computed. With colours but no
    // coordinates, communities serve only the automatic layout, and the nodes keep the file's
    // colours.
    const bool findThem =
        !fileColors || (!haveCoords && options.layout == ImportOptions::Layout::Auto);
    // Declared outside the branch because applyCommunities needs the same weighted graph again at
    // the end, to choose colours.
    WeightedGraph structure;
    if (findThem) {
        structure = WeightedGraph::fromEdges(n, raw.edges);
        if (!findCommunities(structure, options.layoutSeed, progress, communities))
            return BuildStatus::Cancelled;
    }
    if (!haveCoords) {
        std::vector<Coord> pos;
        switch (runLayout(n, raw.edges, options, progress, pos, error,
                          findThem ? &communities : nullptr)) {
        case LayoutStatus::Cancelled:
            return BuildStatus::Cancelled;
        case LayoutStatus::Failed:
            return BuildStatus::Failed;
        case LayoutStatus::Ok:
            break;
        }
        for (unsigned i = 0; i < n; ++i)
            layout->setNodeValue(nodes[i], pos[i]);
        // Every node now has a position. missing is still 0 here, as it is counted only when the
        // file's coordinates are used.
        std::fill(placed.begin(), placed.end(), 1);
    }
    if (!progress.report(0, "building"))
        return BuildStatus::Cancelled;
    if (missing > 0) {
        const Bounds b = robustBounds(*g, *layout);
        // Without valid bounds the nodes go to a default Coord.
        const Coord c = b.valid ? b.center() : Coord();
        for (unsigned i = 0; i < n; ++i)
            if (!placed[i])
                layout->setNodeValue(nodes[i], c);
        warnings.push_back(std::to_string(missing) +
                           " node(s) without finite coordinates placed at the centre");
    }
    for (size_t i = 0; i < raw.bends.size() && i < edges.size(); ++i) {
        std::vector<Coord> &pts = raw.bends[i];
        // Only the bad points are removed, and the others keep their order. An edge left with no
        // points gets no value and so no bends.
        pts.erase(
            std::remove_if(pts.begin(), pts.end(), [](const Coord &c) { return !c.isFinite(); }),
            pts.end());
        if (!pts.empty())
            layout->setEdgeValue(edges[i], pts);
    }

    // Sizes: given ones as they are, missing ones the median of the given ones.
    const bool haveNodeSize = anyFinite(raw.width);
    const bool haveEdgeSize = anyFinite(raw.edgeWidth);
    auto *size = g->getProperty<SizeProperty>(viewprop::Size);
    if (haveNodeSize) {
        raw.width.resize(n, kMissing);
        raw.height.resize(n, kMissing);
        std::vector<float> given;
        // Zero and negative widths count as missing. Widths 2, 4, 10 and one missing give a
        // fallback of 4; if every width is 0 nothing is left and the fallback is 1.
        for (float w : raw.width)
            if (std::isfinite(w) && w > 0)
                given.push_back(w);
        const float fallback = given.empty() ? 1.f : median(given);
        // The fallback goes to all nodes first; the loop then overwrites it for the nodes with a
        // usable width.
        size->setAllNodeValue(Size(fallback, fallback, fallback));
        for (unsigned i = 0; i < n; ++i) {
            float w = raw.width[i];
            if (!(std::isfinite(w) && w > 0))
                continue;
            float h = raw.height[i];
            // A node with a width but no usable height is drawn as high as it is wide; a height
            // without a width is ignored, because the loop has already gone on.
            if (!(std::isfinite(h) && h > 0))
                h = w;
            size->setNodeValue(nodes[i], Size(w, h, std::min(w, h)));
        }
    }
    auto *color = g->getProperty<ColorProperty>(viewprop::Color);
    auto *border = g->getProperty<ColorProperty>(viewprop::BorderColor);
    // Defaults first: setting them clears the per-element values written below.
    GivenViewProperties given;
    given.nodeSize = haveNodeSize;
    given.sizeFromSpacing = true;
    applyViewDefaults(*g, given);
    if (haveEdgeSize) {
        raw.edgeWidth.resize(edges.size(), kMissing);
        for (size_t i = 0; i < edges.size(); ++i) {
            float w = raw.edgeWidth[i];
            // The edge's size at this point is the default set just above, so a relative width of
            // 2 on a default of 0.5 gives 1. A missing width stays NaN through the product and the
            // edge keeps its default.
            if (raw.edgeWidthRelative)
                w *= size->getEdgeValue(edges[i]).getW();
            // Unlike a node's width, a width of 0 is accepted as given.
            if (std::isfinite(w) && w >= 0)
                size->setEdgeValue(edges[i], Size(w, w, 0.f));
        }
    }
    if (anyFinite(raw.borderWidth)) {
        auto *borderWidth = g->getProperty<DoubleProperty>(viewprop::BorderWidth);
        for (size_t i = 0; i < raw.borderWidth.size() && i < n; ++i)
            if (const float w = raw.borderWidth[i]; std::isfinite(w) && w >= 0)
                borderWidth->setNodeValue(nodes[i], w);
    }
    // Only elements with a colour are written; the rest keep the defaults applied above. The same
    // holds for border and edge colours.
    for (size_t i = 0; i < raw.nodeColor.size() && i < n; ++i)
        if (raw.nodeColor[i])
            color->setNodeValue(nodes[i], *raw.nodeColor[i]);
    for (size_t i = 0; i < raw.borderColor.size() && i < n; ++i)
        if (raw.borderColor[i])
            border->setNodeValue(nodes[i], *raw.borderColor[i]);
    for (size_t i = 0; i < raw.edgeColor.size() && i < edges.size(); ++i)
        if (raw.edgeColor[i])
            color->setEdgeValue(edges[i], *raw.edgeColor[i]);

    auto *label = g->getProperty<StringProperty>(viewprop::Label);
    for (size_t i = 0; i < raw.labels.size() && i < n; ++i)
        if (!raw.labels[i].empty())
            label->setNodeValue(nodes[i], raw.labels[i]);
    for (size_t i = 0; i < raw.edgeLabels.size() && i < edges.size(); ++i)
        if (!raw.edgeLabels[i].empty())
            label->setEdgeValue(edges[i], raw.edgeLabels[i]);

    storeAttributes(*g, raw, warnings);
    // Runs after storeAttributes so the file's own "community" wins. Nodes are coloured only if
    // the file colours none, and edges only if it colours neither nodes nor edges.
    if (findThem)
        applyCommunities(*g, structure, communities, !fileColors,
                         std::none_of(raw.edgeColor.begin(), raw.edgeColor.end(),
                                      [](const std::optional<Color> &c) { return c.has_value(); }));
    if (!progress.report(1, "building"))
        return BuildStatus::Cancelled;
    // Ownership passes to the caller only here, past the last point where the build can be
    // cancelled.
    out = std::move(g);
    return BuildStatus::Ok;
}

// Moves attributes with known names (coordinates, sizes, colours, labels) into the fields of raw
// that buildGraph reads, so it has to run before it. Unrecognised attributes stay in
// raw.attributes and become ordinary properties.
void liftViewAttributes(RawGraph &raw, std::vector<std::string> &warnings) {
    // x and y that are not finite have the builder's warning (placed at the centre); the
    // other fields' such values are dropped here, said once for each.
    const auto dropsNonFinite = [&warnings](const RawAttribute &a, size_t count) {
        size_t bad = 0;
        // Indices past the end are not counted, since denseFloats drops them as well.
        for (const auto &[i, v] : a.numbers)
            bad += i < count && !std::isfinite(v);
        bad += a.notANumber;
        if (bad > 0 && a.name != "x" && a.name != "y")
            warnings.push_back("attribute " + quoted(a.name) + ": " + withThousands(bad) +
                               (bad == 1 ? " value that is" : " values that are") +
                               " not a finite number ignored");
    };
    std::vector<RawAttribute> rest;
    for (bool onNodes : {true, false}) {
        const size_t count = onNodes ? raw.nodeCount : raw.edges.size();
        // These pointers refer to elements of raw.attributes, so that vector must not be resized
        // or replaced before the end. Moving other elements out of it does not disturb them.
        RawAttribute *channel[4] = {nullptr, nullptr, nullptr, nullptr}; // r, g, b, a
        RawAttribute *name = nullptr, *id = nullptr;
        bool haveLabel = false;
        for (RawAttribute &a : raw.attributes) {
            if (a.onNodes != onNodes)
                continue;
            const std::string &n = a.name;
            if (a.numeric) {
                std::vector<float> *field = nullptr;
                if (onNodes)
                    field = n == "x"                     ? &raw.x
                            : n == "y"                   ? &raw.y
                            : n == "z"                   ? &raw.z
                            : n == "size"                ? &raw.width
                            : n == viewprop::BorderWidth ? &raw.borderWidth
                                                         : nullptr;
                else if (n == "width")
                    field = &raw.edgeWidth;
                // The field is replaced as a whole, with gaps filled from the attribute's default.
                // "size" fills only the width; where no height is given the builder makes the node
                // square.
                if (field) {
                    dropsNonFinite(a, count);
                    *field = denseFloats(a, count);
                } else if (n.size() == 1 &&
                           (n[0] == 'r' || n[0] == 'g' || n[0] == 'b' || n[0] == 'a'))
                    channel[n[0] == 'r' ? 0 : n[0] == 'g' ? 1 : n[0] == 'b' ? 2 : 3] = &a;
                else if (n != "id") // GML's node numbers: structure, not data
                    rest.push_back(std::move(a));
            } else if (n == "label") {
                (onNodes ? raw.labels : raw.edgeLabels) = denseTexts(a, count);
                haveLabel = true;
            } else if (n == "name" && onNodes) {
                // Only remembered for now: whether a name or an id serves as the label depends on
                // whether a "label" attribute turns up, possibly later in the list.
                name = &a;
            } else if (n == "id") {
                id = &a;
            } else if (n != "color" ||
                       !hexColors(a, count, onNodes ? raw.nodeColor : raw.edgeColor)) {
                // Reached by plain text attributes and also by a "color" with an unreadable value,
                // which is then kept as text instead of colouring some of the elements.
                rest.push_back(std::move(a));
            }
        }
        // Red, green and blue must all be present; alpha is optional and defaults to opaque, 255.
        if (channel[0] && channel[1] && channel[2]) {
            for (const RawAttribute *c : channel)
                if (c)
                    dropsNonFinite(*c, count);
            const std::vector<float> r = denseFloats(*channel[0], count),
                                     g = denseFloats(*channel[1], count),
                                     b = denseFloats(*channel[2], count),
                                     a = channel[3] ? denseFloats(*channel[3], count)
                                                    : std::vector<float>(count, 255.f);
            auto &colors = onNodes ? raw.nodeColor : raw.edgeColor;
            // This replaces colours taken from a "color" attribute, also for elements whose
            // channels turn out incomplete: those end up with no colour.
            colors.assign(count, std::nullopt);
            for (size_t i = 0; i < count; ++i)
                if (std::isfinite(r[i]) && std::isfinite(g[i]) && std::isfinite(b[i]))
                    colors[i] = Color(clampChannel(r[i]), clampChannel(g[i]), clampChannel(b[i]),
                                      std::isfinite(a[i]) ? clampChannel(a[i]) : 255);
        } else {
            // An incomplete set, such as "r" alone, is taken to be data and goes back to the
            // ordinary attributes.
            for (RawAttribute *c : channel)
                if (c)
                    rest.push_back(std::move(*c));
        }
        // Labels come from "label", then "name", then a text "id". A name beside a label is kept
        // as an attribute, while one used as the label is not stored a second time. A numeric id
        // never gets here, as it was dropped above.
        if (name && haveLabel)
            rest.push_back(std::move(*name));
        else if (name)
            raw.labels = denseTexts(*name, count);
        else if (id && onNodes && !haveLabel)
            raw.labels = denseTexts(*id, count);
    }
    // Replaced only after both passes, because the edge pass still reads the old list.
    raw.attributes = std::move(rest);
}

} // namespace cvn::io
