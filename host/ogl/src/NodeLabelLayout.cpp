/*
 * Chooses which node labels a view shows and where, favouring nodes with the largest area. rebuild
 * turns the labelled nodes into a ranked list, order_, and files the ranks in a grid over their
 * world positions. place calls it when the graph, the properties or the node display have changed,
 * then walks the visible ranks from the largest down and puts each label in the first spot free of
 * those already placed. Text widths are kept by rank between calls, so moving the camera measures
 * just the texts not met before. The result is a member that the next place call empties and
 * refills.
 */
#include <corvena/NodeLabelLayout.h>

#include "ElementGeometry.h"

#include <corvena/Camera.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/ParallelBlocks.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace cvn {

namespace {

// Line breaks of Unicode that are not ASCII control characters: NEL (U+0085) and the line and
// paragraph separators (U+2028, U+2029), in UTF-8.
std::size_t lineBreakBytes(const std::string &s, std::size_t i, std::size_t end) {
    // Reads at or past end give 0, which matches none of the bytes tested, so a sequence cut short
    // by end is not taken for a break.
    const auto at = [&](std::size_t k) { return k < end ? static_cast<unsigned char>(s[k]) : 0u; };
    if (at(i) == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F)
        return 2; // C1 controls, NEL among them
    if (at(i) == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9))
        return 3;
    return 0;
}

// Spreads ids of one size over the picture, in an order that is the same in every run.
std::uint32_t scatter(std::uint32_t x) {
    // Each step can be undone modulo 2^32 (the multipliers are odd), so different ids never get
    // the same value.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// The labels placed so far, in a grid of cells over the picture, each cell listing the rects
// that reach into it.
class Collisions {
public:
    // At least one cell each way, so that even an empty picture has a cell to clamp to. A width of
    // 100 gives ceil(3.125) = 4 columns.
    Collisions(float width, float height) {
        columns_ = std::max(1, int(std::ceil(width / cellSide)));
        rows_ = std::max(1, int(std::ceil(height / cellSide)));
        heads_.assign(std::size_t(columns_) * std::size_t(rows_), -1);
    }
    // A rect that spans several cells may be tested more than once, which costs time but does not
    // change the answer. After a hit the remaining lists are skipped.
    bool hits(const LabelRect &r) const {
        bool hit = false;
        forCells(r, [&](std::size_t cell) {
            for (int l = heads_[cell]; l >= 0 && !hit; l = links_[std::size_t(l)].next)
                hit = rects_[std::size_t(links_[std::size_t(l)].rect)].overlaps(r);
        });
        return hit;
    }
    // The rect is stored once and linked at the head of the list of each cell it reaches, so
    // adding never walks a list.
    void add(const LabelRect &r) {
        const int index = int(rects_.size());
        rects_.push_back(r);
        forCells(r, [&](std::size_t cell) {
            links_.push_back({index, heads_[cell]});
            heads_[cell] = int(links_.size()) - 1;
        });
    }

private:
    static constexpr float cellSide = 32.f;
    // rect indexes rects_ and next indexes links_; a next of -1 ends the list. Indices stay good
    // when the vectors grow, as pointers would not.
    struct Link {
        int rect, next;
    };
    // Calls f for the cells r reaches. Parts outside the picture count to the edge cells: x from
    // -3 to 40 covers columns 0 and 1. add and hits both come through here, so two rects that
    // overlap, even off the picture, share at least one cell.
    template <class F> void forCells(const LabelRect &r, F &&f) const {
        const auto cell = [](float v, int count) {
            return std::clamp(int(std::floor(v / cellSide)), 0, count - 1);
        };
        const int c0 = cell(r.x0, columns_), c1 = cell(r.x1, columns_);
        const int r0 = cell(r.y0, rows_), r1 = cell(r.y1, rows_);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x)
                f(std::size_t(y) * std::size_t(columns_) + std::size_t(x));
    }
    int columns_ = 1, rows_ = 1;
    std::vector<int> heads_;
    std::vector<Link> links_;
    std::vector<LabelRect> rects_;
};

// Two rects grown by half a gap each begin to overlap when the originals are closer than the whole
// gap.
LabelRect grown(const LabelRect &r, float by) {
    return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

// The cell of coordinate v, in doubles so that no coordinate overflows the conversion.
int cellOf(double v, double origin, double side, int count) {
    // The largest coordinate falls one past the last cell and is brought back: v 10, origin 0,
    // side 2.5 and count 4 give 4, clamped to 3. The clamp has to precede the conversion to int.
    const double c = std::floor((v - origin) / side);
    return int(std::clamp(c, 0.0, double(count - 1)));
}

} // namespace

