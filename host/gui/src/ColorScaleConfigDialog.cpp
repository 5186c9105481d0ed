/*
 * Edits a colour scale as a list of stops, each a position and a colour, beside a preview strip.
 * scale_ is the one source of truth: an edit builds a new scale from it and hands that to
 * setScale, which stores it, sets the preset box to Custom and has refresh rewrite the list,
 * preview and buttons. A preset is stored directly and then refreshed, so its name stays selected.
 * Adding, removing or changing mode spaces an evenly spaced scale evenly again, while other scales
 * keep their positions. Closing with a result other than Accepted puts the opening scale back.
 */
#include <corvena/ColorScaleConfigDialog.h>
#include <corvena/ColorScalePresets.h>

#include "ColorScalePreview.h"
#include "ui_ColorScaleConfigDialog.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace cvn {

namespace {

using Stops = std::vector<std::pair<float, Color>>;

// Copies the stops so that they can be addressed by list row: refresh fills the list from the same
// map in the same order.
Stops stopsOf(const ColorScale &scale) {
    return Stops(scale.getColorMap().begin(), scale.getColorMap().end());
}

std::vector<Color> colorsOf(const Stops &stops) {
    std::vector<Color> colors;
    for (const auto &s : stops)
        colors.push_back(s.second);
    return colors;
}

// Keeps the position of each stop, unlike building a ColorScale from colours alone, which spaces
// them evenly.
ColorScale scaleOf(const Stops &stops, bool gradient) {
    ColorScale scale(gradient);
    for (const auto &s : stops)
        scale.setColorAtPos(s.first, s.second);
    return scale;
}

// Whether the stops sit where setColorScale(colors, gradient) puts them.
bool evenlySpaced(const Stops &stops, bool gradient) {
    // Three gradient stops belong at 0, 0.5 and 1, the last one reaching the end; four bands
    // belong at 0, 0.25, 0.5 and 0.75, the last one filling the rest. A single gradient stop is
    // handled apart because n - 1 would be 0. The tolerance absorbs the rounding of float
    // positions. An empty list counts as even.
    const size_t n = stops.size();
    for (size_t i = 0; i < n; ++i) {
        const double expected =
            gradient ? (n == 1 ? 0.0 : double(i) / double(n - 1)) : double(i) / double(n);
        if (std::abs(stops[i].first - expected) > 1e-4)
            return false;
    }
    return true;
}

QColor toQColor(const Color &c) {
    return QColor(c.getR(), c.getG(), c.getB(), c.getA());
}

QIcon swatch(const Color &c, const QSize &size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    // A dark half under the colour shows its transparency.
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::darkGray);
    p.fillRect(pixmap.rect(), toQColor(c));
    p.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past its rectangle on the right and bottom, so the
    // rectangle is shrunk to keep it inside.
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

// Opaque red at the middle reads "0.500    #ff0000". HexRgb leaves alpha out, so it is appended
// when the colour is not opaque.
QString stopText(float pos, const Color &c) {
    QString text = QStringLiteral("%1    %2")
                       .arg(double(pos), 0, 'f', 3)
                       .arg(toQColor(c).name(QColor::HexRgb));
    if (c.getA() != 255)
        text += ColorScaleConfigDialog::tr("    alpha %1").arg(c.getA());
    return text;
}

} // namespace

