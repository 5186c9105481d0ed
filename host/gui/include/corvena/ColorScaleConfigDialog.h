#ifndef CORVENA_COLORSCALECONFIGDIALOG_H
#define CORVENA_COLORSCALECONFIGDIALOG_H

#include <corvena/ColorScale.h>

#include <QDialog>

#include <memory>

namespace Ui {
class ColorScaleConfigDialogData;
}

namespace cvn {

/// A modal dialog editing a copy of a colour scale: its stops (colour, order, adding and
/// removing), the gradient flag, presets, with a live preview.
///
/// Stops that sit where ColorScale::setColorScale places them stay so: adding, removing and
/// a gradient change spread them evenly again. Stops at other positions keep them (an added
/// stop goes halfway to the next one) until "Spread evenly". A scale keeps at least one stop;
/// opened on an empty scale, the dialog cannot be accepted until a stop is added.
///
/// Controls (object names): presetCB, stopList, colorButton, addStopButton,
/// removeStopButton, moveUpButton, moveDownButton, reverseButton, spreadButton, gradientCB,
/// preview, buttonBox.
class ColorScaleConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColorScaleConfigDialog(const ColorScale &scale, QWidget *parent = nullptr);
    ~ColorScaleConfigDialog() override;

    /// The edited scale once accepted; the scale the dialog was opened on after a rejection
    /// (and while it runs, the scale as edited so far).
    const ColorScale &getColorScale() const { return scale_; }

    /// The stop shown in row, -1 when none is selected.
    int currentStop() const;

public slots:
    void setCurrentStop(int row);
    /// Changes the colour of the stop in row; out of range rows are ignored.
    void setStopColor(int row, const cvn::Color &color);
    /// Opens a colour dialog on the selected stop.
    void editStopColor();
    void addStop();
    void removeStop();
    void moveStopUp();
    void moveStopDown();
    void reverseStops();
    void spreadStopsEvenly();
    void setGradient(bool gradient);
    /// Replaces the stops by the preset of that name (see colorScalePresetNames()).
    void applyPreset(const QString &name);

    void done(int result) override;

private:
    void setScale(const ColorScale &scale, int currentRow);
    void swapWithNeighbour(int offset);
    void presetChosen(int index);
    void refresh(int currentRow);
    void updateButtons();

    std::unique_ptr<Ui::ColorScaleConfigDialogData> ui_;
    const ColorScale original_;
    ColorScale scale_;
};

} // namespace cvn

#endif
