// Which node labels a picture gets: largest nodes first, never two overlapping, only nodes on
// screen, box labels inside their boxes, and hostile labels and positions kept in bounds. The
// texts are measured as a fixed-pitch font would be, so that every rectangle is known.
#include <corvena/Camera.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlLayer.h>
#include <corvena/GlScene.h>
#include <corvena/NodeLabelLayout.h>
#include <corvena/Property.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace cvn::test {
namespace {

constexpr float perByte = 6.f, halo = 3.f; // a label is 6 pixels a byte, 3 more for its halo

// A 400 x 300 picture in which a world unit is a device pixel, y up.
class LabelPlacement : public ::testing::Test {
protected:
    static constexpr int W = 400, H = 300;
    void SetUp() override {
        layout = graph.getProperty<LayoutProperty>(viewprop::Layout);
        sizes = graph.getProperty<SizeProperty>(viewprop::Size);
        labels = graph.getProperty<StringProperty>(viewprop::Label);
        setPicture(W, H, 1.f);
    }
    // The picture is w x h device pixels at look device pixels per logical one, showing the
    // same world region per device pixel.
    void setPicture(int w, int h, float l) {
        scene.setViewport(0, 0, w, h);
        camera().setCenter(Coord(w / 2.f, h / 2.f, 0.f));
        camera().setSceneRadius(h / 2.f);
        camera().setZoomFactor(1.f);
        look = l;
    }
    Camera &camera() { return *scene.getLayer("Main")->getCamera(); }
    node add(float x, float y, float side, const std::string &label) {
        return add(x, y, Size(side, side, 1), label);
    }
    node add(float x, float y, const Size &s, const std::string &label) {
        const node n = graph.addNode();
        layout->setNodeValue(n, Coord(x, y, 0.f));
        sizes->setNodeValue(n, s);
        labels->setNodeValue(n, label);
        return n;
    }
    const std::vector<PlacedLabel> &place() {
        GlGraphInputData data(&graph, &parameters);
        return placer.place(data, camera(), look, style, measure, 1);
    }
    std::set<unsigned> labelled() {
        std::set<unsigned> out;
        for (const PlacedLabel &l : place())
            out.insert(l.n.id);
        return out;
    }
    // Logical pixel of world point (x, y) in the picture set up.
    float logicalY(float worldY) const { return (float(scene.getViewport()[3]) - worldY) / look; }

    Graph graph;
    LayoutProperty *layout = nullptr;
    SizeProperty *sizes = nullptr;
    StringProperty *labels = nullptr;
    GlScene scene;
    GlGraphRenderingParameters parameters;
    LabelStyle style;
    float look = 1.f;
    int measured = 0;
    NodeLabelLayout::Measure measure = [this](const std::string &text) {
        ++measured;
        return perByte * float(text.size()) + halo;
    };
    NodeLabelLayout placer;
};

void expectApartAndInside(const std::vector<PlacedLabel> &placed, float w, float h, float gap) {
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const LabelRect &a = placed[i].rect;
        EXPECT_TRUE(LabelRect({0, 0, w, h}).contains(a)) << placed[i].text;
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const LabelRect &b = placed[j].rect;
            const LabelRect grownB{b.x0 - gap, b.y0 - gap, b.x1 + gap, b.y1 + gap};
            EXPECT_FALSE(a.overlaps(grownB)) << placed[i].text << " and " << placed[j].text;
        }
    }
}

// Two nodes whose labels would touch: the larger keeps its label, whichever comes first in
// the graph, on either axis; the smaller has its label on its other side where that is free,
// none where it is not; apart, both have theirs on their right.
TEST_F(LabelPlacement, TheLargerOfTwoCloseNodesKeepsItsLabel) {
    enum Where { None, Right, Left };
    struct Case {
        const char *what;
        float x;             // the first node's; the picture starts at 0
        float dx, dy;        // the second node from the first
        float first, second; // sides
        Where firstLabel, secondLabel;
    };
    const Case cases[] = {
        {"side by side, the first larger", 150, 12, 0, 6, 2, Right, None},
        {"side by side, the second larger", 150, 12, 0, 2, 6, Left, Right},
        {"one above the other, the second larger", 150, 0, 8, 3, 5, Left, Right},
        {"one above the other, the first larger", 150, 0, -8, 5, 3, Right, Left},
        {"one on the other, the second larger", 150, 0, 0, 3, 5, Left, Right},
        {"one below the other at the picture's left edge", 20, -2, -8, 6, 2, Right, None},
        {"far apart", 150, 0, 60, 3, 5, Right, Right},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        graph.clear();
        const node a = add(c.x, 150, c.first, "alpha");
        const node b = add(c.x + c.dx, 150 + c.dy, c.second, "bravo");
        Where got[2] = {None, None};
        for (const PlacedLabel &l : place())
            got[l.n == a ? 0 : 1] = l.rect.x0 > layout->getNodeValue(l.n)[0] ? Right : Left;
        EXPECT_EQ(got[0], c.firstLabel);
        EXPECT_EQ(got[1], c.secondLabel);
        (void)b;
    }
}