ColorScaleConfigDialog::ColorScaleConfigDialog(const ColorScale &scale, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ColorScaleConfigDialogData>()), original_(scale),
      scale_(scale) {
    setObjectName("ColorScaleConfigDialog");
    ui_->setupUi(this);

    // Must stay the first entry: setScale selects index 0 for an edited scale, and presetChosen
    // and applyPreset ignore it. It is also what stays selected when no preset equals the scale.
    ui_->presetCB->addItem(tr("Custom"));
    for (const std::string &name : colorScalePresetNames()) {
        ui_->presetCB->addItem(QString::fromStdString(name));
        if (scale_ == colorScalePreset(name)) // opened on a preset: name it
            ui_->presetCB->setCurrentIndex(ui_->presetCB->count() - 1);
    }

    // Connected after the box is filled, so the selection made above does not run presetChosen.
    connect(ui_->presetCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ColorScaleConfigDialog::presetChosen);
    connect(ui_->stopList, &QListWidget::currentRowChanged, this, [this](int row) {
        ui_->preview->setSelectedStop(row);
        updateButtons();
    });
    connect(ui_->stopList, &QListWidget::itemActivated, this,
            &ColorScaleConfigDialog::editStopColor);
    connect(ui_->colorButton, &QPushButton::clicked, this, &ColorScaleConfigDialog::editStopColor);
    connect(ui_->addStopButton, &QPushButton::clicked, this, &ColorScaleConfigDialog::addStop);
    connect(ui_->removeStopButton, &QPushButton::clicked, this,
            &ColorScaleConfigDialog::removeStop);
    connect(ui_->moveUpButton, &QPushButton::clicked, this, &ColorScaleConfigDialog::moveStopUp);
    connect(ui_->moveDownButton, &QPushButton::clicked, this,
            &ColorScaleConfigDialog::moveStopDown);
    connect(ui_->reverseButton, &QPushButton::clicked, this, &ColorScaleConfigDialog::reverseStops);
    connect(ui_->spreadButton, &QPushButton::clicked, this,
            &ColorScaleConfigDialog::spreadStopsEvenly);
    connect(ui_->gradientCB, &QCheckBox::toggled, this, &ColorScaleConfigDialog::setGradient);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Row -1 selects nothing, for a scale without stops.
    refresh(scale_.stopCount() > 0 ? 0 : -1);
}

ColorScaleConfigDialog::~ColorScaleConfigDialog() = default;

int ColorScaleConfigDialog::currentStop() const {
    return ui_->stopList->currentRow();
}

// Rows outside the scale are ignored. The list's own signal then updates the preview and the
// buttons.
void ColorScaleConfigDialog::setCurrentStop(int row) {
    if (row >= 0 && row < int(scale_.stopCount()))
        ui_->stopList->setCurrentRow(row);
}

// Rebuilds the widgets from scale_ and selects currentRow, or nothing for -1. It does not touch
// the preset box, which is left to the callers.
void ColorScaleConfigDialog::refresh(int currentRow) {
    const QSize iconSize = ui_->stopList->iconSize();
    {
        // Clearing and refilling would otherwise report passing rows through currentRowChanged
        // while the list is half built.
        const QSignalBlocker block(ui_->stopList);
        ui_->stopList->clear();
        for (const auto &stop : scale_.getColorMap())
            ui_->stopList->addItem(new QListWidgetItem(swatch(stop.second, iconSize),
                                                       stopText(stop.first, stop.second)));
        ui_->stopList->setCurrentRow(currentRow);
    }
    {
        // Without the block, a changed check box would call setGradient and so refresh from inside
        // refresh.
        const QSignalBlocker block(ui_->gradientCB);
        ui_->gradientCB->setChecked(scale_.isGradient());
    }
    ui_->preview->setColorScale(scale_);
    // The blocked list did not pass its new row on, so the preview and the buttons are told here.
    ui_->preview->setSelectedStop(ui_->stopList->currentRow());
    updateButtons();
}

