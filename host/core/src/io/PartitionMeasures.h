#ifndef CORVENA_IO_PARTITIONMEASURES_H
#define CORVENA_IO_PARTITIONMEASURES_H

// How well communities and a layout show known blocks: for the tests and the benchmark.

#include <corvena/Vector.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace cvn::io {

/// The normalised mutual information of two partitions of the same nodes (1: the same up to
/// the names, 0: independent), over the arithmetic mean of their entropies.
inline double normalisedMutualInformation(const std::vector<unsigned> &a,
                                          const std::vector<unsigned> &b) {
    std::map<unsigned, double> pa, pb;
    std::map<std::pair<unsigned, unsigned>, double> joint;
    const double n = double(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        pa[a[i]] += 1;
        pb[b[i]] += 1;
        joint[{a[i], b[i]}] += 1;
    }
    double ha = 0, hb = 0, mi = 0;
    for (auto [k, c] : pa)
        ha -= c / n * std::log(c / n);
    for (auto [k, c] : pb)
        hb -= c / n * std::log(c / n);
    for (auto [k, c] : joint)
        mi += c / n * std::log(c * n / (pa[k.first] * pb[k.second]));
    return ha + hb > 0 ? 2 * mi / (ha + hb) : 1;
}

/// The median over pairs of blocks of the distance between their centroids over the sum of
/// their spreads (a spread: the root mean square distance of a block's nodes from its
/// centroid). block: of each position, from 0.
inline double blockSeparation(const std::vector<Coord> &pos, const std::vector<unsigned> &block) {
    const unsigned k = *std::max_element(block.begin(), block.end()) + 1;
    std::vector<double> cx(k, 0), cy(k, 0), count(k, 0), spread(k, 0);
    for (size_t i = 0; i < pos.size(); ++i) {
        cx[block[i]] += pos[i].getX();
        cy[block[i]] += pos[i].getY();
        count[block[i]] += 1;
    }
    for (unsigned b = 0; b < k; ++b) {
        cx[b] /= count[b];
        cy[b] /= count[b];
    }
    for (size_t i = 0; i < pos.size(); ++i) {
        const double dx = pos[i].getX() - cx[block[i]], dy = pos[i].getY() - cy[block[i]];
        spread[block[i]] += dx * dx + dy * dy;
    }
    for (unsigned b = 0; b < k; ++b)
        spread[b] = std::sqrt(spread[b] / count[b]);
    std::vector<double> ratios;
    for (unsigned a = 0; a < k; ++a)
        for (unsigned b = a + 1; b < k; ++b)
            ratios.push_back(std::hypot(cx[a] - cx[b], cy[a] - cy[b]) / (spread[a] + spread[b]));
    if (ratios.empty())
        return 0;
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2),
                     ratios.end());
    return ratios[ratios.size() / 2];
}

} // namespace cvn::io

#endif
