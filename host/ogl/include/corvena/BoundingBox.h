#ifndef CORVENA_BOUNDINGBOX_H
#define CORVENA_BOUNDINGBOX_H

#include <corvena/Vector.h>

#include <algorithm>
#include <limits>

namespace cvn {

/// An axis-aligned box given by its min ([0]) and max ([1]) corners. A new box is
/// invalid (empty) until a point is added; non-finite points are ignored.
class BoundingBox {
public:
    BoundingBox() : c_{Coord(inf(), inf(), inf()), Coord(-inf(), -inf(), -inf())} {}
    BoundingBox(const Coord &a, const Coord &b) : BoundingBox() {
        expand(a);
        expand(b);
    }

    const Coord &operator[](unsigned i) const { return c_[i]; }
    Coord &operator[](unsigned i) { return c_[i]; }

    bool isValid() const {
        return c_[0][0] <= c_[1][0] && c_[0][1] <= c_[1][1] && c_[0][2] <= c_[1][2];
    }
    void expand(const Coord &p) {
        if (!p.isFinite())
            return;
        for (unsigned i = 0; i < 3; ++i) {
            c_[0][i] = std::min(c_[0][i], p[i]);
            c_[1][i] = std::max(c_[1][i], p[i]);
        }
    }
    void expand(const BoundingBox &b) {
        if (b.isValid()) {
            expand(b[0]);
            expand(b[1]);
        }
    }
    Coord center() const { return (c_[0] + c_[1]) / 2.f; }
    /// Extents; 0 for an invalid box.
    float width() const { return isValid() ? c_[1][0] - c_[0][0] : 0.f; }
    float height() const { return isValid() ? c_[1][1] - c_[0][1] : 0.f; }
    float depth() const { return isValid() ? c_[1][2] - c_[0][2] : 0.f; }

private:
    static constexpr float inf() { return std::numeric_limits<float>::infinity(); }
    Coord c_[2];
};

} // namespace cvn

#endif
