#include "CpuPasses.h"

#include "CpuParallel.h"
#include "CpuRows.h"

#include <corvena/ColorScale.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cvn::cpu {

namespace {

std::size_t at(int index) {
    return std::size_t(index);
}

// Rows per block of work.
constexpr std::size_t rowsPerBlock = 16;

template <class RowWork> void forRows(int height, RowWork &&work) {
    parallelBlocks(std::size_t(std::max(height, 0)), rowsPerBlock,
                   [&](std::size_t first, std::size_t end) {
                       for (std::size_t y = first; y < end; ++y)
                           work(int(y));
                   });
}

// What the GPU stores of a value in an RGBA8 target: the nearest byte of it clamped to
// [0, 1]. v must be finite and of a modest size (the passes give at most 3): the clamp is
// done on the integer, which takes no branch.
std::uint8_t unorm8(float v) {
    const int i = int(v * 255.f + 0.5f);
    return std::uint8_t(i < 0 ? 0 : i > 255 ? 255 : i);
}

// The texel a nearest lookup of lookupTexels texels (clamped to the ends) reads at pos.
int lookupTexelAt(float pos) {
    if (!(pos > 0.f))
        return 0;
    return std::min(int(std::floor(pos * float(lookupTexels))), lookupTexels - 1);
}

// The smallest float at or above v.
float floatAtOrAbove(double v) {
    float f = float(v);
    if (double(f) < v)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// A monotone map from a float key to the number of ascending thresholds at or below it,
// found from the key's bits: non-negative floats order as their bits do, so each bucket of
// bits between the first threshold and the last starts at a known count and holds at most
// a few thresholds, which the same number of comparisons, without branches, step over.
class Staircase {
public:
    explicit Staircase(std::vector<float> thresholds) : thresholds_(std::move(thresholds)) {
        const std::size_t n = thresholds_.size();
        first_ = bitsOf(std::max(thresholds_.front(), 0.f));
        const std::uint32_t last = bitsOf(std::max(thresholds_.back(), 0.f));
        // Bucket 0 holds the keys below the first threshold.
        start_.resize(((last - first_) >> shift) + 2);
        std::size_t below = 0;
        for (std::size_t b = 1; b < start_.size(); ++b) {
            const float lowest = floatOf(first_ + std::uint32_t((b - 1) << shift));
            while (below < n && thresholds_[below] <= lowest)
                ++below;
            start_[b] = std::uint16_t(below);
        }
        for (std::size_t b = 0; b < start_.size(); ++b) {
            const std::size_t next = b + 1 < start_.size() ? start_[b + 1] : n;
            steps_ = std::max(steps_, int(next - start_[b]));
        }
        thresholds_.resize(n + std::size_t(steps_), std::numeric_limits<float>::infinity());
    }

    int step(float key) const {
        // NaN and negative keys: below every threshold.
        key = key > 0.f ? key : 0.f;
        const std::int64_t offset = std::int64_t(bitsOf(key)) - std::int64_t(first_);
        const std::int64_t bucket =
            std::clamp<std::int64_t>((offset >> shift) + 1, 0, std::int64_t(start_.size()) - 1);
        int s = start_[std::size_t(bucket)];
        for (int i = 0; i < steps_; ++i)
            s += key >= thresholds_[std::size_t(s)] ? 1 : 0;
        return s;
    }

private:
    static std::uint32_t bitsOf(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    static float floatOf(std::uint32_t bits) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Buckets of 2^-11 of a binary order.
    static constexpr int shift = 12;
    std::vector<float> thresholds_;
    std::vector<std::uint16_t> start_;
    std::uint32_t first_ = 0;
    int steps_ = 0;
};

// The exponent of the colour-mapping shader's pow(x, 1.0 / 3.0), in single precision.
const double cubeRootExponent = double(1.f / 3.f);

// Where the scale position, x^(1/3), reaches texel k: x = (k / lookupTexels)^3.
double texelStart(int k) {
    return std::pow(double(k) / lookupTexels, 1.0 / cubeRootExponent);
}

// The log mapping's logarithm of max + 1 as the shader takes it, or 0 where it cannot
// divide by it.
double logOfMaxPlusOne(float max) {
    const double l = std::log(double(max + 1.f));
    return l > 0.0 && std::isfinite(l) ? l : 0.0;
}

// The key a value's position grows with, as the shader rounds it: (d + 1) - 1 for the
// logarithm (exact for d + 1 below 2^24), d - min for the linear mapping; keys start at 0.
struct Key {
    bool logarithmic = true;
    float min = 0.f;
    float operator()(float d) const { return logarithmic ? (d + 1.f) - 1.f : d - min; }
};

// The staircase of the thresholds of position(key) >= start(k), k = 1..count - 1, or null
// where the mapping has no such form (an empty or non-finite range).
template <class Start>
std::unique_ptr<Staircase> stairsOf(bool logarithmic, double scale, int count, Start &&start) {
    if (count < 2 || !(scale > 0.0) || !std::isfinite(scale))
        return nullptr;
    std::vector<float> thresholds(at(count - 1));
    for (int k = 1; k < count; ++k)
        thresholds[at(k - 1)] =
            floatAtOrAbove(logarithmic ? std::expm1(start(k) * scale) : start(k) * scale);
    return std::make_unique<Staircase>(std::move(thresholds));
}

// Maps every texel whose value is not zero through texelOf(value) into the lookup.
template <class TexelOf>
void mapTexels(const float *field, int width, int height, const std::uint8_t *lookup, Rgba8 cleared,
               std::uint8_t *rgba, const TexelOf &texelOf) {
    const std::uint8_t clearedBytes[4] = {cleared.r, cleared.g, cleared.b, cleared.a};
    forRows(height, [&](int y) {
        const std::size_t row = std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const float d = field[row + at(x)];
            const std::uint8_t *from = d == 0.f ? clearedBytes : lookup + 4 * at(texelOf(d));
            std::memcpy(rgba + 4 * (row + at(x)), from, 4);
        }
    });
}

// pow(max(x, 1e-30), e) for x <= 1 and a whole exponent e >= 1, by linear interpolation
// in a table over the stretch where it is not negligible: below exp(-12 / e) the power is
// under 6.2e-6. The interpolation error there is at most 12^2 / (8 n^2), 1.1e-6.
class SpecularPower {
public:
    explicit SpecularPower(float exponent) : e_(exponent) {
        if (!(e_ >= 1.f) || e_ != std::floor(e_))
            return;
        from_ = std::exp(-12.0 / double(e_));
        scale_ = intervals / (1.0 - from_);
        table_.resize(at(intervals + 2));
        for (int i = 0; i <= intervals + 1; ++i)
            table_[at(i)] = float(std::pow(std::min(1.0, from_ + i / scale_), double(e_)));
    }

    float operator()(float x) const {
        if (e_ == 0.f)
            return 1.f;
        if (table_.empty())
            return std::pow(std::max(x, 1e-30f), e_);
        const double at = (std::min(double(x), 1.0) - from_) * scale_;
        if (!(at > 0.0))
            return 0.f;
        const int i = int(at);
        const float t = float(at - i);
        return table_[std::size_t(i)] + t * (table_[std::size_t(i) + 1] - table_[std::size_t(i)]);
    }

private:
    static constexpr int intervals = 4096;
    float e_;
    double from_ = 0.0, scale_ = 0.0;
    std::vector<float> table_;
};

// A byte of an RGBA8 texel as the [0, 1] float a texture fetch gives.
struct ByteUnits {
    float value[256];
    ByteUnits() {
        for (int i = 0; i < 256; ++i)
            value[i] = float(i) / 255.f;
    }
    float operator[](std::uint8_t b) const { return value[b]; }
};

// A rank-one term u v^T of a square matrix: u over its rows, v over its columns.
struct RankOne {
    std::vector<float> u, v;
};

// Rank-one terms whose sum is the side x side matrix m (row-major), by elimination with full
// pivoting, down to entries below 1e-5 of the largest: the tables' six significant digits.
std::vector<RankOne> rankOneTerms(std::vector<double> m, int side) {
    std::vector<RankOne> terms;
    double largest = 0.0;
    for (double v : m)
        largest = std::max(largest, std::fabs(v));
    while (int(terms.size()) < side) {
        std::size_t pivot = 0;
        for (std::size_t i = 1; i < m.size(); ++i)
            if (std::fabs(m[i]) > std::fabs(m[pivot]))
                pivot = i;
        if (!(std::fabs(m[pivot]) > 1e-5 * largest))
            break;
        const std::size_t row = pivot / std::size_t(side), column = pivot % std::size_t(side);
        RankOne t{std::vector<float>(at(side)), std::vector<float>(at(side))};
        std::vector<double> u(at(side)), v(at(side));
        for (int k = 0; k < side; ++k) {
            u[at(k)] = m[at(k) * std::size_t(side) + column] / m[pivot];
            v[at(k)] = m[row * std::size_t(side) + at(k)];
            t.u[at(k)] = float(u[at(k)]);
            t.v[at(k)] = float(v[at(k)]);
        }
        for (int k = 0; k < side; ++k)
            for (int a = 0; a < side; ++a)
                m[at(k) * std::size_t(side) + at(a)] -= u[at(k)] * v[at(a)];
        terms.push_back(std::move(t));
    }
    return terms;
}

// The nearest texel, of n, the shader reads at offset k steps from texel i's centre.
int tapTexel(int i, int k, float step, int n) {
    const float s = (float(i) + 0.5f) / float(n) + step * float(k);
    return std::min(int(std::floor(std::clamp(s, 0.f, 1.f) * float(n))), n - 1);
}

} // namespace

std::vector<std::uint8_t> rampTexels(const ColorScale &scale) {
    std::vector<std::uint8_t> texels(4 * at(lookupTexels));
    for (int i = 0; i < lookupTexels; ++i) {
        const float pos = static_cast<float>(i) / static_cast<float>(lookupTexels - 1);
        const Color c = scale.getColorAtPos(pos);
        for (int k = 0; k < 4; ++k)
            texels[4 * at(i) + at(k)] = c[k];
    }
    return texels;
}

int mappedTexel(float d, const Mapping &m) {
    float x;
    if (m.logarithmic)
        x = std::log(d + 1.f) / std::log(m.max + 1.f);
    else if (m.max > m.min)
        x = (d - m.min) / (m.max - m.min);
    else
        x = 1.f;
    return lookupTexelAt(std::pow(x, 1.f / 3.f));
}

int equalisedBin(float d, float fieldMax, int bins) {
    const float t =
        std::clamp(std::log(std::max(d, 0.f) + 1.f) / std::log(fieldMax + 1.f), 0.f, 1.f);
    // NaN (an empty field) reads as the first bin.
    if (!(t >= 0.f))
        return 0;
    return int(std::min(std::floor(t * float(bins)), float(bins - 1)));
}

void mapField(const float *field, int width, int height, const Mapping &mapping,
              const std::uint8_t *lookup, Rgba8 cleared, std::uint8_t *rgba) {
    const std::unique_ptr<Staircase> stairs =
        mapping.logarithmic
            ? stairsOf(true, logOfMaxPlusOne(mapping.max), lookupTexels, texelStart)
            : stairsOf(false, double(mapping.max - mapping.min), lookupTexels, texelStart);
    if (!stairs) {
        mapTexels(field, width, height, lookup, cleared, rgba,
                  [&](float d) { return mappedTexel(d, mapping); });
        return;
    }
    const Key key{mapping.logarithmic, mapping.min};
    mapTexels(field, width, height, lookup, cleared, rgba,
              [&](float d) { return stairs->step(key(d)); });
}

void mapFieldEqualised(const float *field, int width, int height, float fieldMax,
                       const std::vector<float> &equalisation, const std::uint8_t *lookup,
                       Rgba8 cleared, std::uint8_t *rgba) {
    const int bins = int(equalisation.size());
    if (bins == 0)
        return;
    std::vector<int> texelOfBin(at(bins));
    for (int b = 0; b < bins; ++b)
        texelOfBin[at(b)] = lookupTexelAt(equalisation[at(b)]);
    // Bin b starts where log(d + 1) / log(max + 1) reaches b / bins.
    const std::unique_ptr<Staircase> stairs =
        stairsOf(true, logOfMaxPlusOne(fieldMax), bins, [bins](int b) { return double(b) / bins; });
    if (!stairs) {
        mapTexels(field, width, height, lookup, cleared, rgba,
                  [&](float d) { return texelOfBin[at(equalisedBin(d, fieldMax, bins))]; });
        return;
    }
    const Key key{true, 0.f};
    mapTexels(field, width, height, lookup, cleared, rgba,
              [&](float d) { return texelOfBin[at(stairs->step(key(std::max(d, 0.f))))]; });
}

std::vector<float> sampleField(const float *field, int width, int height, int side) {
    const int w = std::min(width, side), h = std::min(height, side);
    std::vector<float> out(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)));
    auto texel = [](int i, int samples, int n) {
        const float s = (float(i) + 0.5f) / float(samples);
        return std::min(int(std::floor(s * float(n))), n - 1);
    };
    for (int j = 0; j < h; ++j) {
        const std::size_t row = std::size_t(texel(j, h, height)) * std::size_t(width);
        for (int i = 0; i < w; ++i)
            out[std::size_t(j) * std::size_t(w) + at(i)] = field[row + at(texel(i, w, width))];
    }
    return out;
}

