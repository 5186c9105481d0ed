/*
 * Paints a colour scale as a strip with a tick for each stop. The setters only store their value
 * and ask for a repaint; paintEvent reads both and paints in layers: checkerboard, colours, frame,
 * ticks.
 */
#include "ColorScalePreview.h"

#include <QPainter>
#include <QPolygon>

namespace cvn {

namespace {
constexpr int tickHeight = 8;
constexpr int margin = 6;  // room for the end ticks
constexpr int checker = 6; // checkerboard square, pixels
} // namespace

ColorScalePreview::ColorScalePreview(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ColorScalePreview::setColorScale(const ColorScale &scale) {
    scale_ = scale;
    update();
}

void ColorScalePreview::setSelectedStop(int index) {
    selected_ = index;
    update();
}

void ColorScalePreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Leaves room for the frame and the ticks: in a widget 44 pixels high the strip takes rows 1
    // to 33 and the ticks rows 35 to 43.
    const QRect strip(margin, 1, width() - 2 * margin, height() - tickHeight - 3);
    if (strip.width() <= 0 || strip.height() <= 0)
        return;

    for (int y = strip.top(); y <= strip.bottom(); y += checker)
        for (int x = strip.left(); x <= strip.right(); x += checker) {
            const bool dark = ((x - strip.left()) / checker + (y - strip.top()) / checker) % 2;
            p.fillRect(QRect(x, y, checker, checker).intersected(strip),
                       dark ? QColor(170, 170, 170) : QColor(235, 235, 235));
        }
    // One column per pixel: shows band edges and gradients as the scale reads them.
    const int w = strip.width();
    for (int i = 0; i < w; ++i) {
        // The first column shows position 0 and the last exactly 1; a strip one pixel wide would
        // divide by zero.
        const float pos = w > 1 ? float(i) / float(w - 1) : 0.f;
        const Color c = scale_.getColorAtPos(pos);
        p.fillRect(QRect(strip.left() + i, strip.top(), 1, strip.height()),
                   QColor(c.getR(), c.getG(), c.getB(), c.getA()));
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(strip.adjusted(-1, -1, 0, 0));

    p.setRenderHint(QPainter::Antialiasing);
    // Counts the stops in map order, the order selected_ refers to.
    int index = 0;
    for (const auto &stop : scale_.getColorMap()) {
        // Uses the same scale as the columns, rounded: in a strip 308 pixels wide, a stop at 0.5
        // lands on column 154.
        const int x = strip.left() + int(stop.first * float(w - 1) + 0.5f);
        const int half = index == selected_ ? 5 : 3;
        const int top = strip.bottom() + 2;
        QPolygon tick;
        tick << QPoint(x, top) << QPoint(x - half, top + tickHeight)
             << QPoint(x + half, top + tickHeight);
        p.setPen(palette().color(QPalette::WindowText));
        p.setBrush(index == selected_ ? palette().color(QPalette::Highlight)
                                      : palette().color(QPalette::Window));
        p.drawPolygon(tick);
        ++index;
    }
}

} // namespace cvn
