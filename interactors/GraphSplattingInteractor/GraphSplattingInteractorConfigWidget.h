#ifndef GRAPHSPLATTINGINTERACTORCONFIGWIDGET_H
#define GRAPHSPLATTINGINTERACTORCONFIGWIDGET_H

#include "ui_GraphSplattingInteractorConfigWidget.h"

#include <corvena/Color.h>
#include <corvena/ColorScale.h>

#include <QWidget>

#include <string>

class QPushButton;

/// The splatting interactor's settings panel. It keeps no copy of the settings: every
/// getter reads its control when called, so the renderer always sees what is shown.
class GraphSplattingInteractorConfigWidget : public QWidget,
                                             public Ui::GraphSplattingInteractorConfigWidgetData {
    Q_OBJECT

public:
    explicit GraphSplattingInteractorConfigWidget(QWidget *parent = nullptr);
    ~GraphSplattingInteractorConfigWidget() override;

    /// 0 logarithmic, 1 linear.
    int getMappingType() const;
    bool splattingEnabled() const;
    int getSplattingRadius() const;
    float getSplattingSigma() const;
    bool edgeSplatting() const;
    bool adjustSplattingToZoom() const;
    bool bumpmapSplatting() const;
    cvn::Color getAmbientColor() const;
    cvn::Color getDiffuseColor() const;
    bool useSpecular() const;
    cvn::Color getSpecularColor() const;
    float getSpecularExponent() const;
    std::string getNormalMapFilterName() const;
    bool keepOriginalGraphImageInBackground() const;
    float getBumpmappingScaleFactor() const;
    bool edgeSplattingRestriction() const;
    bool useGraphColorsForDiffuseMap() const;
    bool useMeanGraphColorsForDiffuseMap() const;
    bool gradientColorScale();
    const cvn::ColorScale &currentColorScale() const;

    /// A swatch keeps its colour only in its style sheet.
    void setButtonBackgroundColor(QPushButton *button, const cvn::Color &color);
    cvn::Color getButtonColor(QPushButton *button) const;

signals:
    void configModified();

private slots:
    void configureColorScale();
    void emitconfigModifiedSignal();
    void pressAmbientColorButton();
    void pressDiffuseColorButton();
    void pressSpecularColorButton();

private:
    void changeButtonBackgroundColor(QPushButton *button);

    cvn::ColorScale colorScale;
};

#endif