namespace {

// The normal map's texels of the derivatives and heights of a row, four at a time, as the
// scalar code rounds them (the same operations in the same order; the clamp to bytes before
// the truncation gives the same bytes); returns the texels done.
std::size_t encodeNormals(const float *ds, const float *dt, const float *grey, float minusScale,
                          std::size_t n, std::uint8_t *out) {
#ifdef __SSE2__
    const __m128 s = _mm_set1_ps(minusScale), one = _mm_set1_ps(1.f), half = _mm_set1_ps(0.5f),
                 full = _mm_set1_ps(255.f), zero = _mm_setzero_ps();
    auto bytes = [&](__m128 v) {
        const __m128 t = _mm_add_ps(_mm_mul_ps(v, full), half);
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(t, zero), full));
    };
    std::size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128 nx = _mm_mul_ps(_mm_loadu_ps(ds + x), s);
        const __m128 ny = _mm_mul_ps(_mm_loadu_ps(dt + x), s);
        const __m128 length =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), one));
        const __m128 inverse = _mm_div_ps(one, length);
        const __m128i r = bytes(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(nx, inverse), one), half));
        const __m128i g = bytes(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(ny, inverse), one), half));
        const __m128i b = bytes(_mm_mul_ps(_mm_add_ps(inverse, one), half));
        const __m128i a = bytes(_mm_loadu_ps(grey + x));
        const __m128i texels =
            _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)),
                         _mm_or_si128(_mm_slli_epi32(b, 16), _mm_slli_epi32(a, 24)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), texels);
    }
    return x;
