#ifndef COLORBAR_H
#define COLORBAR_H

// The field values behind the colour scale: the mapping from values to positions on the
// scale and back, the equalisation table, tick values, and the colour bar painted over the
// view.

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <vector>

class QPainter;
class QSizeF;

namespace cvn {
class ColorScale;
}

namespace splatscale {

enum class Mapping { Logarithmic, Linear, Equalised };

/// Bins of the equalisation table, uniform in log(value + 1) / log(max + 1).
constexpr int equalisationBins = 4096;
/// The table is made of up to this many samples per side of the field.
constexpr int equalisationSampleSide = 512;

/// For each bin, the colour position of its values: the fraction of the sampled non-zero
/// values below the bin plus half of those in it (their mid-rank), so that each stretch of
/// the scale covers about as many pixels as any other. Values that are zero, negative or
/// not finite are no part of the field's picture and are left out. Without any value the
/// table is the identity (bin centres).
std::vector<float> equalisationTable(const float *values, std::size_t count, float max,
                                     int bins = equalisationBins);
/// The bin of value v, as the shader finds it.
int equalisationBin(double v, double max, int bins);

/// How field values map to positions on the colour scale (0 first colour, 1 last), as the
/// colour-mapping shaders do it: log(v + 1) / log(max + 1) or (v - min) / (max - min), then a
/// cube root; or the equalisation table.
struct Scale {
    Mapping mapping = Mapping::Logarithmic;
    float min = 0.f, max = 0.f;
    std::vector<float> table; ///< for Equalised
    /// Sampled extremes of the non-zero values, for the ends of an equalised scale.
    float lowestSampled = 0.f;
    /// Equalised because the chosen mapping would have shown the picture in one colour.
    bool automatic = false;

    bool valid() const;
    double position(double value) const;
    /// The value shown at a position (the smallest with that position or more).
    double value(double position) const;
    /// The values at the two ends of the bar.
    double low() const { return value(0.0); }
    double high() const { return max; }
};

struct Tick {
    double value;
    double position;
};

/// Values worth a label: round numbers for linear, powers of ten (and 2 and 5 times them
/// over few decades) for log, quarters of the pixels for equalised; always both ends.
std::vector<Tick> ticks(const Scale &scale);

/// A field value as a short label: 0, 0.012, 3.4, 27, 153, 1200, 1.2e+05.
QString formatValue(double v);

/// What the bar shows beside the scale.
struct ColorBarText {
    QString unit;      ///< e.g. "edges per pixel, smoothed"
    bool held = false; ///< the extremes persist while zooming
};

/// Paints the bar at the top right of area (logical pixels) and returns the rectangle it
/// covers. Its box takes the view's background: light box and dark text on a light
/// background, the other way round on a dark one.
QRectF paintColorBar(QPainter &painter, const QSizeF &area, const Scale &scale,
                     const cvn::ColorScale &colors, const ColorBarText &text,
                     const QColor &background);

} // namespace splatscale

#endif