// Makes one line of the label: runs of blanks, control characters and line breaks become one
// space, and those at either end vanish. "  a", two newlines, "b " gives "a b". A label of blanks
// alone gives an empty string, which place treats as nothing to draw.
std::string labelDisplayText(const std::string &label) {
    // When the limit falls on the third byte of a three-byte character, the loop below steps back
    // twice to its first byte, and the whole character is left out.
    std::size_t end = std::min(label.size(), maxLabelBytes);
    // Not inside a character's bytes.
    if (end < label.size())
        while (end > 0 && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80)
            --end;
    std::string out;
    out.reserve(end);
    bool space = false;
    for (std::size_t i = 0; i < end;) {
        const unsigned char c = static_cast<unsigned char>(label[i]);
        const std::size_t lineBreak = lineBreakBytes(label, i, end);
        if (c <= 0x20 || c == 0x7F || lineBreak > 0) {
            // The space is just noted here and written ahead of the next kept byte. Leading blanks
            // find out empty, and trailing ones are followed by nothing, so neither is written.
            space = !out.empty();
            i += std::max<std::size_t>(lineBreak, 1);
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += char(c);
        ++i;
    }
    return out;
}

NodeLabelLayout::NodeLabelLayout() = default;
NodeLabelLayout::~NodeLabelLayout() = default;

// Every early return leaves order_ empty and grid_ 0, and place checks order_ before it uses the
// grid or divides by a cell side.
void NodeLabelLayout::rebuild(const GlGraphInputData &data) {
    ++builds_;
    order_.clear();
    ranks_.clear();
    cells_.clear();
    widths_.clear();
    grid_ = 0;
    const Graph *graph = data.getGraph();
    if (!graph || !data.renderingParameters().isDisplayNodes())
        return;
    const LayoutProperty &layout = *data.getElementLayout();
    const SizeProperty &sizes = *data.getElementSize();
    const StringProperty &labels = *data.getElementLabel();
    const std::vector<node> &nodes = graph->nodes();

    // The labelled nodes with a position, block by block on the machine's threads, each
    // block sorted largest first.
    constexpr std::size_t perBlock = 1 << 16;
    // Smaller keys come first. The order is total over distinct ids, so the result does not depend
    // on how the nodes were cut into blocks.
    const auto ranked = [](const Entry &a, const Entry &b) {
        return a.key != b.key ? a.key < b.key : a.id < b.id;
    };
    // One vector per block, so that no block writes to another's.
    std::vector<std::vector<Entry>> blocks(blockCount(nodes.size(), perBlock));
    forEachBlock(nodes.size(), perBlock, [&](std::size_t b, std::size_t first, std::size_t end) {
        std::vector<Entry> &out = blocks[b];
        for (std::size_t i = first; i < end; ++i) {
            const node n = nodes[i];
            // Tests the raw label. One that holds nothing but blanks still gets an entry here and
            // a width of 0 when place first measures it.
            if (labels.getNodeValue(n).empty())
                continue;
            const Coord &p = layout.getNodeValue(n);
            // A position that is not finite would spoil the extent and the cell sizes worked out
            // from it below.
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
                continue;
            const Size &s = sizes.getNodeValue(n);
            const float w = geometry::sane(s.getW()), h = geometry::sane(s.getH());
            // A product that overflows counts as area 0, which keeps infinity and NaN out of the
            // key and ranks the node among the smallest.
            const float area = std::isfinite(w * h) ? w * h : 0.f;
            std::uint32_t areaBits; // a float >= 0 orders as its bits do
            std::memcpy(&areaBits, &area, sizeof areaBits);
            // The inverted area fills the high half, so larger areas get smaller keys. Area 2 has
            // bits 0x40000000, inverted 0xBFFFFFFF; area 1 has 0x3F800000, inverted 0xC07FFFFF,
            // and so comes later. The low half decides between equal areas.
            out.push_back(
                {(std::uint64_t(~areaBits) << 32) | scatter(n.id), p[0], p[1], w, h, n.id});
        }
        std::sort(out.begin(), out.end(), ranked);
    });
    std::size_t count = 0;
    for (const auto &b : blocks)
        count += b.size();
    if (count == 0)
        return;
    // Merged in pairs of runs.
    order_.reserve(count);
    // The bounds of the sorted runs within order_: run r goes from runs[r] to runs[r + 1]. Empty
    // blocks add no bound.
    std::vector<std::size_t> runs{0};
    for (auto &b : blocks) {
        order_.insert(order_.end(), b.begin(), b.end());
        // Swapping with a temporary frees the block's memory now, where clear() would keep it.
        std::vector<Entry>().swap(b);
        if (order_.size() > runs.back())
            runs.push_back(order_.size());
    }
    // Each pass about halves the number of runs, and an odd last one is carried over. Bounds 0, 5,
    // 9, 12 become 0, 9, 12 and then 0, 12.
    while (runs.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t r = 0; r + 1 < runs.size(); r += 2) {
            const std::size_t end = r + 2 < runs.size() ? runs[r + 2] : runs[r + 1];
            if (r + 2 < runs.size())
                std::inplace_merge(order_.begin() + std::ptrdiff_t(runs[r]),
                                   order_.begin() + std::ptrdiff_t(runs[r + 1]),
                                   order_.begin() + std::ptrdiff_t(end), ranked);
            merged.push_back(end);
        }
        runs = std::move(merged);
    }

    double minX = order_[0].x, maxX = minX, minY = order_[0].y, maxY = minY;
    for (const Entry &e : order_) {
        minX = std::min(minX, double(e.x));
        maxX = std::max(maxX, double(e.x));
        minY = std::min(minY, double(e.y));
        maxY = std::max(maxY, double(e.y));
    }
    // About eight nodes a cell.
    grid_ = std::clamp(int(std::sqrt(double(count) / 8.0)), 1, 1024);
    minX_ = minX;
    minY_ = minY;
    // When all nodes share an x or a y the side is 1, so cellOf never divides by zero and they all
    // fall in the first column or row.
    cellW_ = maxX > minX ? (maxX - minX) / grid_ : 1.0;
    cellH_ = maxY > minY ? (maxY - minY) / grid_ : 1.0;

    // The ranks by cell, in order in each: counted, then placed rank by rank.
    const std::size_t cellCount = std::size_t(grid_) * std::size_t(grid_);
    std::vector<std::uint32_t> cellOfRank(count);
    // Counts are stored one place up, so that the running sum turns them into starts: counts 2, 0,
    // 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5. Cell c then owns ranks_ from cells_[c] up to
    // cells_[c + 1], and the extra last entry closes the last cell.
    cells_.assign(cellCount + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const int cx = cellOf(order_[i].x, minX_, cellW_, grid_);
        const int cy = cellOf(order_[i].y, minY_, cellH_, grid_);
        cellOfRank[i] = std::uint32_t(cy) * std::uint32_t(grid_) + std::uint32_t(cx);
        ++cells_[cellOfRank[i] + 1];
    }
    for (std::size_t c = 0; c < cellCount; ++c)
        cells_[c + 1] += cells_[c];
    ranks_.resize(count);
    // A copy of the starts serves as write positions, leaving cells_ intact. Ranks are placed in
    // rising order, so each cell's list is sorted, which the merge in place relies on.
    std::vector<std::uint32_t> next(cells_.begin(), cells_.end() - 1);
    for (std::size_t i = 0; i < count; ++i)
        ranks_[next[cellOfRank[i]]++] = std::uint32_t(i);
    // NaN means not measured yet, while 0 means measured with nothing to draw.
    widths_.assign(count, std::numeric_limits<float>::quiet_NaN());
}

