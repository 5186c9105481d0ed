// The edges' GPU buffers count the same fragments as the edge drawer, edge by edge, at
// zooms where edges are lines, ribbons or both; and they are made again when what they
// are made from changes.
#include "GlFixture.h"

#include <corvena/OpenGlConfigManager.h>

#include <corvena/GlEdge.h>
#include <corvena/GlEdgeBuffers.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlNode.h>
#include <corvena/GlScene.h>

#include <functional>
#include <limits>
#include <numeric>

namespace cvn::test {
namespace {

class EdgeBuffers : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(64, 48); }
    GlGraphInputData *data() const {
        return widget->getScene()->getGlGraphComposite()->getInputData();
    }

    /// What draw leaves in a float target, drawn as the density pass draws.
    FloatImage counted(const std::function<void()> &draw) {
        FloatTarget target(width(), height());
        target.bind();
        target.fill({0, 0, 0, 0});
        {
            AdditiveState state(camera());
            draw();
        }
        FloatImage img = target.read();
        target.release();
        return img;
    }

    /// From the buffers (one colour for all, as the density pass sets) or the drawer.
    template <class Buffers> FloatImage fromBuffers(Buffers &buffers) {
        return counted([&] {
            buffers.update(*data());
            glColor4ub(255, 255, 0, 0);
            buffers.draw(camera()->worldPerPixel());
        });
    }

    /// 200,000 edges over 3 blocks of the buffers, of four widths out of order, 40 of them
    /// left out for a bend at infinity; 400 nodes on 64 x 48 pixels, some sharing a place, so
    /// some edges have no length.
    void addManyEdges() {
        std::vector<node> nodes;
        for (int i = 0; i < 400; ++i)
            nodes.push_back(addNodeAt((i * 37) % 64, (i * 11) % 48, Size(3, 3, 3)));
        unsigned state = 12345;
        auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
        for (int i = 0; i < 200000; ++i) {
            const node a = nodes[next() % nodes.size()], b = nodes[next() % nodes.size()];
            const float w = float(next() % 4) * 0.7f; // lines and ribbons at zoom 1
            const edge e = addEdge(a, b, Size(w, w, w));
            if (i % 5000 == 11)
                layout->setEdgeValue(e, {Coord(std::numeric_limits<float>::infinity(), 0.f, 0.f)});
        }
    }

    FloatImage drawn(bool buffered, GlEdgeBuffers &buffers) {
        if (buffered)
            return fromBuffers(buffers);
        return counted([&] {
            const GlEdge::Batch batch;
            for (edge e : graph->edges())
                GlEdge(e.id).draw(0.f, data(), camera());
        });
    }
};

TEST_F(EdgeBuffers, CountWhatTheEdgeDrawerCounts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    node a = addNodeAt(4, 4, Size(3, 3, 3)), b = addNodeAt(60, 40, Size(3, 3, 3)),
         c = addNodeAt(10, 30, Size(6, 6, 6)), d = addNodeAt(50, 8, Size(2, 2, 2));
    addEdge(a, b);                        // thin
    addEdge(c, d, Size(2.5f, 1.5f, 1.f)); // a ribbon, wider at the source
    addEdge(a, d, Size(0.5f, 0.5f, 0.5f), Color(255, 255, 0, 0),
            {pixelCentre(30, 20), pixelCentre(40, 4)}); // bent
    addEdge(b, c, Size(nan, 1.f, 1.f));                 // a NaN width
    addEdge(a, a);                                      // zero length: nothing
    edge far = addEdge(b, d);
    layout->setEdgeValue(far, {Coord(nan, 0.f, 0.f)}); // not finite: nothing
    GlEdgeBuffers buffers;
    for (const float zoom : {1.f, 0.25f, 3.f}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        camera()->setZoomFactor(zoom);
        const FloatImage direct = drawn(false, buffers);
        const FloatImage fromBuffers = drawn(true, buffers);
        ASSERT_GT(direct.countNonZero(), 0);
        EXPECT_EQ(fromBuffers.data, direct.data);
    }
    EXPECT_EQ(buffers.edgeCount(), 5u) << "the edge with a non-finite bend is left out";
}

// Big graphs are made in blocks on several threads: the same count as the drawer's, with the
// blocks' borders falling among left-out, empty (zero-length) and differently wide edges, and
// the same again drawn in pieces across the borders.
TEST_F(EdgeBuffers, ManyEdgesMadeInBlocksCountAsOne) {
    addManyEdges();
    GlEdgeBuffers buffers;
    const FloatImage direct = drawn(false, buffers);
    const FloatImage whole = drawn(true, buffers);
    ASSERT_GT(direct.countNonZero(), 1000);
    EXPECT_EQ(whole.data, direct.data);
    EXPECT_EQ(buffers.edgeCount(), 200000u - 40u) << "the non-finite edges are left out";
    const FloatImage pieces = counted([&] {
        glColor4ub(255, 255, 0, 0);
        for (std::size_t first = 0; first < buffers.edgeCount(); first += 70001)
            buffers.draw(camera()->worldPerPixel(), first, first + 70001);
    });
    EXPECT_EQ(pieces.data, whole.data);
}

