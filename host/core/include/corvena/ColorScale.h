#ifndef CORVENA_COLORSCALE_H
#define CORVENA_COLORSCALE_H

#include <corvena/Color.h>

#include <map>
#include <vector>

namespace cvn {

/// A map from positions in [0, 1] to colours.
///
/// A gradient interpolates each channel linearly between the two stops around a
/// position. A non-gradient scale is a row of solid bands: a position takes the
/// colour of the last stop at or below it.
///
/// setColorScale places n colours evenly: a gradient at i / (n - 1) (one colour
/// at 0), a band scale at i / n, so that n colours make n equal bands.
/// Positions outside [0, 1] are clamped, NaN reads as 0. A scale without stops
/// gives opaque black everywhere.
class ColorScale {
public:
    explicit ColorScale(bool gradient = true);
    ColorScale(const std::vector<Color> &colors, bool gradient);

    void setColorScale(const std::vector<Color> &colors, bool gradient = true);
    /// Adds or replaces one stop; pos is clamped to [0, 1].
    void setColorAtPos(float pos, const Color &color);
    Color getColorAtPos(float pos) const;

    bool isGradient() const { return gradient_; }
    /// The stops, position to colour, in ascending position.
    const std::map<float, Color> &getColorMap() const { return stops_; }
    /// The colours of the stops in ascending position.
    std::vector<Color> colors() const;
    unsigned stopCount() const { return static_cast<unsigned>(stops_.size()); }

    friend bool operator==(const ColorScale &a, const ColorScale &b) {
        return a.gradient_ == b.gradient_ && a.stops_ == b.stops_;
    }
    friend bool operator!=(const ColorScale &a, const ColorScale &b) { return !(a == b); }

private:
    std::map<float, Color> stops_;
    bool gradient_;
};

} // namespace cvn

#endif
