/*
 * Holds three floats in one array and gives the arithmetic that positions and sizes share. Coord
 * and Size are aliases of the same type, so the compiler accepts one where the other is meant, and
 * getW reads the same float as getX. The compound operators change the object in place; the binary
 * ones build on them.
 */
#ifndef CORVENA_VECTOR_H
#define CORVENA_VECTOR_H

#include <cmath>
#include <iosfwd>

namespace cvn {

/// Three single-precision floats: a position (x, y, z) or a size (width, height, depth).
class Vec3f {
public:
    constexpr Vec3f() = default;
    // Needs at least two numbers, so a lone float never converts to a vector and v * 2.f scales.
    constexpr Vec3f(float x, float y, float z = 0.f) : v_{x, y, z} {}

    constexpr float getX() const { return v_[0]; }
    constexpr float getY() const { return v_[1]; }
    constexpr float getZ() const { return v_[2]; }
    void setX(float v) { v_[0] = v; }
    void setY(float v) { v_[1] = v; }
    void setZ(float v) { v_[2] = v; }
    // Size naming of the same components.
    constexpr float getW() const { return v_[0]; }
    constexpr float getH() const { return v_[1]; }
    constexpr float getD() const { return v_[2]; }
    void setW(float v) { v_[0] = v; }
    void setH(float v) { v_[1] = v; }
    void setD(float v) { v_[2] = v; }

    // The index is not checked: i must be 0, 1 or 2.
    constexpr float operator[](unsigned i) const { return v_[i]; }
    float &operator[](unsigned i) { return v_[i]; }
    const float *data() const { return v_; }

    Vec3f &operator+=(const Vec3f &o) {
        for (int i = 0; i < 3; ++i)
            v_[i] += o.v_[i];
        return *this;
    }
    Vec3f &operator-=(const Vec3f &o) {
        for (int i = 0; i < 3; ++i)
            v_[i] -= o.v_[i];
        return *this;
    }
    Vec3f &operator*=(float s) {
        for (float &c : v_)
            c *= s;
        return *this;
    }
    // Dividing by zero does not throw; it leaves infinities or NaN, which isFinite() detects.
    Vec3f &operator/=(float s) {
        for (float &c : v_)
            c /= s;
        return *this;
    }
    // The left operand is taken by value, so += alters a copy and the caller's vector stays
    // unchanged.
    friend Vec3f operator+(Vec3f a, const Vec3f &b) { return a += b; }
    friend Vec3f operator-(Vec3f a, const Vec3f &b) { return a -= b; }
    friend Vec3f operator*(Vec3f a, float s) { return a *= s; }
    friend Vec3f operator*(float s, Vec3f a) { return a *= s; }
    friend Vec3f operator/(Vec3f a, float s) { return a /= s; }
    /// Component-wise product.
    friend Vec3f operator*(const Vec3f &a, const Vec3f &b) {
        // (2, 3, 1) * (4, 5, 6) gives (8, 15, 6); dot() gives the sum, 29.
        return Vec3f(a[0] * b[0], a[1] * b[1], a[2] * b[2]);
    }
    friend bool operator==(const Vec3f &a, const Vec3f &b) {
        // Exact comparison without tolerance; a vector holding NaN is unequal even to itself.
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
    friend bool operator!=(const Vec3f &a, const Vec3f &b) { return !(a == b); }

    float dot(const Vec3f &o) const { return v_[0] * o[0] + v_[1] * o[1] + v_[2] * o[2]; }
    // (3, 4, 0) gives sqrt(25) = 5. Very large finite components can overflow to infinity when
    // squared.
    float norm() const { return std::sqrt(dot(*this)); }
    bool isFinite() const {
        return std::isfinite(v_[0]) && std::isfinite(v_[1]) && std::isfinite(v_[2]);
    }

private:
    // These initialisers make a default-constructed vector (0, 0, 0).
    float v_[3] = {0.f, 0.f, 0.f};
};

using Coord = Vec3f;
using Size = Vec3f;

std::ostream &operator<<(std::ostream &os, const Vec3f &v);

} // namespace cvn

#endif