// Made as the pieces of a density drawn over frames reach them, block by block, the shapes
// count what they count made at once, weighted or not, at zooms with lines only and with
// both kinds; what no piece has reached yet is not made, and not drawn.
TEST_F(EdgeBuffers, ShapesMadeAsPiecesReachThemCountAsMadeAtOnce) {
    addManyEdges();
    const std::function<float(edge)> weight = [](edge e) {
        return 0.25f + float(e.id % 7) * 0.37f; // sums that depend on the order of adding
    };
    const struct {
        const char *what;
        float zoom;
        bool weighted;
    } cases[] = {
        {"lines", 0.25f, false}, {"lines and ribbons", 1.f, false}, {"weighted", 1.f, true}};
    const std::size_t piece = 70001, all = ~std::size_t(0); // pieces end inside blocks
    auto sum = [](const FloatImage &image) {
        return std::accumulate(image.data.begin(), image.data.end(), 0.0);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        camera()->setZoomFactor(c.zoom);
        const float width = camera()->worldPerPixel();
        // Updated for the edges [0, made), weighted as asked, drawn [first, end).
        auto draw = [&](GlEdgeBuffers &buffers, std::size_t made, std::size_t first,
                        std::size_t end) {
            buffers.update(*data(), width, made);
            buffers.setWeights(c.weighted ? 1 : 0, weight);
            glColor4ub(255, 255, 0, 0);
            buffers.draw(width, first, end);
        };
        GlEdgeBuffers atOnce, inPieces, firstPiece;
        const FloatImage whole = counted([&] { draw(atOnce, all, 0, all); });
        const FloatImage pieces = counted([&] {
            for (std::size_t first = 0; first < graph->numberOfEdges(); first += piece)
                draw(inPieces, first + piece, first, first + piece);
        });
        ASSERT_GT(whole.countNonZero(), 100);
        EXPECT_EQ(pieces.data, whole.data);
        // Updated for its first edge: the first block of the three only.
        const FloatImage part = counted([&] { draw(firstPiece, 1, 0, all); });
        EXPECT_LT(sum(part), sum(whole) / 2);
    }
}

// Made for a width, the buffers hold only the kinds of shape it needs: lines at a distance,
// the ribbons too once a zoom needs them; the count stays the drawer's.
TEST_F(EdgeBuffers, ShapesAreMadeWhenAWidthNeedsThem) {
    const node a = addNodeAt(4, 4, Size(3, 3, 3)), b = addNodeAt(60, 40, Size(3, 3, 3)),
               c = addNodeAt(10, 30, Size(6, 6, 6));
    addEdge(a, b, Size(0.5f, 0.5f, 0.5f));
    addEdge(b, c, Size(2.f, 2.f, 2.f));
    GlEdgeBuffers buffers, reference;
    std::size_t lineBytes = 0;
    const struct {
        float zoom;
        bool ribbons; // the 2-unit edge is a ribbon at this zoom
    } steps[] = {{0.25f, false}, {1.f, true}, {0.25f, true}};
    for (const auto &step : steps) {
        SCOPED_TRACE("zoom " + std::to_string(step.zoom));
        camera()->setZoomFactor(step.zoom);
        const float width = camera()->worldPerPixel();
        const FloatImage made = counted([&] {
            buffers.update(*data(), width);
            glColor4ub(255, 255, 0, 0);
            buffers.draw(width);
        });
        EXPECT_EQ(made.data, drawn(false, reference).data);
        if (!step.ribbons)
            lineBytes = buffers.gpuBytes();
        EXPECT_EQ(buffers.gpuBytes() > lineBytes, step.ribbons);
    }
    EXPECT_EQ(lineBytes, 2 * 2 * 3 * sizeof(float)) << "two lines of two vertices";
}

TEST_F(EdgeBuffers, AreMadeAgainWhenTheirSourcesChange) {
    node a = addNodeAt(4, 4), b = addNodeAt(60, 40);
    edge e = addEdge(a, b, Size(3, 3, 3));
    GlEdgeBuffers buffers;
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"layout", [&] { layout->setNodeValue(b, pixelCentre(30, 40)); }},
        {"size", [&] { size->setEdgeValue(e, Size(6, 6, 6)); }},
        {"structure", [&] { addEdge(b, addNodeAt(10, 40), Size(3, 3, 3)); }},
        {"parameters",
         [&] {
             GlGraphRenderingParameters p =
                 widget->getScene()->getGlGraphComposite()->getRenderingParameters();
             p.setEdgeSizeInterpolate(!p.isEdgeSizeInterpolate());
             widget->getScene()->getGlGraphComposite()->setRenderingParameters(p);
         }},
    };
    drawn(true, buffers);
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(drawn(true, buffers).data, drawn(false, buffers).data);
    }
}

} // namespace
} // namespace cvn::test

