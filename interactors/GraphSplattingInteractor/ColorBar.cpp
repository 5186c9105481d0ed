/*
 * Converts field values to positions from 0 to 1 on a colour scale and back, chooses the labels,
 * and paints the scale as a legend box. paintColorBar takes its marks from ticks, which picks
 * candidate values by mapping and lets spaced place them with Scale::position and drop the crowded
 * ones. An equalised Scale needs a table built beforehand by equalisationTable with the same max,
 * because lookups in both directions repeat its logarithmic binning. An invalid Scale yields no
 * ticks and paints nothing.
 */
#include "ColorBar.h"

#include <corvena/ColorScale.h>
#include <corvena/RoundTicks.h>
#include <corvena/WorkerPool.h>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace splatscale {

namespace {

// Needs max above 0, which the callers here check first, as log1p(0) would make the divisor 0.
// With max 99, a value of 9 gives log 10 / log 100 = 0.5.
double logNormalised(double v, double max) {
    return std::clamp(std::log1p(std::max(v, 0.0)) / std::log1p(max), 0.0, 1.0);
}

// Both ends, then the others from the top down while they keep clear of those kept.
std::vector<Tick> spaced(const Scale &scale, const std::vector<double> &values) {
    // A fraction of the bar's height: 14.4 pixels on the tallest bar of 180. The ends are kept
    // before the rest is tested, so they cannot be crowded out.
    constexpr double gap = 0.08;
    std::vector<Tick> kept{{scale.low(), 0.0}, {scale.high(), 1.0}};
    std::vector<Tick> inner;
    for (double v : values) {
        const double p = scale.position(v);
        // Candidates at exactly 0 or 1 would repeat an end, and values outside the scale are
        // clamped to those positions, so both drop out here.
        if (std::isfinite(p) && p > 0.0 && p < 1.0)
            inner.push_back({v, p});
    }
    std::sort(inner.begin(), inner.end(),
              [](const Tick &a, const Tick &b) { return a.position > b.position; });
    for (const Tick &t : inner) {
        const bool clear = std::all_of(kept.begin(), kept.end(), [&](const Tick &k) {
            return std::abs(k.position - t.position) >= gap;
        });
        if (clear)
            kept.push_back(t);
    }
    std::sort(kept.begin(), kept.end(),
              [](const Tick &a, const Tick &b) { return a.position < b.position; });
    return kept;
}

} // namespace

int equalisationBin(double v, double max, int bins) {
    const double t = logNormalised(v, max);
    // The upper clamp matters for v = max: t is 1, and with 4096 bins the product 4096 lies one
    // past the last bin, 4095.
    return std::clamp(static_cast<int>(std::floor(t * bins)), 0, bins - 1);
}

std::vector<float> equalisationTable(const float *values, std::size_t count, float max, int bins) {
    std::vector<double> histogram(static_cast<std::size_t>(bins), 0.0);
    double total = 0.0;
    if (max > 0.f) {
        // A logarithm a value: counted in blocks on all cores, whose counts add exactly.
        constexpr std::size_t perBlock = 16384;
        // Rounded up so that a partial block counts: 20000 values make 2 blocks. Each task writes
        // only its own counts[b], so no locking is needed, and the sums are taken after the run.
        const std::size_t blocks = (count + perBlock - 1) / perBlock;
        std::vector<std::vector<std::uint32_t>> counts(blocks);
        cvn::WorkerPool::shared().run(blocks, [&](std::size_t b) {
            std::vector<std::uint32_t> &c = counts[b];
            c.assign(static_cast<std::size_t>(bins), 0);
            for (std::size_t i = b * perBlock; i < std::min(count, (b + 1) * perBlock); ++i) {
                const float v = values[i];
                // Also keeps NaN away from the conversion to an integer bin, which is undefined
                // for it.
                if (v > 0.f && std::isfinite(v))
                    ++c[std::size_t(equalisationBin(v, max, bins))];
            }
        });
        for (const std::vector<std::uint32_t> &c : counts)
            for (std::size_t k = 0; k < c.size(); ++k) {
                histogram[k] += double(c[k]);
                total += double(c[k]);
            }
    }
    std::vector<float> table(static_cast<std::size_t>(bins));
    double below = 0.0;
    for (int b = 0; b < bins; ++b) {
        const double here = histogram[std::size_t(b)];
        // Counts of 2, 6 and 2 give 0.1, 0.5 and 0.9. The entries never decrease, which the binary
        // search in Scale::value relies on.
        table[std::size_t(b)] =
            total > 0.0 ? float((below + 0.5 * here) / total) : float((b + 0.5) / bins);
        below += here;
    }
    return table;
}