// A crowd of nodes of many sizes, seen whole and zoomed in on a part: labels never overlap
// or leave the picture, the largest node always has its label, and every node on screen left
// without one had the label of a node at least as large in the way, on both sides.
TEST_F(LabelPlacement, LabelsOfACrowdNeverOverlapAndTheLargestComeFirst) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(-50.f, W + 50.f), y(-50.f, H + 50.f), side(0.5f, 2.f);
    std::vector<node> nodes;
    for (int i = 0; i < 6000; ++i)
        nodes.push_back(add(x(rng), y(rng), side(rng), "n" + std::to_string(i)));
    const node largest = add(120, 90, 3.f, "largest");
    for (const float zoom : {1.f, 5.f}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        camera().setCenter(Coord(zoom == 1.f ? W / 2.f : 120.f, zoom == 1.f ? H / 2.f : 90.f, 0));
        camera().setZoomFactor(zoom);
        const std::vector<PlacedLabel> placed = place();
        ASSERT_GT(placed.size(), zoom == 1.f ? 60u : 10u);
        expectApartAndInside(placed, W, H, style.gap);
        std::set<unsigned> ids;
        for (const PlacedLabel &l : placed)
            ids.insert(l.n.id);
        EXPECT_EQ(ids.count(largest.id), 1u);
        EXPECT_EQ(ids.size(), placed.size()) << "a node labelled twice";
        for (node n : nodes) {
            const Coord p = camera().worldTo2DScreen(layout->getNodeValue(n));
            const float px = p[0], py = float(H) - p[1]; // logical pixels, y down
            if (ids.count(n.id) || px < 0 || px > W || py < 0 || py > H)
                continue;
            const float s = sizes->getNodeValue(n).getW();
            const float half = s * zoom / 2,
                        w = perByte * float(labels->getNodeValue(n).size()) + halo;
            for (const float x0 : {px + half + style.gap, px - half - style.gap - w}) {
                const LabelRect spot{x0, py - style.height / 2, x0 + w, py + style.height / 2};
                if (!LabelRect({0, 0, float(W), float(H)}).contains(spot))
                    continue;
                bool blocked = false;
                for (const PlacedLabel &l : placed)
                    blocked = blocked ||
                              (l.rect.x0 - style.gap < spot.x1 && spot.x0 < l.rect.x1 + style.gap &&
                               l.rect.y0 - style.gap < spot.y1 && spot.y0 < l.rect.y1 + style.gap &&
                               sizes->getNodeValue(l.n).getW() >= s);
                EXPECT_TRUE(blocked) << labels->getNodeValue(n) << " had room";
            }
        }
        // The same picture again gives the same labels, without indexing or measuring again.
        const std::uint64_t builds = placer.indexBuilds();
        const int measuredBefore = measured;
        const std::vector<PlacedLabel> again = place();
        ASSERT_EQ(again.size(), placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i)
            EXPECT_EQ(again[i].n, placed[i].n);
        EXPECT_EQ(placer.indexBuilds(), builds);
        EXPECT_EQ(measured, measuredBefore);
    }
}

// Nodes outside the picture get no label and cost no measure; panning brings them in.
TEST_F(LabelPlacement, NodesOffScreenAreNotLabelled) {
    const node inside = add(100, 100, 4, "inside");
    const node right = add(W + 30, 100, 8, "right");
    const node below = add(100, -30, 8, "below");
    const node farAway = add(1e6f, 1e6f, 8, "far");
    add(-3, 200, 2, "just out"); // its label would fit in the picture
    EXPECT_EQ(labelled(), (std::set<unsigned>{inside.id}));
    EXPECT_EQ(measured, 1);
    camera().move(-float(W) / 2, 0); // the picture moves left: the world right of it shows
    EXPECT_EQ(labelled(), (std::set<unsigned>{right.id}));
    camera().setCenter(Coord(1e6f, 1e6f, 0.f));
    EXPECT_EQ(labelled(), (std::set<unsigned>{farAway.id}));
    (void)below;
}

