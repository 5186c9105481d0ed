#ifndef CORVENA_NODELABELLAYOUT_H
#define CORVENA_NODELABELLAYOUT_H

#include <corvena/Graph.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cvn {

class Camera;
class GlGraphInputData;
class PropertyInterface;

/// The label text as drawn: at most maxLabelBytes bytes of label (cut between characters),
/// every run of white space and control characters (a line break, a tab) one space, no space
/// at either end. A label of megabytes costs what its first few hundred bytes do.
inline constexpr std::size_t maxLabelBytes = 256;
std::string labelDisplayText(const std::string &label);

/// A rectangle in logical pixels of the picture, x right and y down from its top-left corner.
struct LabelRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    /// Whether the two share more than an edge.
    bool overlaps(const LabelRect &o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    bool contains(const LabelRect &o) const {
        return x0 <= o.x0 && o.x1 <= x1 && y0 <= o.y0 && o.y1 <= y1;
    }
};

/// The sizes of a label, in logical pixels, and how many labels one picture may try.
struct LabelStyle {
    /// Height of a label, halo included; a label is its text's width (by the measure, halo
    /// included) by this.
    float height = 17.f;
    /// A label centred on its node is cut to this width.
    float maxWidth = 220.f;
    /// Labels keep this far apart, and this far from the node they stand beside.
    float gap = 2.f;
    /// A node whose box on screen is at least the label's height plus twice this tall has its
    /// label inside the box, this far from the box's sides, when the text fits there or the
    /// box holds minBoxWidth of it (the text then cut to the box); beside the box otherwise.
    float boxPadding = 2.f;
    float minBoxWidth = 60.f;
    /// The placement stops after this many labels, or after this many nodes were tried, or
    /// this many texts measured: a picture of a million nodes costs what a few hundred
    /// labels do.
    std::size_t maxLabels = 500;
    std::size_t maxCandidates = 20000;
    std::size_t maxMeasured = 4000;
};

/// A label placed in a picture.
struct PlacedLabel {
    node n;
    /// Where the label goes: centred in the node's box when inBox, else beside the box (right
    /// of it, or left when there is no room on the right), centred on its height.
    LabelRect rect;
    /// The node's box on screen; the label lies inside it when inBox.
    LabelRect box;
    bool inBox = false;
    /// The text is wider than rect and must be cut (elided) to it.
    bool cut = false;
    std::string text; ///< labelDisplayText of the node's label
};

/// Which node labels fit in a picture, largest nodes first: the nodes on screen with a label
/// are taken in the order of their box's area (ties in an order that is spread over the
/// picture), and each label whose rectangle is free of those placed before, and inside the
/// picture, is placed: inside the node's box when the box is big enough on screen (the text
/// cut to it if need be), else beside the box.
///
/// The nodes are kept in a grid of their positions, sorted by size in each cell, made again
/// only when the graph, its layout, sizes or labels change: a picture visits only the cells it
/// shows and measures texts only of the nodes it tries whose centre is still free. The widths
/// measured are kept until the labels or the font (fontKey) change. Non-finite positions are
/// never labelled.
class NodeLabelLayout {
public:
    /// The width of text (a labelDisplayText) in logical pixels, halo included.
    using Measure = std::function<float(const std::string &text)>;

    NodeLabelLayout();
    ~NodeLabelLayout();
    NodeLabelLayout(const NodeLabelLayout &) = delete;
    NodeLabelLayout &operator=(const NodeLabelLayout &) = delete;

    /// The labels of data's nodes in the picture camera shows (its scene's viewport, device
    /// pixels), look device pixels per logical pixel; every rect is in logical pixels.
    /// Nothing when nodes are not displayed, look is not positive or the viewport is empty.
    const std::vector<PlacedLabel> &place(const GlGraphInputData &data, const Camera &camera,
                                          float look, const LabelStyle &style,
                                          const Measure &measure, std::uint64_t fontKey);
    const std::vector<PlacedLabel> &placed() const { return placed_; }

    /// Nodes with a label and a finite position, as last indexed.
    std::size_t indexedNodes() const { return order_.size(); }
    /// How many times the index was made, for tests and benchmarks.
    std::uint64_t indexBuilds() const { return builds_; }

private:
    /// A labelled node: its box, and a key that orders the largest first (the box's area,
    /// then an order spread over the picture, then the id).
    struct Entry {
        std::uint64_t key;
        float x, y, w, h;
        std::uint32_t id;
    };
    /// What the index is made of.
    struct Key {
        const void *graph = nullptr;
        std::uint64_t structure = 0;
        std::array<const PropertyInterface *, 3> properties{};
        std::array<std::uint64_t, 3> versions{};
        bool nodes = false;
        bool operator==(const Key &o) const {
            return graph == o.graph && structure == o.structure && properties == o.properties &&
                   versions == o.versions && nodes == o.nodes;
        }
    };
    void rebuild(const GlGraphInputData &data);

    Key key_;
    bool made_ = false;
    std::uint64_t builds_ = 0;
    std::vector<Entry> order_;         ///< largest first: an entry's place is its rank
    std::vector<std::uint32_t> ranks_; ///< by cell, each cell's in order
    std::vector<std::uint32_t> cells_; ///< ranks_[cells_[c]] .. ranks_[cells_[c + 1]]: cell c's
    int grid_ = 0;                     ///< cells per side
    double minX_ = 0, minY_ = 0, cellW_ = 1, cellH_ = 1;
    std::vector<float> widths_; ///< measured, by rank; NaN until measured
    std::uint64_t fontKey_ = 0;
    std::vector<PlacedLabel> placed_;
};

} // namespace cvn

#endif
