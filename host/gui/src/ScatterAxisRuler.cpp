// The scatter plot's axis ruler: tick labels and axis name drawn through the "Main" camera.
#include "ScatterAxisRuler.h"

#include "ScatterTicks.h"

#include <corvena/Camera.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/ScatterPlot2DView.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cvn::scatter {

AxisRuler::AxisRuler(const ScatterPlot2DView *view, Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), view_(view), orientation_(orientation) {
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("xAxisRuler")
                                                : QStringLiteral("yAxisRuler"));
    const QFontMetrics fm(font());
    // Only the thickness is fixed; the grid sets the length. A horizontal ruler has room for a
    // line of labels above the axis name. A vertical one holds the turned name, one text line
    // wide, beside labels up to the width of the sample text, until labelsChanged() measures the
    // real ones.
    if (orientation == Qt::Horizontal)
        setFixedHeight(2 * fm.height() + 10);
    else
        setFixedWidth(fm.height() + 14 + fm.horizontalAdvance(QStringLiteral("-0.00000")));
}

void AxisRuler::labelsChanged() {
    if (orientation_ == Qt::Vertical) {
        const QFontMetrics fm(font());
        // Without ticks, room for one digit remains.
        int widest = fm.horizontalAdvance(QStringLiteral("0"));
        for (double t : view_->axis(1).ticks)
            widest = std::max(widest, fm.horizontalAdvance(tickLabel(t)));
        setFixedWidth(fm.height() + 14 + widest);
    }
    update();
}

void AxisRuler::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    GlMainWidget *gl = view_->getGlMainWidget();
    GlLayer *main = gl ? gl->getScene()->getLayer("Main") : nullptr;
    Camera *camera = main ? main->getCamera() : nullptr;
    // With nothing to measure against, just the cleared background is shown.
    if (!camera || !view_->drawnGraph() || gl->height() <= 0)
        return;
    const qreal ratio = gl->devicePixelRatioF();
    // Both widgets are mapped to their common window, so the difference of the origins shifts a
    // position in the GL picture into this ruler's own coordinates.
    const QPoint glOrigin = gl->mapTo(window(), QPoint(0, 0));
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    const QFontMetrics fm(font());
    p.setPen(palette().color(QPalette::WindowText));
    const bool horizontal = orientation_ == Qt::Horizontal;
    const ScatterPlot2DView::Axis &axis = view_->axis(horizontal ? 0 : 1);
    const ScatterPlot2DView::Axis &other = view_->axis(horizontal ? 1 : 0);
    // The lowest int lets the first label through, and adding the gap of 4 to it cannot overflow.
    int lastEnd = std::numeric_limits<int>::min();
    for (double t : axis.ticks) {
        // The value on the other axis is a mere filler, since just the screen coordinate along
        // this ruler is read below.
        const Coord world =
            horizontal ? view_->toWorld(t, other.min) : view_->toWorld(other.min, t);
        const Coord screen = camera->worldTo2DScreen(world);
        const QString label = tickLabel(t);
        if (horizontal) {
            const int x = int(std::lround(screen.getX() / ratio)) + glOrigin.x() - origin.x();
            // After a pan or zoom, ticks may lie outside the ruler; they are skipped without
            // ending the loop, as later ones may be visible.
            if (x < 0 || x > width())
                continue;
            p.drawLine(x, 0, x, 4);
            const int w = fm.horizontalAdvance(label);
            // A label 40 wide at x = 100 ends at 120, so the next one of that width needs x of at
            // least 145. The tick line above is drawn either way, and lastEnd moves only for
            // labels really drawn.
            if (x - w / 2 > lastEnd + 4) { // labels that would overlap are left out
                p.drawText(x - w / 2, 6 + fm.ascent(), label);
                lastEnd = x + w / 2;
            }
        } else {
            // Screen y counts device pixels upwards: with a picture 300 high at ratio 2, a screen
            // y of 100 lands at 300 - 50 = 250 from the top.
            const int y =
                int(std::lround(gl->height() - screen.getY() / ratio)) + glOrigin.y() - origin.y();
            if (y < 0 || y > height())
                continue;
            p.drawLine(width() - 4, y, width(), y);
            const int w = fm.horizontalAdvance(label);
            // Labels are right-aligned, ending 2 pixels before the tick, and dropped by half the
            // ascent to centre them on it.
            p.drawText(width() - 6 - w, y + fm.ascent() / 2, label);
        }
    }
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    if (horizontal) {
        p.drawText(QRect(0, height() - fm.height() - 2, width(), fm.height()), Qt::AlignCenter,
                   axis.name);
    } else {
        p.save();
        // After the turn, text runs upwards and its line height extends to the right, so a
        // rectangle from -height/2, as long as the ruler is high, centres the name along the left
        // edge.
        p.translate(2, height() / 2.0);
        p.rotate(-90);
        p.drawText(QRect(-height() / 2, 0, height(), fm.height()), Qt::AlignCenter, axis.name);
        p.restore();
    }
}

} // namespace cvn::scatter
