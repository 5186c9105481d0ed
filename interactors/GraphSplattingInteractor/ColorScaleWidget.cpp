/*
 * Paints the colours of a borrowed colour scale as a strip. Each paint reads the stops afresh
 * through getColorScale, so a change to the scale shows at the next paint; setColorScale only
 * stores the pointer and requests no repaint itself. Colours are spaced evenly by index, and the
 * positions of the stops do not enter.
 */
#include "ColorScaleWidget.h"

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

QColor toQColor(const cvn::Color &c) {
    return QColor(c.getR(), c.getG(), c.getB(), c.getA());
}

} // namespace

ColorScaleWidget::ColorScaleWidget(QWidget *parent) : QWidget(parent) {}

// Null is allowed: the colour list is then empty and nothing is painted.
void ColorScaleWidget::setColorScale(cvn::ColorScale *scale) {
    colorScale = scale;
}

std::vector<cvn::Color> ColorScaleWidget::getColorScale() const {
    std::vector<cvn::Color> colors;
    if (colorScale == nullptr)
        return colors;
    const auto &stops = colorScale->getColorMap();
    colors.reserve(stops.size());
    for (const auto &stop : stops)
        colors.push_back(stop.second);
    return colors;
}

void ColorScaleWidget::paintEvent(QPaintEvent *) {
    if (colorScale == nullptr)
        return;
    QPainter painter(this);
    const std::vector<cvn::Color> colors = getColorScale();
    const int n = static_cast<int>(colors.size());
    const int w = width();
    const int h = height();
    // A square strip counts as tall.
    const bool wide = h < w;

    if (colorScale->isGradient()) {
        if (n == 0)
            return;
        // A single stop has no position i / (n - 1); show its colour everywhere.
        if (n == 1) {
            painter.fillRect(0, 0, w, h, QBrush(toQColor(colors[0])));
            return;
        }
        QLinearGradient gradient =
            wide ? QLinearGradient(QPointF(0.0, h / 2), QPointF(w - 1, h / 2))
                 : QLinearGradient(QPointF(w / 2, 0.0), QPointF(w / 2, h - 1));
        for (int i = 0; i < n; ++i) {
            // Five colours land at 0, 0.25, 0.5, 0.75 and 1; n is at least 2 here, so the divisor
            // is not 0.
            const double pos = std::clamp(static_cast<double>(i) / (n - 1), 0.0, 1.0);
            gradient.setColorAt(static_cast<float>(pos), toQColor(colors[i]));
        }
        painter.fillRect(0, 0, w, h, QBrush(gradient));
        return;
    }

    if (n == 0)
        return;
    const int length = wide ? w : h;
    // Three colours over 100 pixels give a step of 33: bands 0 to 32, 33 to 65 and 66 to 99.
    const int step = length / n;
    // With more colours than pixels a band would have no width, so nothing is painted.
    if (step == 0)
        return;
    for (int i = 0; i < n; ++i) {
        const int first = i * step;
        // The last band also takes the pixels the division leaves over.
        const int last = (i == n - 1) ? length - 1 : (i + 1) * step - 1;
        const QBrush brush(toQColor(colors[i]));
        if (wide)
            painter.fillRect(first, 0, last - first + 1, h, brush);
        else
            painter.fillRect(0, first, w, last - first + 1, brush);
    }
}