// Equal extremes are allowed, so a field with a single value still has a scale; position and value
// treat that case apart.
bool Scale::valid() const {
    return std::isfinite(min) && std::isfinite(max) && max >= min &&
           (mapping != Mapping::Equalised || !table.empty());
}

double Scale::position(double v) const {
    switch (mapping) {
    case Mapping::Equalised: {
        // Written as negated comparisons so that NaN takes this exit too.
        if (!(v > 0.0) || !(max > 0.f))
            return 0.0;
        const int bins = int(table.size());
        return table[std::size_t(equalisationBin(v, max, bins))];
    }
    case Mapping::Linear: {
        // With min 0 and max 80, a value of 10 gives 0.125, whose cube root is 0.5. When both
        // extremes agree there is no range to divide by, and everything sits at the top.
        const double x = max > min ? (v - min) / (double(max) - min) : 1.0;
        return std::cbrt(std::clamp(x, 0.0, 1.0));
    }
    case Mapping::Logarithmic:
        break;
    }
    if (!(max > 0.f))
        return v > 0.0 ? 1.0 : 0.0;
    return std::cbrt(logNormalised(v, max));
}

double Scale::value(double p) const {
    p = std::clamp(p, 0.0, 1.0);
    switch (mapping) {
    case Mapping::Equalised: {
        // Zero is left out of the table, so the low end shows the smallest sampled value instead.
        if (p <= 0.0)
            return lowestSampled;
        if (p >= 1.0 || !(max > 0.f))
            return max;
        // Finds the first bin at or above p and returns the value at its centre. With the table
        // 0.1, 0.5, 0.9 and max 99, p = 0.25 finds bin 1, t is 0.5, and the value is 9. If no bin
        // reaches p, b is the table's size and t is capped at 1, which gives max.
        const auto at = std::lower_bound(table.begin(), table.end(), float(p));
        const double b = double(at - table.begin());
        const double t = std::min(1.0, (b + 0.5) / double(table.size()));
        return std::clamp(std::expm1(t * std::log1p(double(max))), double(lowestSampled),
                          double(max));
    }
    case Mapping::Linear:
        // Cubing undoes the cube root in position: with min 0 and max 80, p = 0.5 gives 10.
        return max > min ? min + p * p * p * (double(max) - min) : max;
    case Mapping::Logarithmic:
        break;
    }
    if (!(max > 0.f))
        return p > 0.0 ? max : 0.0;
    return std::expm1(p * p * p * std::log1p(double(max)));
}

std::vector<Tick> ticks(const Scale &scale) {
    if (!scale.valid())
        return {};
    std::vector<double> values;
    switch (scale.mapping) {
    case Mapping::Linear:
        // At most four steps: the bar is short, and its ends are labelled too.
        values = cvn::roundTicks(scale.min, scale.max, 4, cvn::StepRounding::AtLeast);
        break;
    case Mapping::Logarithmic: {
        if (scale.max > 0.f) {
            // For max 5, top is 0 and decades is 3, so 2 and 5 times each power are added; for max
            // 50 there are 4 decades and only the powers remain. Below 0.01 the loop does not run
            // and just the ends are labelled. Multiples above max are dropped by spaced.
            const int top = int(std::floor(std::log10(double(scale.max))));
            const int decades = top + 3; // from 0.01
            for (int k = -2; k <= top; ++k) {
                const double d = std::pow(10.0, k);
                values.push_back(d);
                if (decades <= 3) {
                    values.push_back(2 * d);
                    values.push_back(5 * d);
                }
            }
        }
        break;
    }
    case Mapping::Equalised:
        // spaced computes the position afresh from each value, so a mark stands at the colour its
        // value really has, which may lie slightly off the exact quarter.
        for (double p : {0.25, 0.5, 0.75})
            values.push_back(scale.value(p));
        break;
    }
    return spaced(scale, values);
}

QString formatValue(double v) {
    // Handled first, as the test for small magnitudes below would print zero with an exponent.
    if (v == 0.0)
        return QStringLiteral("0");
    const double a = std::abs(v);
    if (a >= 1e5 || a < 1e-3)
        return QString::number(v, 'e', 1);
    // With two significant digits 153 would become 1.5e+02, so from 100 up whole numbers are
    // printed.
    if (a >= 100)
        return QString::number(v, 'f', 0);
    // Two digits: the field is a smoothed estimate, and an export at another size finds
    // extremes a percent or so apart.
    return QString::number(v, 'g', 2);
}