#else
    (void)ds, (void)dt, (void)grey, (void)minusScale, (void)n, (void)out;
    return 0;
#endif
}

} // namespace

void normalMap(const std::uint8_t *heights, int width, int height, const NormalFilter &filter,
               float stepW, float stepH, float scale, std::uint8_t *normals) {
    if (width <= 0 || height <= 0)
        return;
    const int h = filter.half, side = 2 * h + 1, count = 2 * h * side;
    const std::size_t W = std::size_t(width);
    // The texels of each tap offset k = -h..h along both axes.
    std::vector<int> xs(at(side) * W), ys(at(side) * std::size_t(height));
    for (int k = -h; k <= h; ++k) {
        for (int x = 0; x < width; ++x)
            xs[at(k + h) * W + at(x)] = tapTexel(x, k, stepW, width);
        for (int y = 0; y < height; ++y)
            ys[at(k + h) * std::size_t(height) + at(y)] = tapTexel(y, k, stepH, height);
    }
    // The weights of the height at tap (a, k) steps in the two derivatives, rows k and
    // columns a: the shader's d/ds sums table[idx(i, j)] over the texel at (i, -j) steps, its
    // d/dt table[count - 1 - idx(i, j)] over the texel at (j, -i).
    auto index = [&](int i, int j) { return (i < 0 ? i + h : i + h - 1) * side + j + h; };
    std::vector<double> cs(at(side * side), 0.0), ct(cs.size(), 0.0);
    for (int k = -h; k <= h; ++k)
        for (int a = -h; a <= h; ++a) {
            if (a != 0)
                cs[at((k + h) * side + a + h)] = filter.table[index(a, -k)];
            if (k != 0)
                ct[at((k + h) * side + a + h)] = filter.table[count - 1 - index(-k, a)];
        }
    // Each derivative as a few separable terms: across each source row once, then down.
    std::vector<RankOne> terms = rankOneTerms(cs, side);
    const std::size_t dsTerms = terms.size();
    for (RankOne &t : rankOneTerms(ct, side))
        terms.push_back(std::move(t));
    // At any step of about a texel (every view but the tiniest at the look scales in use)
    // the taps along a row are its neighbours, clamped: read in place from a padded row
    // rather than gathered.
    bool neighbours = true;
    for (int k = -h; k <= h && neighbours; ++k)
        for (int x = 0; x < width && neighbours; ++x)
            neighbours = xs[at(k + h) * W + at(x)] == std::clamp(x + k, 0, width - 1);
    // Rows a block of output rows reads: at most this many apart.
    int span = 1;
    for (int y = 0; y < height; ++y)
        span = std::max(span, ys[at(2 * h) * std::size_t(height) + at(y)] - ys[at(y)] + 1);
    // Two bands a thread: each band reads 2 h rows beyond its own, so no more than balance
    // asks for.
    const std::size_t bands =
        std::min<std::size_t>(std::size_t(height), 2 * std::size_t(WorkerPool::shared().threads()));
    const std::size_t rows = (std::size_t(height) + bands - 1) / bands;
    // The grey's terms of each byte, as the shader weighs the channels.
    struct {
        float red[256], green[256], blue[256];
    } weighed;
    {
        const ByteUnits units;
        for (int i = 0; i < 256; ++i) {
            weighed.red[i] = 0.3f * units[std::uint8_t(i)];
            weighed.green[i] = 0.59f * units[std::uint8_t(i)];
            weighed.blue[i] = 0.11f * units[std::uint8_t(i)];
        }
    }
    parallelBlocks(std::size_t(height), rows, [&](std::size_t first, std::size_t end) {
        // A source row's heights, as the shader averages a texel's colour, gathered at every
        // horizontal tap offset, and its terms across; kept for the rows that read it again.
        const int slots = span + 1;
        // grey holds h texels of padding on either side: grey[h + x] is texel x.
        std::vector<float> padded(W + 2 * at(h)), gathered(neighbours ? 0 : at(side) * W);
        float *const grey = padded.data() + h;
        std::vector<float> across(at(slots) * terms.size() * W);
        std::vector<int> held(at(slots), -1);
        auto greyRow = [&](std::size_t r) {
            const std::uint8_t *p = heights + 4 * r * W;
            for (std::size_t x = 0; x < W; ++x)
                grey[x] = weighed.red[p[4 * x]] + weighed.green[p[4 * x + 1]] +
                          weighed.blue[p[4 * x + 2]];
        };
        auto acrossRow = [&](int r) {
            float *s = across.data() + at(r % slots) * terms.size() * W;
            if (held[at(r % slots)] == r)
                return s;
            greyRow(std::size_t(r));
            auto tap = [&](int a) { return padded.data() + at(a); }; // texels x + a - h
            if (neighbours) {
                std::fill(padded.begin(), padded.begin() + h, grey[0]);
                std::fill(padded.end() - h, padded.end(), grey[W - 1]);
            } else {
                for (int a = 0; a < side; ++a) {
                    const int *from = xs.data() + at(a) * W;
                    float *to = gathered.data() + at(a) * W;
                    for (std::size_t x = 0; x < W; ++x)
                        to[x] = grey[std::size_t(from[x])];
                }
            }
            std::fill(s, s + terms.size() * W, 0.f);
            for (std::size_t t = 0; t < terms.size(); ++t)
                for (int a = 0; a < side; ++a)
                    if (const float v = terms[t].v[at(a)]; v != 0.f)
                        addScaled(s + t * W, neighbours ? tap(a) : gathered.data() + at(a) * W, v,
                                  W);
            held[at(r % slots)] = r;
            return s;
        };
        std::vector<float> ds(W), dt(W);
        for (std::size_t y = first; y < end; ++y) {
            std::fill(ds.begin(), ds.end(), 0.f);
            std::fill(dt.begin(), dt.end(), 0.f);
            for (int k = 0; k < side; ++k) {
                const float *s = acrossRow(ys[at(k) * std::size_t(height) + y]);
                for (std::size_t t = 0; t < terms.size(); ++t)
                    if (const float u = terms[t].u[at(k)]; u != 0.f)
                        addScaled(t < dsTerms ? ds.data() : dt.data(), s + t * W, u, W);
            }
            greyRow(y);
            std::uint8_t *out = normals + 4 * y * W;
            std::size_t x = encodeNormals(ds.data(), dt.data(), grey, -scale, W, out);
            for (; x < W; ++x) {
                const float nx = ds[x] * -scale, ny = dt[x] * -scale;
                const float inverse = 1.f / std::sqrt(nx * nx + ny * ny + 1.f);
                out[4 * x] = unorm8((nx * inverse + 1.f) * 0.5f);
                out[4 * x + 1] = unorm8((ny * inverse + 1.f) * 0.5f);
                out[4 * x + 2] = unorm8((inverse + 1.f) * 0.5f);
                out[4 * x + 3] = unorm8(grey[x]);
            }
        }
    });
}

