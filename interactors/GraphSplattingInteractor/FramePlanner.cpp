#include "FramePlanner.h"

#include <algorithm>

namespace cvn {

void FramePlanner::setSettings(const QuickFrameSettings &settings) {
    settings_ = settings;
    settings_.settleMs = std::max(settings_.settleMs, 0);
    settings_.budgetMs = std::max(settings_.budgetMs, 1);
}

FramePlan FramePlanner::plan(const FrameKey &key, const FrameConditions &c) {
    const FramePlan p = choose(key, c);
    lastKind_ = p.kind;
    return p;
}

FramePlan FramePlanner::choose(const FrameKey &key, const FrameConditions &c) {
    lastTimed_ = Timed::None;
    // A frame after a settings change, or one a benchmark times, always draws everything.
    const bool quickAllowed = !c.timed && !c.settingsApplied;
    if (quickAllowed && complete_ && *complete_ == key)
        return {FrameKind::Reuse, {}, true, 1.f};
    if (quickAllowed && complete_ && !settled_ && c.previewable && complete_->sameDrawing(key) &&
        !complete_->sameCamera(key) && previewOn(c))
        return {FrameKind::Preview, {}, true, 1.f};
    settled_ = false;
    if (!c.timed && refinementOn(c))
        return nextPiece(key, c);
    refinement_ = Refinement{};
    complete_ = key;
    pictureFrames_ = 1;
    lastTimed_ = Timed::Full;
    lastEdges_ = c.edges;
    return {FrameKind::Full, {}, true, 1.f};
}

FramePlan FramePlanner::nextPiece(const FrameKey &key, const FrameConditions &c) {
    // A piece of the edges per frame, adding to the density of the pieces before it; any
    // change of what is drawn, or of the camera, starts again.
    Refinement &r = refinement_;
    if (!r.key || !r.key->sameDrawing(key) || !r.key->sameCamera(key) || r.next >= r.total) {
        r.next = 0;
        r.total = c.edges;
        r.frames = 0;
    }
    ++r.frames;
    // As many edges as the budget leaves room for beside the full-view passes; never fewer
    // than those passes cost, so that pieces take at most about twice a full frame.
    const FrameCost cost = frameCost(c.fixedMsEstimate);
    const double budget = double(settings_.budgetMs);
    const double room = std::max(budget - cost.fixedMs, cost.fixedMs);
    const std::size_t piece =
        std::max(smallestPiece, std::size_t(std::min(room / cost.perEdgeMs, 4e9)));
    FramePlan plan;
    plan.kind = FrameKind::Piece;
    plan.range = {r.next, std::min(r.next + piece, r.total), r.next == 0};
    r.next = plan.range.end;
    r.key = key;
    plan.complete = r.next >= r.total;
    plan.progress = r.total > 0 ? float(double(r.next) / double(r.total)) : 1.f;
    lastTimed_ = Timed::Piece;
    lastEdges_ = plan.range.end - plan.range.first;
    if (plan.complete) {
        complete_ = key;
        pictureFrames_ = r.frames;
        r = Refinement{};
    } else {
        complete_.reset(); // the maps hold a part of a picture
    }
    return plan;
}

void FramePlanner::frameTime(double milliseconds) {
    if (lastTimed_ == Timed::Full)
        full_ = {milliseconds, lastEdges_};
    else if (lastTimed_ == Timed::Piece)
        piece_ = {milliseconds, lastEdges_};
    lastTimed_ = Timed::None;
}

void FramePlanner::forget(bool measurements) {
    complete_.reset();
    refinement_ = Refinement{};
    settled_ = false;
    lastTimed_ = Timed::None;
    if (measurements)
        full_ = piece_ = Measured{};
}

bool FramePlanner::previewOn(const FrameConditions &c) const {
    if (settings_.preview == ProgressiveMode::Off || !c.progressive)
        return false;
    if (settings_.preview == ProgressiveMode::On)
        return true;
    return c.elements >= slowGraphElements || full_.ms >= slowFrameMs;
}

bool FramePlanner::refinementOn(const FrameConditions &c) const {
    if (settings_.refinement == ProgressiveMode::Off || !c.progressive || !c.refinable)
        return false;
    if (settings_.refinement == ProgressiveMode::On)
        return true;
    const FrameCost cost = frameCost(c.fixedMsEstimate);
    const double full = full_.ms > 0 ? full_.ms : cost.fixedMs + double(c.edges) * cost.perEdgeMs;
    // Each piece pays the full-view passes again: only worth it where they leave at least
    // half of the budget to the edges.
    const double budget = double(settings_.budgetMs);
    return full > budget && cost.fixedMs < budget / 2;
}

FramePlanner::FrameCost FramePlanner::frameCost(double fixedMsEstimate) const {
    FrameCost cost{fixedMsEstimate, estimatedMsPerEdge};
    if (!(full_.ms > 0) || full_.edges == 0)
        return cost;
    if (piece_.ms > 0 && piece_.edges < full_.edges && full_.ms > piece_.ms) {
        // Two frames of different sizes: a line through them.
        cost.perEdgeMs = (full_.ms - piece_.ms) / double(full_.edges - piece_.edges);
        cost.fixedMs = std::max(0.0, piece_.ms - cost.perEdgeMs * double(piece_.edges));
    } else {
        cost.fixedMs = std::min(cost.fixedMs, full_.ms / 2);
        cost.perEdgeMs = (full_.ms - cost.fixedMs) / double(full_.edges);
    }
    cost.perEdgeMs = std::max(cost.perEdgeMs, 1e-7);
    return cost;
}

} // namespace cvn