// Places greedily: a label once placed is never moved for a later one. look is the number of
// viewport pixels to a logical pixel, and placed rects are in logical pixels with y downwards.
// fontKey has to change whenever measure would give other widths, since the kept widths are
// otherwise reused.
const std::vector<PlacedLabel> &
NodeLabelLayout::place(const GlGraphInputData &data, const Camera &camera, float look,
                       const LabelStyle &style, const Measure &measure, std::uint64_t fontKey) {
    placed_.clear();
    Key key;
    const Graph *graph = data.getGraph();
    key.graph = graph;
    key.structure = graph ? graph->structureVersion() : 0;
    key.properties = {data.getElementLayout(), data.getElementSize(), data.getElementLabel()};
    for (std::size_t i = 0; i < key.properties.size(); ++i)
        key.versions[i] = key.properties[i]->version();
    key.nodes = data.renderingParameters().isDisplayNodes();
    // made_ forces the first build. rebuild resets the widths itself, so a changed font needs its
    // own reset just when the order is kept.
    if (!made_ || !(key == key_)) {
        key_ = key;
        made_ = true;
        rebuild(data);
    } else if (fontKey != fontKey_) {
        std::fill(widths_.begin(), widths_.end(), std::numeric_limits<float>::quiet_NaN());
    }
    fontKey_ = fontKey;

    const GlScene *scene = camera.getScene();
    // Without a scene the viewport is all zeros, and the size test below returns no labels.
    const std::array<int, 4> viewport = scene ? scene->getViewport() : std::array<int, 4>{};
    // Written as !(look > 0) so that NaN is turned away too, before anything is divided by look.
    if (order_.empty() || !(look > 0.f) || !std::isfinite(look) || viewport[2] <= 0 ||
        viewport[3] <= 0)
        return placed_;

    // The world rectangle shown, and logical pixels per world unit, as the camera's
    // projection has them (in doubles: the drawing may sit far from the origin).
    const double width = viewport[2] / double(look), height = viewport[3] / double(look);
    // Without a 3D camera a world unit is a viewport pixel. A viewport of 800 by 600 with look 2
    // gives 400 by 300 logical pixels and a scale of 0.5, so right is 800 and bottom 0.
    double left = 0, top = viewport[3], scale = 1.0 / double(look);
    if (camera.is3D()) {
        // The visible half height is the scene radius over the zoom. Radius 10 and zoom 2 give 5,
        // so a height of 300 logical pixels makes the scale 30.
        const double halfH = double(camera.getSceneRadius()) / double(camera.getZoomFactor());
        const double halfW = halfH * viewport[2] / viewport[3];
        left = double(camera.getCenter()[0]) - halfW;
        top = double(camera.getCenter()[1]) + halfH;
        scale = height / (2 * halfH);
    }
    // A zero or infinite half height ends here, as it makes the scale infinite or zero.
    if (!(scale > 0) || !std::isfinite(scale))
        return placed_;
    const double right = left + width / scale, bottom = top - height / scale;
    const double maxX = minX_ + cellW_ * grid_, maxY = minY_ + cellH_ * grid_;
    // Needed because cellOf clamps: a view that misses the grid would otherwise search its edge
    // cells.
    if (right < minX_ || left > maxX || top < minY_ || bottom > maxY)
        return placed_;
    const int cx0 = cellOf(left, minX_, cellW_, grid_), cx1 = cellOf(right, minX_, cellW_, grid_);
    const int cy0 = cellOf(bottom, minY_, cellH_, grid_), cy1 = cellOf(top, minY_, cellH_, grid_);

    const StringProperty &labels = *data.getElementLabel();
    const float h = style.height, half = style.gap / 2.f;
    Collisions taken{float(width), float(height)};
    std::size_t tried = 0, measured = 0;
    // Tries the entry's label; false once no more texts may be measured.
    const auto tryEntry = [&](std::uint32_t rank) {
        ++tried;
        // A view's cells can hold nodes just outside it, so the centre is tested again below.
        // Subtracting in doubles first keeps the precision of a small offset between large
        // coordinates.
        const Entry &e = order_[rank];
        const float x = float((double(e.x) - left) * scale), y = float((top - double(e.y)) * scale);
        if (!(x >= 0.f && x <= width && y >= 0.f && y <= height))
            return true;
        const node n(e.id);
        std::string text;
        // The text's width, measured once; false when no more texts may be measured.
        float &textWidth = widths_[rank];
        const auto widthKnown = [&] {
            if (!std::isnan(textWidth))
                return true;
            // Returning false ends the whole walk, so no smaller node takes the spot of a larger
            // one still unmeasured. The widths found so far are kept, and a later call gets
            // further.
            if (measured == style.maxMeasured)
                return false;
            ++measured;
            text = labelDisplayText(labels.getNodeValue(n));
            // Blank texts and useless measurements are stored as 0, so they are not measured
            // again.
            const float w = text.empty() ? 0.f : measure(text);
            textWidth = std::isfinite(w) && w > 0.f ? w : 0.f;
            return true;
        };
        const float boxW = float(e.w * scale), boxH = float(e.h * scale);
        const float inside = boxW - 2 * style.boxPadding;
        // Inside a box tall enough, when the text fits or the box holds enough of it to read.
        bool inBox = boxH >= h + 2 * style.boxPadding && inside > 0.f;
        // A box at least minBoxWidth wide inside takes the label even if it must be cut, so no
        // measuring is needed yet. A narrower one takes it just when it fits whole: with 30
        // inside, a text of 25 goes in and one of 35 goes beside.
        if (inBox && inside < style.minBoxWidth) {
            if (!widthKnown())
                return false;
            inBox = textWidth <= inside;
        }
        // Where the label may go: inside the box, centred; else beside the node, right of it,
        // then left. Every label at a spot covers the spot's anchor column: taken there, the
        // spot is tried no further, before any text is measured.
        struct Spot {
            float anchor;
            int side; // 0: centred on anchor, 1: starts there, -1: ends there
        };
        const Spot spots[2] = {{inBox ? x : x + boxW / 2.f + style.gap, inBox ? 0 : 1},
                               {x - boxW / 2.f - style.gap, -1}};
        // A strip half a pixel wide, grown like a label: for an anchor at 100 it spans 99.75 to
        // 100.25 when centred and 99.5 to 100 when the label ends there, before growing.
        const auto column = [&](const Spot &spot) {
            const float x0 = spot.side < 0   ? spot.anchor - 0.5f
                             : spot.side > 0 ? spot.anchor
                                             : spot.anchor - 0.25f;
            return grown({x0, y - h / 2.f, x0 + 0.5f, y + h / 2.f}, half);
        };
        for (int k = 0; k < (inBox ? 1 : 2); ++k) {
            const Spot &spot = spots[k];
            if (taken.hits(column(spot)))
                continue;
            if (!widthKnown())
                return false;
            // With nothing to draw, the other spot would not help either.
            if (!(textWidth > 0.f))
                break;
            const float room = inBox ? inside : style.maxWidth;
            const float w = std::min(textWidth, room);
            const float x0 = spot.side > 0   ? spot.anchor
                             : spot.side < 0 ? spot.anchor - w
                                             : spot.anchor - w / 2.f;
            const LabelRect rect{x0, y - h / 2.f, x0 + w, y + h / 2.f};
            // Tests the label without its gap, so it may touch the picture's edge but not cross
            // it.
            if (rect.x0 < 0.f || rect.y0 < 0.f || rect.x1 > width || rect.y1 > height)
                continue;
            const LabelRect kept = grown(rect, half);
            // The strip tested before was a shortcut; this is the test of the label's full width.
            if (taken.hits(kept))
                continue;
            taken.add(kept);
            PlacedLabel label;
            label.n = n;
            label.rect = rect;
            label.box = {x - boxW / 2.f, y - boxH / 2.f, x + boxW / 2.f, y + boxH / 2.f};
            label.inBox = inBox;
            // The text is handed over whole even when it is wider than rect; cut tells the
            // receiver so.
            label.cut = textWidth > room;
            // text was filled only if this call measured it. With a width kept from an earlier
            // call it is empty and is made again.
            label.text = text.empty() ? labelDisplayText(labels.getNodeValue(n)) : std::move(text);
            placed_.push_back(std::move(label));
            break;
        }
        return true;
    };
    // tried counts the calls of tryEntry, including entries it turns down, which bounds the work
    // when few labels find room.
    const auto more = [&] {
        return placed_.size() < style.maxLabels && tried < style.maxCandidates;
    };

    // Cells of a row lie side by side in ranks_, so one subtraction counts a whole row of the view
    // without visiting its cells.
    std::size_t visible = 0;
    for (int cy = cy0; cy <= cy1; ++cy) {
        const std::size_t row = std::size_t(cy) * std::size_t(grid_);
        visible += cells_[row + std::size_t(cx1) + 1] - cells_[row + std::size_t(cx0)];
    }
    if (visible >= order_.size() / 16) {
        // Much of the graph in view: the whole order, skipping what is out of it, costs less
        // than merging thousands of cells.
        for (std::size_t rank = 0; rank < order_.size() && more(); ++rank) {
            const Entry &e = order_[rank];
            if (e.x < left || e.x > right || e.y < bottom || e.y > top)
                continue;
            if (!tryEntry(std::uint32_t(rank)))
                break;
        }
        return placed_;
    }
    // The visible cells merged in order: a heap of each cell's next rank.
    struct Cursor {
        std::uint32_t at, end;
    };
    // Takes in just cells that hold ranks, so each cursor in the heap has a next rank to read.
    std::vector<Cursor> heap;
    for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) {
            const std::size_t c = std::size_t(cy) * std::size_t(grid_) + std::size_t(cx);
            if (cells_[c] < cells_[c + 1])
                heap.push_back({cells_[c], cells_[c + 1]});
        }
    // The standard heap keeps its greatest element on top; comparing the other way round brings up
    // the lowest rank, the largest node.
    const auto later = [this](const Cursor &a, const Cursor &b) {
        return ranks_[a.at] > ranks_[b.at];
    };
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty() && more()) {
        // pop_heap moves the top cursor to the back, where it is advanced, then dropped if its
        // cell is used up or pushed in again at its new rank.
        std::pop_heap(heap.begin(), heap.end(), later);
        const std::uint32_t rank = ranks_[heap.back().at++];
        if (heap.back().at == heap.back().end)
            heap.pop_back();
        else
            std::push_heap(heap.begin(), heap.end(), later);
        if (!tryEntry(rank))
            break;
    }
    return placed_;
}

} // namespace cvn
