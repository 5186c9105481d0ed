#ifndef COLORSCALEWIDGET_H
#define COLORSCALEWIDGET_H

#include <corvena/Color.h>
#include <corvena/ColorScale.h>

#include <QWidget>

#include <vector>

/// Paints a colour scale along the widget's longer side, first colour at the left (or
/// top): a gradient for a gradient scale, equal solid bands otherwise. Paint only.
class ColorScaleWidget : public QWidget {
public:
    explicit ColorScaleWidget(QWidget *parent);

    /// The scale stays owned by the caller and must outlive the widget's paints.
    void setColorScale(cvn::ColorScale *scale);
    /// The colours of the scale's stops in ascending position; empty without a scale.
    std::vector<cvn::Color> getColorScale() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    cvn::ColorScale *colorScale = nullptr;
};

#endif
