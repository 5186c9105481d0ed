// Communities laid out apart: each on its own, then placed as disks by the graph between them.

#include "CommunityLayout.h"

#include <corvena/ParallelBlocks.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>
#include <unordered_map>

namespace cvn::io {

unsigned aloneFrom(unsigned total) {
    const unsigned cores = std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
    return std::max(1000u, total / (cores / 2));
}

void separateDisks(std::vector<Point> &at, const std::vector<float> &radius,
                   const std::vector<float> &mass, float gap) {
    const auto count = unsigned(at.size());
    if (count < 2)
        return;
    std::vector<unsigned> order(count);
    std::vector<std::pair<unsigned, unsigned>> pairs;
    for (int round = 0; round < 500; ++round) {
        // The pairs whose boxes overlap along x: a sweep over the disks by their left ends.
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
            return at[a].x - gap * radius[a] < at[b].x - gap * radius[b];
        });
        pairs.clear();
        for (unsigned k = 0; k < count; ++k) {
            const unsigned i = order[k];
            const float right = at[i].x + gap * radius[i];
            for (unsigned l = k + 1; l < count && at[order[l]].x - gap * radius[order[l]] < right;
                 ++l)
                pairs.emplace_back(std::min(i, order[l]), std::max(i, order[l]));
        }
        // Each pair apart at once, in order (the next pair sees the moves): a row of disks
        // pushed all at the same time only shuffles its overlap along.
        bool overlap = false;
        for (auto [i, j] : pairs) {
            float dx = at[j].x - at[i].x, dy = at[j].y - at[i].y;
            float d = std::sqrt(dx * dx + dy * dy);
            const float want = gap * (radius[i] + radius[j]);
            if (d >= want)
                continue;
            // A little further than needed: disks squeezed between others settle in fewer
            // rounds.
            const float need = want * 1.01f - d;
            overlap = true;
            if (d < 1e-6f) { // on one point: apart along a direction of their own
                const float a = float(i * 2654435761u % 6283) / 1000.f;
                dx = std::cos(a);
                dy = std::sin(a);
                d = 1;
            }
            const float wi = mass[j] / (mass[i] + mass[j]), wj = 1 - wi;
            const float ux = need * dx / d, uy = need * dy / d;
            at[i].x -= wi * ux;
            at[i].y -= wi * uy;
            at[j].x += wj * ux;
            at[j].y += wj * uy;
        }
        if (!overlap)
            return;
    }
}

unsigned keepApart(const WeightedGraph &g, std::vector<unsigned> &community, unsigned count) {
    const unsigned n = g.size();
    std::vector<unsigned> size(count, 0);
    for (unsigned c : community)
        ++size[c];
    const unsigned least = std::max(kLeastApart, n / kMostApart);
    std::vector<unsigned> into(count, ~0u);
    unsigned kept = 0;
    for (unsigned c = 0; c < count; ++c)
        if (size[c] >= least)
            into[c] = kept++;
    if (kept < 2)
        return 1;
    // The others join, step by step outwards from the kept ones, the community they are bound
    // to most among those placed.
    const WeightedGraph between = contract(g, community, count);
    for (bool joined = true; joined;) {
        joined = false;
        for (unsigned c = 0; c < count; ++c) {
            if (into[c] != ~0u)
                continue;
            unsigned best = ~0u;
            float most = 0;
            for (unsigned e = between.start[c]; e < between.start[c + 1]; ++e)
                if (const unsigned d = between.to[e];
                    into[d] != ~0u && (between.weight[e] > most || best == ~0u)) {
                    most = between.weight[e];
                    best = into[d];
                }
            if (best != ~0u) {
                into[c] = best;
                joined = true;
            }
        }
    }
    for (unsigned &c : community)
        c = into[c] == ~0u ? 0 : into[c];
    return kept;
}

