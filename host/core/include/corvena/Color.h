/*
 * Keeps the four channels of a colour in one byte array, so the named accessors, the index
 * operators and data() all see the same storage, and a write through one shows in the others.
 */
#ifndef CORVENA_COLOR_H
#define CORVENA_COLOR_H

#include <cstdint>
#include <iosfwd>

namespace cvn {

/// An 8-bit RGBA colour; channels are red, green, blue, alpha.
class Color {
public:
    constexpr Color() = default;
    constexpr Color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
        : c_{r, g, b, a} {}

    constexpr std::uint8_t getR() const { return c_[0]; }
    constexpr std::uint8_t getG() const { return c_[1]; }
    constexpr std::uint8_t getB() const { return c_[2]; }
    constexpr std::uint8_t getA() const { return c_[3]; }
    void setR(std::uint8_t v) { c_[0] = v; }
    void setG(std::uint8_t v) { c_[1] = v; }
    void setB(std::uint8_t v) { c_[2] = v; }
    void setA(std::uint8_t v) { c_[3] = v; }

    constexpr std::uint8_t operator[](unsigned i) const { return c_[i]; }
    // Not range-checked: i must be 0 to 3. The reference lasts only as long as the colour itself.
    std::uint8_t &operator[](unsigned i) { return c_[i]; }
    const std::uint8_t *data() const { return c_; }

    friend constexpr bool operator==(const Color &a, const Color &b) {
        return a.c_[0] == b.c_[0] && a.c_[1] == b.c_[1] && a.c_[2] == b.c_[2] && a.c_[3] == b.c_[3];
    }
    friend constexpr bool operator!=(const Color &a, const Color &b) { return !(a == b); }

private:
    // A default-made colour is opaque black, not transparent.
    std::uint8_t c_[4] = {0, 0, 0, 255};
};

std::ostream &operator<<(std::ostream &os, const Color &c);

} // namespace cvn

#endif
