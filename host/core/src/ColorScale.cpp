/*
 * Maps positions from 0 to 1 to colours through stops_, a map sorted by position. setColorScale()
 * rebuilds all stops from a list, setColorAtPos() adds or replaces one, and getColorAtPos() finds
 * the stops on both sides of a position. It then blends them if gradient_ is set, or takes the
 * lower one.
 */
#include <corvena/ColorScale.h>

#include <algorithm>
#include <cmath>

namespace cvn {

namespace {
float clampPos(float pos) {
    if (!(pos >= 0.f)) // also catches NaN
        return 0.f;
    return pos > 1.f ? 1.f : pos;
}
} // namespace

ColorScale::ColorScale(bool gradient) : gradient_(gradient) {}

ColorScale::ColorScale(const std::vector<Color> &colors, bool gradient) : gradient_(gradient) {
    setColorScale(colors, gradient);
}

void ColorScale::setColorScale(const std::vector<Color> &colors, bool gradient) {
    gradient_ = gradient;
    stops_.clear();
    const size_t n = colors.size();
    for (size_t i = 0; i < n; ++i) {
        double pos;
        // A gradient's last colour lands on 1, so three colours sit at 0, 0.5 and 1. Otherwise
        // each starts an equal band: four sit at 0, 0.25, 0.5 and 0.75.
        if (gradient)
            pos = n == 1 ? 0.0 : double(i) / double(n - 1);
        else
            pos = double(i) / double(n);
        stops_[static_cast<float>(pos)] = colors[i];
    }
}

void ColorScale::setColorAtPos(float pos, const Color &color) { stops_[clampPos(pos)] = color; }

std::vector<Color> ColorScale::colors() const {
    std::vector<Color> out;
    out.reserve(stops_.size());
    for (const auto &stop : stops_)
        out.push_back(stop.second);
    return out;
}

Color ColorScale::getColorAtPos(float pos) const {
    if (stops_.empty())
        return Color(0, 0, 0, 255);
    pos = clampPos(pos);
    auto above = stops_.upper_bound(pos); // first stop strictly above pos
    if (above == stops_.begin())
        return above->second; // pos lies before the first stop
    auto below = std::prev(above);
    if (!gradient_ || above == stops_.end() || below->first == pos)
        return below->second;
    // above->first is greater than below->first, so this cannot divide by zero. Stops at 0 and 0.5
    // with pos 0.125 give t = 0.25.
    const double t = (double(pos) - below->first) / (double(above->first) - below->first);
    Color c;
    for (unsigned i = 0; i < 4; ++i) {
        const double v = below->second[i] + (double(above->second[i]) - below->second[i]) * t;
        c[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
    return c;
}

} // namespace cvn