bool layoutByCommunities(const WeightedGraph &g, const std::vector<unsigned> &given, unsigned count,
                         std::uint64_t seed, bool parallel, LayoutWork &work,
                         std::vector<Point> &pos) {
    const unsigned n = g.size();
    std::vector<unsigned> community(given);
    if (n >= kCommunitiesApartFrom && count > 1)
        count = keepApart(g, community, count);
    if (count <= 1 || n < kCommunitiesApartFrom)
        return forceLayout(g, seed, parallel, work, pos);
    std::vector<unsigned> first(size_t(count) + 1, 0), members(n), local(n);
    for (unsigned u = 0; u < n; ++u)
        ++first[community[u] + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    {
        std::vector<unsigned> fill(first.begin(), first.end() - 1);
        for (unsigned u = 0; u < n; ++u) {
            local[u] = fill[community[u]] - first[community[u]];
            members[fill[community[u]]++] = u;
        }
    }
    // Each community's own graph: the edges inside it.
    std::vector<WeightedGraph> parts(count);
    for (unsigned c = 0; c < count; ++c) {
        WeightedGraph &p = parts[c];
        p.start.assign(size_t(first[c + 1] - first[c]) + 1, 0);
        for (unsigned k = first[c]; k < first[c + 1]; ++k) {
            const unsigned u = members[k];
            p.mass.push_back(g.mass[u]);
            for (unsigned e = g.start[u]; e < g.start[u + 1]; ++e)
                if (community[g.to[e]] == c) {
                    p.to.push_back(local[g.to[e]]);
                    p.weight.push_back(g.weight[e]);
                }
            p.start[k - first[c] + 1] = unsigned(p.to.size());
        }
    }
    std::vector<unsigned> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return parts[a].size() > parts[b].size(); });
    std::vector<std::vector<Point>> inner(count);
    std::atomic<bool> going{true};
    const auto layOut = [&](unsigned c, bool inParallel) {
        if (going && !forceLayout(parts[c], seed * 1000003u + c + 1, inParallel, work, inner[c]))
            going = false;
    };
    size_t big = 0;
    while (parallel && big < count && parts[order[big]].size() >= aloneFrom(n))
        layOut(order[big++], true);
    if (parallel)
        forEachBlock(count - big, 1, [&](std::size_t, std::size_t i, std::size_t) {
            layOut(order[big + i], false);
        });
    else
        for (size_t i = big; i < count; ++i)
            layOut(order[i], false);
    if (!going)
        return false;
    parts.clear();

    // Each community centred on its middle; its disk has the radius of a disk of the same
    // mean squared distance from the middle.
    std::vector<float> radius(count);
    for (unsigned c = 0; c < count; ++c) {
        std::vector<Point> &p = inner[c];
        double sx = 0, sy = 0;
        for (const Point &q : p) {
            sx += q.x;
            sy += q.y;
        }
        const auto mx = float(sx / double(p.size())), my = float(sy / double(p.size()));
        double d2 = 0;
        for (Point &q : p) {
            q = Point{q.x - mx, q.y - my};
            d2 += double(q.x) * q.x + double(q.y) * q.y;
        }
        radius[c] = std::max(0.5f, float(std::sqrt(2 * d2 / double(p.size()))));
    }

    const WeightedGraph between = contract(g, community, count);
    std::vector<Point> at;
    if (!forceLayout(between, seed ^ 0x5bd1e995u, false, work, at, Springs::Constant))
        return false;
    // The layout of the communities at the disks' scale: the median edge between two of them
    // (by weight: a few stray edges between far communities say little) as long as their
    // radii together, then the disks apart.
    std::vector<std::pair<float, float>> ratios; // (radii / length, weight)
    double weights = 0;
    for (unsigned c = 0; c < count; ++c)
        for (unsigned e = between.start[c]; e < between.start[c + 1]; ++e) {
            const unsigned d = between.to[e];
            const float len = std::hypot(at[d].x - at[c].x, at[d].y - at[c].y);
            if (c < d && len > 0) {
                ratios.emplace_back((radius[c] + radius[d]) / len, between.weight[e]);
                weights += between.weight[e];
            }
        }
    std::sort(ratios.begin(), ratios.end());
    float scale = 1.f;
    double sum = 0;
    for (const auto &[ratio, weight] : ratios)
        if ((sum += weight) >= weights / 2) {
            scale = ratio;
            break;
        }
    for (Point &p : at)
        p = Point{p.x * scale, p.y * scale};
    separateDisks(at, radius, between.mass, 1.1f);

    // Turned so that the edges leaving a community leave it on the side of their ends: the
    // angle maximising the sum over them of (turned position) . (direction to the other).
    pos.assign(n, Point{});
    for (unsigned c = 0; c < count; ++c) {
        double cross = 0, dot = 0;
        for (unsigned k = first[c]; k < first[c + 1]; ++k) {
            const unsigned u = members[k];
            const Point x = inner[c][local[u]];
            for (unsigned e = g.start[u]; e < g.start[u + 1]; ++e) {
                const unsigned d = community[g.to[e]];
                if (d == c)
                    continue;
                float dx = at[d].x - at[c].x, dy = at[d].y - at[c].y;
                const float len = std::hypot(dx, dy);
                if (len <= 0)
                    continue;
                dx /= len;
                dy /= len;
                dot += double(g.weight[e]) * (x.x * dx + x.y * dy);
                cross += double(g.weight[e]) * (x.x * dy - x.y * dx);
            }
        }
        const double angle = cross == 0 && dot == 0 ? 0 : std::atan2(cross, dot);
        const auto cs = float(std::cos(angle)), sn = float(std::sin(angle));
        for (unsigned k = first[c]; k < first[c + 1]; ++k) {
            const Point x = inner[c][local[members[k]]];
            pos[members[k]] = Point{at[c].x + cs * x.x - sn * x.y, at[c].y + sn * x.x + cs * x.y};
        }
    }
    return true;
}

} // namespace cvn::io