namespace cvn::test {
namespace {

TEST_F(EdgeBuffers, NodeBuffersCountWhatTheNodeDrawerCounts) {
    GlGraphRenderingParameters p =
        widget->getScene()->getGlGraphComposite()->getRenderingParameters();
    p.setViewNodeBorders(true);
    widget->getScene()->getGlGraphComposite()->setRenderingParameters(p);
    DoubleProperty *borders = graph->getProperty<DoubleProperty>(viewprop::BorderWidth);
    data()->setProperty(GlGraphInputData::VIEW_BORDERWIDTH, borders);
    // One colour for squares and borders, as in a density count.
    ColorProperty *borderColors = graph->getProperty<ColorProperty>(viewprop::BorderColor);
    borderColors->setAllNodeValue(Color(255, 255, 0, 0));
    data()->setProperty(GlGraphInputData::VIEW_BORDERCOLOR, borderColors);
    const node small = addNodeAt(5, 5), big = addNodeAt(30, 20, Size(9, 5, 1)),
               thick = addNodeAt(50, 35, Size(4, 4, 1));
    addNodeAt(20, 40, Size(0, 3, 1)); // no width: nothing
    node lost = addNodeAt(10, 10);
    layout->setNodeValue(lost, Coord(std::numeric_limits<float>::infinity(), 0.f, 0.f));
    borders->setNodeValue(small, 0.3);
    borders->setNodeValue(big, 1.5);
    borders->setNodeValue(thick, 3.0);
    GlNodeBuffers buffers;
    for (const float zoom : {1.f, 0.25f, 3.f}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        camera()->setZoomFactor(zoom);
        const FloatImage images[2] = {counted([&] {
                                          for (node n : graph->nodes())
                                              GlNode(n.id).draw(0.f, data(), camera());
                                      }),
                                      fromBuffers(buffers)};
        ASSERT_GT(images[0].countNonZero(), 0);
        EXPECT_EQ(images[1].data, images[0].data);
    }
    EXPECT_EQ(buffers.nodeCount(), 4u) << "the node at infinity is left out";
}

// Buffers the GPU has no room for (a cap on allocations stands for a driver out of memory)
// are not made: failure() says so, nothing is drawn from them, and with room again they are
// made as usual.
TEST_F(EdgeBuffers, BuffersTheGpuHasNoRoomForDrawNothing) {
    addEdge(addNodeAt(10, 10, Size(3, 3, 3)), addNodeAt(40, 30, Size(3, 3, 3)), Size(1, 1, 1));
    const auto anyCount = [](const FloatImage &img) {
        return std::any_of(img.data.begin(), img.data.end(), [](float v) { return v != 0.f; });
    };
    GlEdgeBuffers edges;
    GlNodeBuffers nodes;
    const struct {
        const char *name;
        std::function<FloatImage()> draw;
        std::function<std::string()> failure;
    } kinds[] = {
        {"edges", [&] { return fromBuffers(edges); }, [&] { return edges.failure(); }},
        {"nodes", [&] { return fromBuffers(nodes); }, [&] { return nodes.failure(); }},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        OpenGlConfigManager::getInst().setMaxAllocationOverride(8);
        EXPECT_FALSE(anyCount(kind.draw()));
        EXPECT_NE(kind.failure().find("out of memory"), std::string::npos) << kind.failure();
        EXPECT_FALSE(anyCount(kind.draw())) << "not tried again, nothing drawn";
        OpenGlConfigManager::getInst().setMaxAllocationOverride(0);
        EXPECT_TRUE(anyCount(kind.draw()));
        EXPECT_EQ(kind.failure(), "");
    }
}

// Buffers that would not fit in the memory left are not made either.
TEST_F(EdgeBuffers, BuffersThatDoNotFitInMemoryAreNotMade) {
    addEdge(addNodeAt(10, 10, Size(3, 3, 3)), addNodeAt(40, 30, Size(3, 3, 3)), Size(1, 1, 1));
    OpenGlConfigManager::getInst().setMemoryLeftOverride(1);
    GlEdgeBuffers edges;
    const FloatImage img = fromBuffers(edges);
    OpenGlConfigManager::getInst().setMemoryLeftOverride(0);
    EXPECT_TRUE(std::all_of(img.data.begin(), img.data.end(), [](float v) { return v == 0.f; }));
    EXPECT_NE(edges.failure().find("more than the"), std::string::npos) << edges.failure();
}

} // namespace
} // namespace cvn::test