// A node whose box is big enough on screen has its label inside the box, cut to it; a small
// box has it beside, whole; zoomed in, the small box holds its label too.
TEST_F(LabelPlacement, ABoxBigEnoughHoldsItsLabel) {
    const node wide = add(120, 150, Size(150, 40, 1), "a label much longer than the box is");
    const node small = add(300, 150, Size(20, 10, 1), "end");
    const std::vector<PlacedLabel> placed = place();
    ASSERT_EQ(placed.size(), 2u);
    const PlacedLabel &w = placed[0].n == wide ? placed[0] : placed[1];
    const PlacedLabel &s = placed[0].n == small ? placed[0] : placed[1];
    EXPECT_TRUE(w.inBox);
    EXPECT_TRUE(w.cut);
    EXPECT_TRUE(w.box.contains(w.rect));
    EXPECT_NEAR(w.rect.width(), 150 - 2 * style.boxPadding, 1e-3);
    EXPECT_NEAR((w.rect.x0 + w.rect.x1) / 2, 120, 1e-3);
    EXPECT_FALSE(s.inBox);
    EXPECT_FALSE(s.cut);
    EXPECT_NEAR(s.rect.x0, 300 + 10 + style.gap, 1e-3) << "beside the box, on its right";
    EXPECT_NEAR(s.rect.width(), perByte * 3 + halo, 1e-3);
    EXPECT_NEAR((s.rect.y0 + s.rect.y1) / 2, logicalY(150), 1e-3);

    camera().setCenter(Coord(300, 150, 0));
    camera().setZoomFactor(4); // the small box is 80 x 40 pixels
    bool found = false;
    for (const PlacedLabel &l : place())
        if (l.n == small) {
            found = true;
            EXPECT_TRUE(l.inBox);
            EXPECT_FALSE(l.cut);
            EXPECT_TRUE(l.box.contains(l.rect));
            EXPECT_NEAR(l.box.width(), 80, 1e-3);
        }
    EXPECT_TRUE(found);
}

// A box tall enough but narrow holds a text that fits it; a longer one goes beside it, whole,
// rather than cut to a few letters.
TEST_F(LabelPlacement, ANarrowBoxHoldsOnlyATextThatFits) {
    struct Case {
        const char *label;
        bool inBox;
    };
    for (const Case &c : {Case{"end", true}, Case{"a longer label", false}}) {
        SCOPED_TRACE(c.label);
        graph.clear();
        add(200, 150, Size(40, 30, 1), c.label);
        ASSERT_EQ(place().size(), 1u);
        const PlacedLabel &l = place()[0];
        EXPECT_EQ(l.inBox, c.inBox);
        EXPECT_FALSE(l.cut);
        EXPECT_EQ(l.box.contains(l.rect), c.inBox);
        EXPECT_NEAR(l.rect.width(), perByte * float(std::string(c.label).size()) + halo, 1e-3);
    }
}

// The picture at twice the look (an export of the view at twice its size) has the same
// labels at the same logical places.
TEST_F(LabelPlacement, APictureAtAnotherLookHasTheSameLabels) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(0.f, W), y(0.f, H);
    for (int i = 0; i < 300; ++i)
        add(x(rng), y(rng), 1.f + float(i % 5), "label " + std::to_string(i));
    const std::vector<PlacedLabel> view = place();
    setPicture(2 * W, 2 * H, 2.f);
    camera().setCenter(Coord(W / 2.f, H / 2.f, 0.f));
    camera().setSceneRadius(H / 2.f);
    const std::vector<PlacedLabel> picture = place();
    ASSERT_EQ(picture.size(), view.size());
    for (std::size_t i = 0; i < view.size(); ++i) {
        EXPECT_EQ(picture[i].n, view[i].n);
        EXPECT_NEAR(picture[i].rect.x0, view[i].rect.x0, 1e-3);
        EXPECT_NEAR(picture[i].rect.y0, view[i].rect.y0, 1e-3);
    }
}

