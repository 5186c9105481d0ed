#include "BlurPlan.h"

#include <algorithm>
#include <cmath>

namespace cvn {

namespace {

// Up to this radius the blur is the exact kernel at full resolution, as it always was.
constexpr int fullResolutionRadiusLimit = 128;
// The cascade serves kernels that reach this many sigma: below, the kernel's cut-off edge
// (exp(-r^2 / 2 sigma^2) of the centre) is too large for any smoothing method to keep within
// the bound.
constexpr double cascadeReachInSigmas = 4.2;
// Weights beyond 6 sigma are below 1.5e-8 of the centre's.
constexpr double cutInSigmas = 6.0;

double gaussSum(double sigma, int radius) {
    double s = 0.0;
    for (int i = -radius; i <= radius; ++i)
        s += std::exp(-double(i) * double(i) / (2.0 * sigma * sigma));
    return s;
}

// The reduced kernel of the cascade, 2K + 1 taps in reduced texels: a Gaussian of the
// variance the halvings and the B-spline leave, its fourth cumulant corrected by a Hermite
// term, normalised like the exact truncated kernel inside its support.
std::vector<float> reducedKernel(int radius, double sigma, int k, int K) {
    const double h = double(1 << k);
    double varianceDown = 0.0, cumulantDown = 0.0, scale = 1.0;
    for (int l = 1; l <= k; ++l) {
        // A binomial of n two-point factors at +-scale/2: variance n scale^2 / 4, fourth
        // cumulant -n scale^4 / 8.
        const double n = cascade::sixTaps(l, k) ? 5.0 : 3.0;
        varianceDown += n * scale * scale / 4.0;
        cumulantDown += -n * std::pow(scale, 4) / 8.0;
        scale *= 2.0;
    }
    // The cubic B-spline: variance h^2 / 3, fourth cumulant -h^4 / 30.
    const double varianceUp = h * h / 3.0, cumulantUp = -std::pow(h, 4) / 30.0;
    const double variance = (sigma * sigma - varianceDown - varianceUp) / (h * h);
    const double kappa4 = -(cumulantDown + cumulantUp) / std::pow(h, 4);
    // s such that the corrected kernel's discrete variance is the one asked.
    double s = std::sqrt(variance);
    auto weight = [&](int j, double beta) {
        const double t = double(j) / s, he4 = t * t * t * t - 6.0 * t * t + 3.0;
        return std::exp(-0.5 * t * t) * (1.0 + beta * he4);
    };
    for (int iteration = 0; iteration < 30; ++iteration) {
        const double beta = kappa4 / (24.0 * std::pow(s, 4));
        double w0 = 0.0, w2 = 0.0;
        for (int j = -K; j <= K; ++j) {
            const double w = weight(j, beta);
            w0 += w;
            w2 += w * double(j) * double(j);
        }
        s *= std::sqrt(variance / (w2 / w0));
    }
    const double beta = kappa4 / (24.0 * std::pow(s, 4));
    std::vector<double> w(std::size_t(2 * K + 1));
    double sum = 0.0;
    for (int j = -K; j <= K; ++j)
        sum += w[std::size_t(j + K)] = std::max(0.0, weight(j, beta));
    // The exact kernel is normalised over its own taps: inside its support it is the full
    // Gaussian times Z_inf / Z_r.
    const double target = gaussSum(sigma, radius + int(40.0 * sigma) + 2) / gaussSum(sigma, radius);
    std::vector<float> out(w.size());
    for (std::size_t i = 0; i < w.size(); ++i)
        out[i] = float(w[i] * target / sum);
    return out;
}

BlurPlan exactPlan(int radius, float sigma, int uniformRadiusLimit) {
    BlurPlan p;
    p.weights = gaussianKernel(radius, sigma);
    p.programRadius = std::min(radius, uniformRadiusLimit);
    p.sigma = sigma;
    return p;
}

} // namespace

namespace cascade {

const std::array<double, 4> binomial4{1.0 / 8, 3.0 / 8, 3.0 / 8, 1.0 / 8};
const std::array<double, 6> binomial6{1.0 / 32, 5.0 / 32, 10.0 / 32, 10.0 / 32, 5.0 / 32, 1.0 / 32};

bool sixTaps(int l, int k) {
    return l > k - 2;
}

int levelTexels(int n, int l) {
    for (int i = 0; i < l; ++i)
        n = (n + 1) / 2;
    return n;
}

} // namespace cascade

std::vector<float> gaussianKernel(int radius, float sigma) {
    std::vector<float> weights(2 * radius + 1, 0.f);
    const float divisor = (sigma + sigma) * sigma;
    if (!(divisor > 0.f) || !std::isfinite(divisor)) {
        weights[radius] = 1.f;
        return weights;
    }
    float sum = 0.f;
    for (int i = -radius; i <= radius; ++i) {
        const float w = std::exp(static_cast<float>(-(i * i)) / divisor);
        weights[i + radius] = w;
        sum += w;
    }
    for (float &w : weights)
        w /= sum;
    return weights;
}

BlurPlan planBlur(int radius, float sigma, int width, int height, int uniformRadiusLimit) {
    using cascade::levelMargin;
    using cascade::levelTexels;
    radius = std::max(radius, 1);
    if (radius <= fullResolutionRadiusLimit || !(sigma > 0.f) || !std::isfinite(sigma))
        return exactPlan(radius, sigma, uniformRadiusLimit);
    if (double(radius) < cascadeReachInSigmas * double(sigma))
        return exactPlan(radius, sigma, uniformRadiusLimit);
    const int cut = std::max(1, int(std::min(double(radius), std::ceil(cutInSigmas * sigma))));
    int k = 0;
    while (double(2 << k) <= double(sigma) / 2.0)
        ++k;
    if (k == 0)
        return exactPlan(cut, sigma, uniformRadiusLimit);
    const int h = 1 << k;
    const int K = (cut + h - 1) / h;
    // Every level, with its margins, must fit in the view's textures.
    for (int l = 1; l <= k; ++l) {
        const int m = l == k ? K + levelMargin : levelMargin;
        if (levelTexels(width, l) + 2 * m > width || levelTexels(height, l) + 2 * m > height)
            return exactPlan(cut, sigma, uniformRadiusLimit);
    }
    if (K > uniformRadiusLimit)
        return exactPlan(cut, sigma, uniformRadiusLimit);
    BlurPlan p;
    p.cascade = true;
    p.halvings = k;
    p.weights = reducedKernel(radius, double(sigma), k, K);
    p.programRadius = K;
    p.sigma = sigma;
    return p;
}

} // namespace cvn
