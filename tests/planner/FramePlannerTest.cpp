// Which frame the planner chooses after which: the last maps again, a preview moved with the
// camera, a full frame or a piece of a picture, from the key, the last picture and the frame
// times measured. No GL: keys and conditions are made by hand.
#include "FramePlanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace cvn;

namespace {

const char *kindName(FrameKind k) {
    switch (k) {
    case FrameKind::Reuse:
        return "reuse";
    case FrameKind::Preview:
        return "preview";
    case FrameKind::Full:
        return "full";
    case FrameKind::Piece:
        return "piece";
    }
    return "?";
}

// A key of a 100 x 100 view whose camera shows world units as pixels.
FrameKey aKey() {
    FrameKey k;
    k.view.widget = reinterpret_cast<const GlMainWidget *>(&k); // compared, never read
    k.view.viewport = {0, 0, 100, 100};
    k.camera.center = Coord(50.f, 50.f, 0.f);
    k.camera.zoom = 1.f;
    k.camera.sceneRadius = 50.f;
    return k;
}

// What a step of a scenario changes before the frame is planned.
struct World {
    FrameKey key = aKey();
    FrameConditions conditions;
    FramePlanner planner;
};
using Change = std::function<void(World &)>;

struct Step {
    const char *what;
    Change change;
    FrameKind expected;
    bool complete = true;
};

struct Scenario {
    const char *name;
    QuickFrameSettings settings;
    Change start; // the conditions of every frame, unless a step changes them
    std::vector<Step> steps;
};

void nothing(World &) {}
void pan(World &w) {
    w.key.camera.center[0] += 12.f;
}
void redrawRequest(World &w) {
    ++w.key.view.redrawRequests;
}
void settingsApplied(World &w) {
    w.conditions.settingsApplied = true;
}
void settled(World &w) {
    w.planner.cameraSettled();
}

void run(const Scenario &s) {
    World w;
    w.planner.setSettings(s.settings);
    w.conditions.previewable = true;
    w.conditions.elements = w.conditions.edges = 1000;
    s.start(w);
    const FrameConditions base = w.conditions;
    int i = 0;
    for (const Step &step : s.steps) {
        w.conditions = base;
        step.change(w);
        const FramePlan plan = w.planner.plan(w.key, w.conditions);
        EXPECT_EQ(kindName(plan.kind), std::string(kindName(step.expected)))
            << s.name << ", frame " << i << ": " << step.what;
        EXPECT_EQ(plan.complete, step.complete) << s.name << ", frame " << i << ": " << step.what;
        ++i;
    }
}

QuickFrameSettings modes(ProgressiveMode preview, ProgressiveMode refinement, int budgetMs = 100) {
    QuickFrameSettings q;
    q.preview = preview;
    q.refinement = refinement;
    q.budgetMs = budgetMs;
    return q;
}

constexpr ProgressiveMode Auto = ProgressiveMode::Auto, On = ProgressiveMode::On,
                          Off = ProgressiveMode::Off;

TEST(FramePlanner, EveryTransition) {
    const Scenario scenarios[] = {
        {"the same frame again",
         modes(Off, Off),
         nothing,
         {
             {"the first frame", nothing, FrameKind::Full},
             {"nothing changed", nothing, FrameKind::Reuse},
             {"still nothing", nothing, FrameKind::Reuse},
             {"a redraw asked for by code", redrawRequest, FrameKind::Full},
             {"nothing changed", nothing, FrameKind::Reuse},
             {"the settings were applied", settingsApplied, FrameKind::Full},
             {"a benchmark times it", [](World &w) { w.conditions.timed = true; }, FrameKind::Full},
             {"a map setting changed", [](World &w) { w.key.maps.radius = 9; }, FrameKind::Full},
             {"a property the passes read changed",
              [](World &w) { w.key.drawing.inputs[4].version = 7; }, FrameKind::Full},
             {"the camera moved, previews off", pan, FrameKind::Full},
             {"the targets were made again", [](World &w) { w.key.view.targetGeneration = 3; },
              FrameKind::Full},
             {"nothing changed", nothing, FrameKind::Reuse},
         }},
        {"previews while the camera moves",
         modes(On, Off),
         nothing,
         {
             {"the first frame", nothing, FrameKind::Full},
             {"a pan", pan, FrameKind::Preview},
             {"another pan", pan, FrameKind::Preview},
             {"the camera settled", settled, FrameKind::Full},
             {"a pan after the settled frame", pan, FrameKind::Preview},
             {"a pan with new settings",
              [](World &w) {
                  pan(w);
                  settingsApplied(w);
              },
              FrameKind::Full},
             {"a pan", pan, FrameKind::Preview},
             {"a pan that changes the drawing too",
              [](World &w) {
                  pan(w);
                  w.key.maps.sigma = 7.f;
              },
              FrameKind::Full},
             {"a pan, timed",
              [](World &w) {
                  pan(w);
                  w.conditions.timed = true;
              },
              FrameKind::Full},
             {"a pan where the maps cannot move",
              [](World &w) {
                  pan(w);
                  w.conditions.previewable = false;
              },
              FrameKind::Full},
             {"a pan where the widget wants complete frames",
              [](World &w) {
                  pan(w);
                  w.conditions.progressive = false;
              },
              FrameKind::Full},
             {"back where the complete maps were", nothing, FrameKind::Reuse},
         }},
        {"previews of their own accord only for slow pictures",
         modes(Auto, Off),
         nothing,
         {
             {"the first frame", nothing, FrameKind::Full},
             {"a pan of a small graph", pan, FrameKind::Full},
             {"a pan of a big graph",
              [](World &w) {
                  pan(w);
                  w.conditions.elements = FramePlanner::slowGraphElements;
              },
              FrameKind::Preview},
             {"the camera settled", settled, FrameKind::Full},
             {"a pan of the small graph after a slow full frame",
              [](World &w) {
                  w.planner.frameTime(FramePlanner::slowFrameMs);
                  pan(w);
              },
              FrameKind::Preview},
         }},
        {"a picture in pieces",
         modes(On, On, 1),
         [](World &w) {
             w.conditions.refinable = true;
             w.conditions.edges = 2 * FramePlanner::smallestPiece + 10;
             // A budget far below anything: pieces of the smallest size.
             w.conditions.fixedMsEstimate = 0.001;
         },
         {
             {"the first piece", nothing, FrameKind::Piece, false},
             {"the second", nothing, FrameKind::Piece, false},
             {"the last", nothing, FrameKind::Piece, true},
             {"the picture again", nothing, FrameKind::Reuse},
             {"a pan: a preview of the complete picture", pan, FrameKind::Preview},
             {"settled: pieces again", settled, FrameKind::Piece, false},
             {"a pan during the pieces starts again", pan, FrameKind::Piece, false},
             {"the second piece", nothing, FrameKind::Piece, false},
             {"the picture cannot be drawn in pieces any more",
              [](World &w) { w.conditions.refinable = false; }, FrameKind::Full},
             {"a timed frame is never a piece",
              [](World &w) {
                  redrawRequest(w);
                  w.conditions.timed = true;
              },
              FrameKind::Full},
         }},
    };
    for (const Scenario &s : scenarios)
        run(s);
}

// A piece's edges follow on from the last one's; the first clears the density and the
// pieces cover every edge once, however the picture is interrupted.
TEST(FramePlanner, PiecesCoverEveryEdgeOnce) {
    FramePlanner planner;
    planner.setSettings(modes(Off, On, 1));
    FrameConditions c;
    c.refinable = true;
    c.edges = 3 * FramePlanner::smallestPiece + 1;
    c.fixedMsEstimate = 0.001;
    FrameKey key = aKey();
    std::vector<PieceRange> ranges;
    for (int i = 0; i < 10 && ranges.size() < 4; ++i) {
        const FramePlan p = planner.plan(key, c);
        ASSERT_EQ(p.kind, FrameKind::Piece);
        ranges.push_back(p.range);
        EXPECT_EQ(planner.refining(), !p.complete);
        EXPECT_NEAR(p.progress, double(p.range.end) / double(c.edges), 1e-6);
    }
    ASSERT_EQ(ranges.size(), 4u);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].first, i == 0 ? 0 : ranges[i - 1].end);
        EXPECT_EQ(ranges[i].clear, i == 0);
    }
    EXPECT_EQ(ranges.back().end, c.edges);
    EXPECT_EQ(planner.pictureFrames(), 4);
    EXPECT_FALSE(planner.refining());
}