void ColorScaleConfigDialog::updateButtons() {
    const int n = int(scale_.stopCount());
    const int row = ui_->stopList->currentRow();
    const bool selected = row >= 0 && row < n;
    ui_->colorButton->setEnabled(selected);
    // The last remaining stop cannot be removed; removeStop holds to the same rule.
    ui_->removeStopButton->setEnabled(selected && n > 1);
    ui_->moveUpButton->setEnabled(selected && row > 0);
    ui_->moveDownButton->setEnabled(selected && row < n - 1);
    ui_->reverseButton->setEnabled(n > 1);
    ui_->spreadButton->setEnabled(n > 1);
    if (QPushButton *ok = ui_->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(n > 0);
}

// The edits end here. currentRow is the row to select in the new scale, so callers pass the place
// where the edited stop ended up, not where it was.
void ColorScaleConfigDialog::setScale(const ColorScale &scale, int currentRow) {
    scale_ = scale;
    // Any edit makes the scale the user's own.
    const QSignalBlocker block(ui_->presetCB);
    ui_->presetCB->setCurrentIndex(0);
    refresh(currentRow);
}

// Changes the colour and keeps the position; a row outside the scale is ignored.
void ColorScaleConfigDialog::setStopColor(int row, const Color &color) {
    Stops stops = stopsOf(scale_);
    if (row < 0 || row >= int(stops.size()))
        return;
    stops[size_t(row)].second = color;
    setScale(scaleOf(stops, scale_.isGradient()), row);
}

void ColorScaleConfigDialog::editStopColor() {
    const int row = currentStop();
    if (row < 0)
        return;
    const Color current = stopsOf(scale_)[size_t(row)].second;
    const QColor chosen =
        QColorDialog::getColor(toQColor(current), this, tr("Stop colour"),
                               QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    // A cancelled colour dialog returns an invalid colour, which leaves the scale and the preset
    // name as they are.
    if (chosen.isValid())
        setStopColor(row, Color(std::uint8_t(chosen.red()), std::uint8_t(chosen.green()),
                                std::uint8_t(chosen.blue()), std::uint8_t(chosen.alpha())));
}

// Adds a stop after the selected one, or after the last when none is selected, and selects it. An
// empty scale gets one opaque black stop.
void ColorScaleConfigDialog::addStop() {
    Stops stops = stopsOf(scale_);
    const bool gradient = scale_.isGradient();
    const int n = int(stops.size());
    if (n == 0) {
        setScale(ColorScale({Color(0, 0, 0, 255)}, gradient), 0);
        return;
    }
    const int row = currentStop() >= 0 ? currentStop() : n - 1;
    const bool even = evenlySpaced(stops, gradient);
    int insertAt = row + 1;
    float pos;
    Color color;
    if (row < n - 1) { // halfway to the next stop, coloured as the scale is there
        // Stops at 0.2 and 0.6 get a new one at 0.4.
        pos = (stops[size_t(row)].first + stops[size_t(row) + 1].first) / 2.f;
        color = scale_.getColorAtPos(pos);
    } else { // after the last stop: a copy of it
        color = stops.back().second;
        // Halfway between the last stop and the end of the scale: after 0.8 comes 0.9. After 1 the
        // result is 1 again, which the next test catches.
        pos = (stops.back().first + 1.f) / 2.f;
        if (!even && !(pos > stops.back().first)) { // the last stop is at 1: go before it
            // With stops at 0, 0.3 and 1 the copy goes to 0.65 as row 2, and the stop at 1 stays
            // last. A lone stop at 1 gets its copy before it, at 0.5.
            insertAt = n - 1;
            pos = n > 1 ? (stops[size_t(n) - 2].first + stops.back().first) / 2.f
                        : stops.back().first / 2.f;
        }
    }
    // The position worked out above is dropped here: the colours are spaced anew, so gradient
    // stops at 0, 0.5 and 1 become four at 0, 1/3, 2/3 and 1.
    if (even) {
        std::vector<Color> colors = colorsOf(stops);
        colors.insert(colors.begin() + insertAt, color);
        setScale(ColorScale(colors, gradient), insertAt);
        return;
    }
    // -1 and 2 lie outside the scale and stand for a missing neighbour. The strict test below
    // refuses a position equal to a neighbour's, which happens when no float fits between two
    // stops.
    const float lo = insertAt > 0 ? stops[size_t(insertAt) - 1].first : -1.f;
    const float hi = insertAt < n ? stops[size_t(insertAt)].first : 2.f;
    if (!(pos > lo && pos < hi))
        return; // stops too close together for another one
    stops.insert(stops.begin() + insertAt, {pos, color});
    setScale(scaleOf(stops, gradient), insertAt);
}

void ColorScaleConfigDialog::removeStop() {
    Stops stops = stopsOf(scale_);
    const int row = currentStop();
    if (row < 0 || stops.size() <= 1)
        return;
    const bool gradient = scale_.isGradient();
    // Tested before the erase, since the gap left by the stop would make an even scale look
    // uneven. Removing the first of 0, 0.5 and 1 then leaves stops at 0 and 1, not 0.5 and 1.
    const bool even = evenlySpaced(stops, gradient);
    stops.erase(stops.begin() + row);
    // Selects the stop that moved into the freed row, or the new last one: removing row 3 of four
    // selects row 2.
    const int next = std::min(row, int(stops.size()) - 1);
    if (even)
        setScale(ColorScale(colorsOf(stops), gradient), next);
    else
        setScale(scaleOf(stops, gradient), next);
}

// Exchanges only the colours, so the positions stay in order, and the selection follows the moved
// colour. At either end of the list nothing happens.
void ColorScaleConfigDialog::swapWithNeighbour(int offset) {
    Stops stops = stopsOf(scale_);
    const int row = currentStop(), other = row + offset;
    if (row < 0 || other < 0 || other >= int(stops.size()))
        return;
    std::swap(stops[size_t(row)].second, stops[size_t(other)].second);
    setScale(scaleOf(stops, scale_.isGradient()), other);
}

void ColorScaleConfigDialog::moveStopUp() {
    swapWithNeighbour(-1);
}
void ColorScaleConfigDialog::moveStopDown() {
    swapWithNeighbour(1);
}

// Turns the order of the colours round while the positions stay. The selection follows its colour:
// row 1 of four becomes row 2.
void ColorScaleConfigDialog::reverseStops() {
    Stops stops = stopsOf(scale_);
    std::vector<Color> colors = colorsOf(stops);
    std::reverse(colors.begin(), colors.end());
    for (size_t i = 0; i < stops.size(); ++i)
        stops[i].second = colors[i];
    const int row = currentStop();
    setScale(scaleOf(stops, scale_.isGradient()), row < 0 ? -1 : int(stops.size()) - 1 - row);
}

// Drops the positions and keeps the colours in order.
void ColorScaleConfigDialog::spreadStopsEvenly() {
    setScale(ColorScale(scale_.colors(), scale_.isGradient()), currentStop());
}

void ColorScaleConfigDialog::setGradient(bool gradient) {
    // Nothing changes in the scale, so setScale is avoided and a preset name stays selected.
    if (gradient == scale_.isGradient()) {
        refresh(currentStop());
        return;
    }
    // Evenness is judged by the old mode because the two modes space differently: gradient stops
    // at 0, 0.5 and 1 become bands at 0, 1/3 and 2/3.
    const Stops stops = stopsOf(scale_);
    if (evenlySpaced(stops, scale_.isGradient()))
        setScale(ColorScale(colorsOf(stops), gradient), currentStop());
    else
        setScale(scaleOf(stops, gradient), currentStop());
}

void ColorScaleConfigDialog::applyPreset(const QString &name) {
    const int index = ui_->presetCB->findText(name);
    // Index 0 is Custom and -1 means the name was not found; neither changes anything.
    if (index > 0)
        ui_->presetCB->setCurrentIndex(index); // applies it through presetChosen
}

void ColorScaleConfigDialog::presetChosen(int index) {
    // Choosing Custom keeps the current stops as a start for editing.
    if (index <= 0)
        return;
    scale_ = colorScalePreset(ui_->presetCB->itemText(index).toStdString());
    refresh(0);
}

// accept() and reject() both end here. The opening scale is put back before QDialog::done sends
// its signals, so their receivers already find it.
void ColorScaleConfigDialog::done(int result) {
    if (result != QDialog::Accepted)
        scale_ = original_;
    QDialog::done(result);
}

} // namespace cvn
