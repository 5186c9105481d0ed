#ifndef CORVENA_IO_TEXTFIELDS_H
#define CORVENA_IO_TEXTFIELDS_H

// Numbers and colours from the text fields of graph files, the same in every locale, and
// the numbers and names in messages about them.

#include <corvena/Color.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cvn::io {

/// Parses "#RGB", "#RRGGBB" or "#RRGGBBAA" (the '#' optional).
std::optional<Color> parseHexColor(const std::string &s);
/// A locale-independent full-string number; nullopt when s is not one.
std::optional<double> parseNumber(const char *begin, const char *end);
inline std::optional<double> parseNumber(const std::string &s) {
    return parseNumber(s.data(), s.data() + s.size());
}
/// n with a comma every three digits: 1,234,567.
std::string withThousands(unsigned long long n);
/// s for a message, cut after `most` characters with "...": a 70 MB name is no message.
std::string shortened(std::string_view s, size_t most = 40);
/// shortened(s) in single quotes.
std::string quoted(std::string_view s, size_t most = 40);

inline std::uint8_t clampChannel(double v) {
    if (!(v >= 0))
        return 0;
    return v >= 255 ? 255 : static_cast<std::uint8_t>(std::lround(v));
}

} // namespace cvn::io

#endif
