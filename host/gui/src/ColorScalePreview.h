#ifndef CORVENA_COLORSCALEPREVIEW_H
#define CORVENA_COLORSCALEPREVIEW_H

#include <corvena/ColorScale.h>

#include <QWidget>

namespace cvn {

/// The colour-scale dialog's strip: the scale from 0 (left) to 1 (right) over a checkerboard
/// (so alpha shows), with a tick under each stop, the selected one larger.
class ColorScalePreview : public QWidget {
    Q_OBJECT
public:
    explicit ColorScalePreview(QWidget *parent = nullptr);

    void setColorScale(const ColorScale &scale);
    const ColorScale &colorScale() const { return scale_; }
    /// Index of the stop to mark; -1 for none.
    void setSelectedStop(int index);

    QSize sizeHint() const override { return QSize(320, 44); }
    QSize minimumSizeHint() const override { return QSize(120, 36); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorScale scale_;
    int selected_ = -1;
};

} // namespace cvn

#endif