// Piece sizes come from the frames measured: with frames that cost F + p * edges, the next
// piece is the one that fills the budget; where the passes over the view alone take half
// of it or more, pieces are not worth it and frames stay whole.
TEST(FramePlanner, PiecesFillTheBudgetTheMeasuredFramesLeave) {
    const double fixedMs = 20.0, perEdgeMs = 1e-4;
    auto cost = [&](std::size_t edges) { return fixedMs + perEdgeMs * double(edges); };
    const struct {
        const char *what;
        int budgetMs;
        bool pieces;
    } cases[] = {
        {"a budget of 100 ms", 100, true},
        {"a budget of 60 ms", 60, true},
        {"a budget of 40 ms, half of it or less left to the edges", 40, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        FramePlanner planner;
        FrameConditions c;
        c.refinable = true;
        c.edges = 2000000;
        c.fixedMsEstimate = 25.0;
        FrameKey key = aKey();
        // A full frame first, measured.
        planner.setSettings(modes(Off, Off, k.budgetMs));
        ASSERT_EQ(planner.plan(key, c).kind, FrameKind::Full);
        planner.frameTime(cost(c.edges));
        planner.setSettings(modes(Off, Auto, k.budgetMs));
        ++key.view.redrawRequests;
        FramePlan p = planner.plan(key, c);
        if (!k.pieces) {
            EXPECT_EQ(p.kind, FrameKind::Full);
            continue;
        }
        ASSERT_EQ(p.kind, FrameKind::Piece);
        // Then a piece, measured: the line through both frames is the cost.
        planner.frameTime(cost(p.range.end - p.range.first));
        p = planner.plan(key, c);
        ASSERT_EQ(p.kind, FrameKind::Piece);
        const double predicted = cost(p.range.end - p.range.first);
        EXPECT_NEAR(predicted, double(k.budgetMs), 0.5)
            << "a piece of " << p.range.end - p.range.first;
    }
}

// Before any frame is measured, refinement of its own accord follows the estimate: the
// view's passes and llvmpipe's cost per edge.
TEST(FramePlanner, UnmeasuredPicturesArePiecedByTheEstimate) {
    const struct {
        std::size_t edges;
        double fixedMs;
        FrameKind expected;
    } cases[] = {
        {1000, 10.0, FrameKind::Full},     // 10.2 ms in all
        {1000000, 10.0, FrameKind::Piece}, // 210 ms, the passes 10
        {1000000, 60.0, FrameKind::Full},  // the passes take more than half the budget
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.edges) + " edges, passes " + std::to_string(k.fixedMs));
        FramePlanner planner;
        planner.setSettings(modes(Off, Auto, 100));
        FrameConditions c;
        c.refinable = true;
        c.edges = k.edges;
        c.fixedMsEstimate = k.fixedMs;
        EXPECT_EQ(planner.plan(aKey(), c).kind, k.expected);
    }
}

// A new graph or view: nothing held is shown again.
TEST(FramePlanner, ForgettingDropsTheHeldPicture) {
    FramePlanner planner;
    FrameConditions c;
    const FrameKey key = aKey();
    ASSERT_EQ(planner.plan(key, c).kind, FrameKind::Full);
    ASSERT_EQ(planner.plan(key, c).kind, FrameKind::Reuse);
    planner.forget(false);
    EXPECT_EQ(planner.complete(), nullptr);
    EXPECT_EQ(planner.plan(key, c).kind, FrameKind::Full);
}

} // namespace
