// The ruler beside the scatter plot's GL picture: tick labels and the axis name.
#ifndef CORVENA_SCATTERAXISRULER_H
#define CORVENA_SCATTERAXISRULER_H

#include <QWidget>

namespace cvn {

class ScatterPlot2DView;

namespace scatter {

/// Tick labels and the axis name beside the GL picture, placed through the "Main" camera.
class AxisRuler : public QWidget {
public:
    AxisRuler(const ScatterPlot2DView *view, Qt::Orientation orientation, QWidget *parent);

    /// Fits the width of a vertical ruler to its labels.
    void labelsChanged();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const ScatterPlot2DView *view_;
    Qt::Orientation orientation_;
};

} // namespace scatter
} // namespace cvn

#endif