QRectF paintColorBar(QPainter &painter, const QSizeF &area, const Scale &scale,
                     const cvn::ColorScale &colors, const ColorBarText &text,
                     const QColor &background) {
    if (!scale.valid())
        return {};
    constexpr double margin = 10, padding = 8, barWidth = 14, tickLength = 4, gap = 4;
    const bool light = background.lightnessF() >= 0.5;
    const QColor ink = light ? QColor(0, 0, 0) : QColor(255, 255, 255);
    // Opaque: the values must read whatever lies under the box.
    const QColor fill = light ? QColor(255, 255, 255) : QColor(16, 16, 16);

    painter.save();
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferNoHinting);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    const QString mappingName = scale.mapping == Mapping::Logarithmic ? QObject::tr("log scale")
                                : scale.mapping == Mapping::Linear    ? QObject::tr("linear scale")
                                : scale.automatic ? QObject::tr("equalised (one colour otherwise)")
                                                  : QObject::tr("equalised");
    const QString heldText = QObject::tr("scale held while zooming");
    const std::vector<Tick> marks = ticks(scale);
    double labelWidth = 0;
    for (const Tick &t : marks)
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(formatValue(t.value)));
    const double line = fm.height();
    const double titleHeight = 2 * line + gap;
    const double heldHeight = text.held ? line + gap : 0;
    // The extra line leaves room for the half labels that stick out above and below the bar. With
    // an area height of 200, a line of 13 and no held text this is 200 - 20 - 16 - 30 - 13 = 121.
    const double barHeight = std::clamp(
        area.height() - 2 * margin - 2 * padding - titleHeight - heldHeight - line, 0.0, 180.0);
    double width = barWidth + tickLength + gap + labelWidth;
    width = std::max({width, fm.horizontalAdvance(text.unit), fm.horizontalAdvance(mappingName),
                      text.held ? fm.horizontalAdvance(heldText) : 0.0});
    const QRectF box(area.width() - margin - width - 2 * padding, margin, width + 2 * padding,
                     titleHeight + barHeight + line + heldHeight + 2 * padding);
    // Too little room for a readable bar: nothing is drawn, and the empty rectangle tells the
    // caller that nothing is covered. The painter was saved before measuring, so it must be
    // restored here as well.
    if (barHeight < 40 || box.left() < 0) {
        painter.restore();
        return {};
    }

    painter.setPen(QPen(QColor(ink.red(), ink.green(), ink.blue(), 90), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 4, 4);

    painter.setPen(ink);
    // Text as outlines filled by area: the same shapes at every look scale, so a larger
    // export shows the bar as the view does, only sharper (hinted glyphs would move).
    const auto write = [&](double left, double middle, const QString &s) {
        QPainterPath path;
        // addText takes the baseline, so it is shifted to centre the line on middle: an ascent of
        // 10 and a descent of 3 put it 3.5 lower.
        path.addText(QPointF(left, middle + (fm.ascent() - fm.descent()) / 2), painter.font(), s);
        painter.fillPath(path, painter.pen().color());
    };
    double y = std::round(box.top() + padding);
    const double x = std::round(box.left() + padding);
    write(x, y + line / 2, text.unit);
    y += line;
    write(x, y + line / 2, mappingName);
    y += std::round(line + gap + line / 2); // half a label above the bar's top
    const QRectF bar(x, y, barWidth, std::round(barHeight));
    // Runs from bottom to top, so that position 0 is at the foot of the bar, matching the ticks.
    QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
    constexpr int stops = 64;
    for (int i = 0; i < stops; ++i) {
        // Dividing by stops - 1 makes the last stop exactly 1, so both end colours are included.
        const float p = float(i) / float(stops - 1);
        const cvn::Color c = colors.getColorAtPos(p);
        gradient.setColorAt(p, QColor(c.getR(), c.getG(), c.getB(), 255));
    }
    painter.fillRect(bar, gradient);
    painter.setPen(QPen(QColor(ink.red(), ink.green(), ink.blue(), 160), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar);
    painter.setPen(ink);
    for (const Tick &t : marks) {
        // Painter coordinates grow downwards: with the bottom at 200 and a height of 120, position
        // 0.25 lies at 170.
        const double ty = bar.bottom() - t.position * bar.height();
        painter.drawLine(QPointF(bar.right(), ty), QPointF(bar.right() + tickLength, ty));
        write(bar.right() + tickLength + gap, ty, formatValue(t.value));
    }
    if (text.held) {
        QFont italic = font;
        italic.setItalic(true);
        painter.setFont(italic);
        // The lowest label reaches half a line below the bar, so this offset leaves exactly gap
        // between it and the held text.
        write(x, bar.bottom() + line + gap, heldText);
    }
    painter.restore();
    // Grown by one on each side because the outline's pen is centred on the box's edge and paints
    // beyond it.
    return box.adjusted(-1, -1, 1, 1);
}

} // namespace splatscale
