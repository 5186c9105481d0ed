// Numbers and colours from the text fields of graph files.

#include "TextFields.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace cvn::io {

// The range needs no terminating zero. White space around the number is dropped, and so is a
// leading '+', because std::from_chars accepts a minus sign only.
std::optional<double> parseNumber(const char *begin, const char *end) {
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(begin, end, v);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves v untouched on overflow; keep the sign of the huge value.
        return (*begin == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    // A number with something after it, such as "12px", is refused, not cut.
    if (ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

// The digits left after trimming and dropping the '#' choose the form by their count: five of
// them, as in "12345", give nullopt.
std::optional<Color> parseHexColor(const std::string &in) {
    std::string s = in;
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start])))
        ++start;
    if (start < s.size() && s[start] == '#')
        ++start;
    s = s.substr(start);
    if (s.size() != 3 && s.size() != 6 && s.size() != 8)
        return std::nullopt;
    std::array<unsigned, 8> d{};
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
        if (c >= '0' && c <= '9')
            d[i] = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            d[i] = unsigned(c - 'a' + 10);
        else
            return std::nullopt;
    }
    auto byte = [&](size_t i) { return static_cast<std::uint8_t>(d[i] * 16 + d[i + 1]); };
    // A single digit stands for itself written twice, which is a multiplication by 0x11 = 17: 'f'
    // gives 255 and '8' gives 136, or 0x88.
    if (s.size() == 3)
        return Color(std::uint8_t(d[0] * 17), std::uint8_t(d[1] * 17), std::uint8_t(d[2] * 17));
    return Color(byte(0), byte(2), byte(4), s.size() == 8 ? byte(6) : 255);
}

std::string withThousands(unsigned long long n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in 1234567 before indices 1
        // and 4, with 6 and 3 left. The test of i keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string shortened(std::string_view s, size_t most) {
    // Characters, not bytes: the cut must not split a UTF-8 sequence.
    size_t end = 0, count = 0;
    // Each round takes one byte and the continuation bytes (10xxxxxx) behind it, which is one
    // character. The dots come on top of the `most` characters.
    while (end < s.size() && count < most) {
        ++end;
        while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xc0) == 0x80)
            ++end;
        ++count;
    }
    return std::string(s.substr(0, end)) + (end < s.size() ? "..." : "");
}

std::string quoted(std::string_view s, size_t most) {
    return "'" + shortened(s, most) + "'";
}

} // namespace cvn::io