// The index follows the layout, the labels and the sizes; a camera move reuses it. Near the
// picture's left edge, b's label has no room on the left: above a's, it has none at all.
TEST_F(LabelPlacement, TheIndexFollowsTheGraph) {
    const node a = add(20, 100, 4, "aaaa");
    const node b = add(18, 92, 3, "bbbbbbbb");
    EXPECT_EQ(labelled(), (std::set<unsigned>{a.id}));
    const std::uint64_t builds = placer.indexBuilds();
    camera().move(1, 1);
    place();
    camera().move(-1, -1);
    EXPECT_EQ(placer.indexBuilds(), builds);
    layout->setNodeValue(b, Coord(20, 200, 0));
    EXPECT_EQ(labelled(), (std::set<unsigned>{a.id, b.id}));
    sizes->setNodeValue(a, Size(1, 1, 1));
    layout->setNodeValue(b, Coord(18, 92, 0));
    EXPECT_EQ(labelled(), (std::set<unsigned>{b.id})) << "b is the larger now";
    labels->setNodeValue(b, "");
    EXPECT_EQ(labelled(), (std::set<unsigned>{a.id})) << "no text, no label";
    labels->setNodeValue(a, "renamed");
    ASSERT_EQ(place().size(), 1u);
    EXPECT_EQ(place()[0].text, "renamed");
    parameters.setDisplayNodes(false);
    EXPECT_TRUE(place().empty());
}

// Positions, sizes and labels no drawing could use give no label, and a label of megabytes
// costs its first few hundred bytes.
TEST_F(LabelPlacement, HostileNodesGetNoLabelOrABoundedOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    add(nan, 100, 4, "nan x");
    add(100, inf, 4, "infinite y");
    const node huge = add(250, 40, 4, std::string(70u << 20, 'x'));
    const node spaces = add(200, 150, 4, " \t\n\r ");
    const node nanSize = add(200, 250, Size(nan, inf, 1), "odd size");
    const std::vector<PlacedLabel> placed = place();
    std::set<unsigned> ids;
    for (const PlacedLabel &l : placed) {
        ids.insert(l.n.id);
        EXPECT_TRUE(std::isfinite(l.rect.x0) && std::isfinite(l.rect.x1));
        EXPECT_LE(l.text.size(), maxLabelBytes);
    }
    EXPECT_EQ(ids, (std::set<unsigned>{huge.id, nanSize.id}));
    for (const PlacedLabel &l : placed)
        if (l.n == huge) {
            EXPECT_TRUE(l.cut);
            EXPECT_LE(l.rect.width(), style.maxWidth);
        }
    (void)spaces;
    // A picture of no size, or at no look, has no labels.
    look = 0.f;
    EXPECT_TRUE(place().empty());
    look = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(place().empty());
    setPicture(0, 0, 1.f);
    EXPECT_TRUE(place().empty());
}

// Every picture stops at its budget: labels, nodes tried and texts measured.
TEST_F(LabelPlacement, APictureOfManyNodesStopsAtItsBudget) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(0.f, W), y(0.f, H);
    const unsigned count = 100000;
    const node first = graph.addNodes(count); // one at a time, the graph grows slowly
    for (unsigned i = 0; i < count; ++i)
        layout->setNodeValue(node(first.id + i), Coord(x(rng), y(rng), 0.f));
    labels->setAllNodeValue("a");
    style.maxLabels = 50;
    EXPECT_EQ(place().size(), 50u);
    style.maxLabels = 100000;
    style.maxMeasured = 30;
    measured = 0;
    placer.place(GlGraphInputData(&graph, &parameters), camera(), look, style, measure, 2);
    EXPECT_EQ(measured, 30) << "a new font measures again, within the budget";
    style.maxMeasured = 100000;
    style.maxCandidates = 200;
    measured = 0;
    placer.place(GlGraphInputData(&graph, &parameters), camera(), look, style, measure, 3);
    EXPECT_LE(measured, 200);
}

TEST(LabelDisplayText, IsOneLineOfBoundedLength) {
    struct Case {
        std::string label, shown;
    };
    const std::string e = "\xC3\xA9"; // é, two bytes
    const Case cases[] = {
        {"plain", "plain"},
        {"two\nlines", "two lines"},
        {"  padded\t\r\n", "padded"},
        {"a\x01\x7F"
         "b",
         "a b"},
        {"next\xC2\x85line", "next line"},
        {"line\xE2\x80\xA8sep\xE2\x80\xA9para", "line sep para"},
        {"caf" + e, "caf" + e},
        {"\xFF\xFE broken", "\xFF\xFE broken"}, // left for the font to show as it can
        {std::string(maxLabelBytes - 1, 'a') + e, std::string(maxLabelBytes - 1, 'a')},
        {std::string(maxLabelBytes, 'a') + "b", std::string(maxLabelBytes, 'a')},
        {" \n\t ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label.substr(0, 40));
        EXPECT_EQ(labelDisplayText(c.label), c.shown);
    }
}

} // namespace
} // namespace cvn::test