void litRelief(const std::uint8_t *normals, const std::uint8_t *diffuse, int width, int height,
               const Lighting &light, std::uint8_t *rgba) {
    const SpecularPower power(light.useSpecular ? light.specularExponent : 1.f);
    const std::size_t W = std::size_t(std::max(width, 0));
    const ByteUnits units;
    parallelBlocks(std::size_t(std::max(height, 0)), rowsPerBlock,
                   [&](std::size_t first, std::size_t end) {
                       std::vector<float> nz(W), specular(W, 0.f);
                       for (std::size_t y = first; y < end; ++y) {
                           const std::uint8_t *n = normals + 4 * y * W, *c = diffuse + 4 * y * W;
                           std::uint8_t *out = rgba + 4 * y * W;
                           for (std::size_t x = 0; x < W; ++x) {
                               const float vx = units[n[4 * x]] * 2.f - 1.f,
                                           vy = units[n[4 * x + 1]] * 2.f - 1.f,
                                           vz = units[n[4 * x + 2]] * 2.f - 1.f;
                               const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
                               nz[x] = len > 0.f ? vz / len : 0.f;
                           }
                           if (light.useSpecular)
                               for (std::size_t x = 0; x < W; ++x)
                                   specular[x] = power(nz[x]);
                           for (std::size_t x = 0; x < W; ++x) {
                               const float lit = std::max(nz[x], 0.f);
                               for (int k = 0; k < 3; ++k) {
                                   const float colour = units[c[4 * x + at(k)]];
                                   out[4 * x + at(k)] = unorm8(light.ambient[k] * colour +
                                                               light.diffuse[k] * colour * lit +
                                                               light.specular[k] * specular[x]);
                               }
                               out[4 * x + 3] = light.heightToAlpha ? n[4 * x + 3] : c[4 * x + 3];
                           }
                       }
                   });
}

} // namespace cvn::cpu
