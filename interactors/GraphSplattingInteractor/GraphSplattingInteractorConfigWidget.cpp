/*
 * Keeps the splatting settings in the form's own controls and announces a change through
 * configModified, which carries no value: a listener calls the getters to learn the new state. The
 * constructor fills in the defaults first and wires the change signals last. A swatch's colour is
 * written into its button's style sheet and parsed back from there. The colour scale is the one
 * setting held as a member; the preview widget is given its address, so the scale is changed in
 * place and a repaint requested. The dialog slots store their result before they emit, so
 * listeners read the new value.
 */
#include "GraphSplattingInteractorConfigWidget.h"

#include "GraphSplattingFilterNames.h"

#include <corvena/ColorScaleConfigDialog.h>

#include <QColorDialog>
#include <QDialog>
#include <QPalette>
#include <QStringList>

#include <algorithm>
#include <cstdint>

using cvn::Color;

// setupUi has to run before the rest of the body, because the lines after it use the controls it
// creates. The colour scale is initialised ahead of the body, so it exists when its address is
// passed on.
GraphSplattingInteractorConfigWidget::GraphSplattingInteractorConfigWidget(QWidget *parent)
    : QWidget(parent), colorScale(true) {
    setupUi(this);
    connect(configureColorScaleButton, &QPushButton::clicked, this,
            &GraphSplattingInteractorConfigWidget::configureColorScale);

    colorScale.setColorScale({Color(0, 255, 0, 255), Color(0, 0, 255, 255), Color(255, 255, 0, 255),
                              Color(255, 0, 0, 255), Color(79, 0, 0, 255)},
                             true);
    setButtonBackgroundColor(ambientButton, Color(255, 255, 255, 255));
    setButtonBackgroundColor(diffuseButton, Color(0, 0, 0, 255));
    setButtonBackgroundColor(specularButton, Color(150, 150, 150, 255));
    for (const char *name :
         {cvn::SOBEL_3X3, cvn::SOBEL_5X5, cvn::PREWITT_3X3, cvn::PREWITT_5X5, cvn::FILTER_9X9})
        normalMapFilterCB->addItem(QString::fromUtf8(name));
    // The index counts from zero: with the five names above as the only entries, 4 selects
    // cvn::FILTER_9X9. Reordering the list changes the default.
    normalMapFilterCB->setCurrentIndex(4);

    colorScaleWidget->setColorScale(&colorScale);

    // Connected only now, so that setting the defaults above emits nothing.
    using Self = GraphSplattingInteractorConfigWidget;
    const auto modified = &Self::emitconfigModifiedSignal;
    // Buttons, check boxes and group boxes report through clicked, which a user's click raises but
    // setChecked does not. The spin boxes and the combo box below use change signals that a
    // programmatic change raises too, so code setting those controls triggers configModified.
    connect(logMappingRB, &QRadioButton::clicked, this, modified);
    connect(linearMappingRB, &QRadioButton::clicked, this, modified);
    connect(diffuseSplattingGB, &QGroupBox::clicked, this, modified);
    // qOverload picks the numeric form of a signal that may exist under the same name with other
    // arguments. The value is then dropped, as the slot takes none.
    connect(diffuseRadiusSP, qOverload<int>(&QSpinBox::valueChanged), this, modified);
    connect(edgesSplattingSigmaSP, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            modified);
    connect(edgeSplattingRB, &QRadioButton::clicked, this, modified);
    connect(nodeSplattingRB, &QRadioButton::clicked, this, modified);
    connect(adjustSplattingToZoomCB, &QCheckBox::clicked, this, modified);
    connect(ambientButton, &QPushButton::clicked, this, &Self::pressAmbientColorButton);
    connect(diffuseButton, &QPushButton::clicked, this, &Self::pressDiffuseColorButton);
    connect(specularButton, &QPushButton::clicked, this, &Self::pressSpecularColorButton);
    connect(bumpmapGB, &QGroupBox::clicked, this, modified);
    connect(specularCB, &QCheckBox::clicked, this, modified);
    connect(specularExponentSP, qOverload<int>(&QSpinBox::valueChanged), this, modified);
    connect(normalMapFilterCB, qOverload<int>(&QComboBox::currentIndexChanged), this, modified);
    connect(keepGraphImageCB, &QCheckBox::clicked, this, modified);
    connect(scaleFactorSP, qOverload<double>(&QDoubleSpinBox::valueChanged), this, modified);
    connect(edgeSplattingRestrictionCB, &QCheckBox::clicked, this, modified);
    connect(densityColorMappingRB, &QRadioButton::clicked, this, modified);
    connect(graphColorsRB, &QRadioButton::clicked, this, modified);
    connect(meanGraphColorsRB, &QRadioButton::clicked, this, modified);
}

GraphSplattingInteractorConfigWidget::~GraphSplattingInteractorConfigWidget() = default;

// Asks the logarithmic button alone, so the answer is 1 (linear) whenever that button is
// unchecked.
int GraphSplattingInteractorConfigWidget::getMappingType() const {
    return logMappingRB->isChecked() ? 0 : 1;
}

bool GraphSplattingInteractorConfigWidget::splattingEnabled() const {
    return diffuseSplattingGB->isChecked();
}

int GraphSplattingInteractorConfigWidget::getSplattingRadius() const {
    return diffuseRadiusSP->value();
}

float GraphSplattingInteractorConfigWidget::getSplattingSigma() const {
    return static_cast<float>(edgesSplattingSigmaSP->value());
}

// False means node splatting; nodeSplattingRB itself is not read.
bool GraphSplattingInteractorConfigWidget::edgeSplatting() const {
    return edgeSplattingRB->isChecked();
}

bool GraphSplattingInteractorConfigWidget::adjustSplattingToZoom() const {
    return adjustSplattingToZoomCB->isChecked();
}

bool GraphSplattingInteractorConfigWidget::bumpmapSplatting() const {
    return bumpmapGB->isChecked();
}

Color GraphSplattingInteractorConfigWidget::getAmbientColor() const {
    return getButtonColor(ambientButton);
}

Color GraphSplattingInteractorConfigWidget::getDiffuseColor() const {
    return getButtonColor(diffuseButton);
}

bool GraphSplattingInteractorConfigWidget::useSpecular() const {
    return specularCB->isChecked();
}

Color GraphSplattingInteractorConfigWidget::getSpecularColor() const {
    return getButtonColor(specularButton);
}

// The spin box holds whole numbers, so the exponent has no fraction despite the float type.
float GraphSplattingInteractorConfigWidget::getSpecularExponent() const {
    return static_cast<float>(specularExponentSP->value());
}

// The shown text doubles as the identifier: it is the filter constant the constructor added,
// converted from UTF-8 and back. Translating or rewording the entries would change what callers
// receive. With no current entry the result is empty.
std::string GraphSplattingInteractorConfigWidget::getNormalMapFilterName() const {
    return normalMapFilterCB->currentText().toStdString();
}

bool GraphSplattingInteractorConfigWidget::keepOriginalGraphImageInBackground() const {
    return keepGraphImageCB->isChecked();
}

float GraphSplattingInteractorConfigWidget::getBumpmappingScaleFactor() const {
    return static_cast<float>(scaleFactorSP->value());
}

bool GraphSplattingInteractorConfigWidget::edgeSplattingRestriction() const {
    return edgeSplattingRestrictionCB->isChecked();
}

// Has to be read together with useMeanGraphColorsForDiffuseMap: both are false when colours come
// from the density.
bool GraphSplattingInteractorConfigWidget::useGraphColorsForDiffuseMap() const {
    return graphColorsRB->isChecked();
}

bool GraphSplattingInteractorConfigWidget::useMeanGraphColorsForDiffuseMap() const {
    return meanGraphColorsRB->isChecked();
}

bool GraphSplattingInteractorConfigWidget::gradientColorScale() {
    return colorScale.isGradient();
}

// Returns the member itself, not a snapshot: a kept reference shows later edits. addPanelValues
// also writes through it, so it must keep referring to this member.
const cvn::ColorScale &GraphSplattingInteractorConfigWidget::currentColorScale() const {
    return colorScale;
}

// Emits nothing, which the constructor and the restoring of saved values rely on; a caller
// reacting to the user emits afterwards. It replaces the button's whole style sheet, and
// getButtonColor depends on this exact ending, so the two must change together.
void GraphSplattingInteractorConfigWidget::setButtonBackgroundColor(QPushButton *button,
                                                                    const Color &color) {
    const QString sheet = QStringLiteral("QPushButton { background-color: rgba(%1,%2,%3,%4)}")
                              .arg(unsigned(color.getR()))
                              .arg(unsigned(color.getG()))
                              .arg(unsigned(color.getB()))
                              .arg(unsigned(color.getA()));
    button->setStyleSheet(sheet);
}

// Reads back what setButtonBackgroundColor wrote, and gives opaque black when the sheet has no
// "rgba(". For "rgba(150,150,150,255)}" there are 22 characters from start; taking off 5 for
// "rgba(" and 2 for ")}" leaves the 15 of "150,150,150,255".
Color GraphSplattingInteractorConfigWidget::getButtonColor(QPushButton *button) const {
    const QString sheet = button->styleSheet();
    const int start = sheet.indexOf(QLatin1String("rgba("));
    if (start < 0)
        return Color(0, 0, 0, 255);
    // Everything after "rgba(" but the ")}" the writer appends; clamped so that a short
    // foreign sheet gives an empty field list instead of a negative length.
    const int length = std::max(0, sheet.size() - start - 7);
    const QStringList fields = sheet.mid(start + 5, length).split(QLatin1Char(','));

    // A missing field and an unreadable one differ: "1,2,3" gets alpha 255, while "1,2,3,x" gets
    // alpha 0.
    const auto field = [&fields](int i, int missing) {
        if (i >= fields.size())
            return missing;
        bool ok = false;
        const int value = fields[i].toInt(&ok, 10);
        return ok ? value : 0;
    };
    // Only the low 8 bits of each value are kept.
    return Color(static_cast<std::uint8_t>(field(0, 0)), static_cast<std::uint8_t>(field(1, 0)),
                 static_cast<std::uint8_t>(field(2, 0)), static_cast<std::uint8_t>(field(3, 255)));
}

void GraphSplattingInteractorConfigWidget::configureColorScale() {
    cvn::ColorScaleConfigDialog dialog(colorScale, this);
    // Cancelling leaves before anything is stored or emitted, unlike the swatch dialogs.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Assigned into the existing member, because the preview widget holds its address; that widget
    // is not told of the assignment, hence the update() call.
    colorScale = dialog.getColorScale();
    colorScaleWidget->update();
    emit configModified();
}

// Gives signals with bool, int and double arguments one common target without parameters.
void GraphSplattingInteractorConfigWidget::emitconfigModifiedSignal() {
    emit configModified();
}

void GraphSplattingInteractorConfigWidget::pressAmbientColorButton() {
    changeButtonBackgroundColor(ambientButton);
}

void GraphSplattingInteractorConfigWidget::pressDiffuseColorButton() {
    changeButtonBackgroundColor(diffuseButton);
}

void GraphSplattingInteractorConfigWidget::pressSpecularColorButton() {
    changeButtonBackgroundColor(specularButton);
}

void GraphSplattingInteractorConfigWidget::changeButtonBackgroundColor(QPushButton *button) {
    const QColor start = button->palette().color(QPalette::Button);
    const QColor chosen = QColorDialog::getColor(start, this);
    // QColorDialog returns an invalid colour on cancel; the swatch then keeps its sheet.
    if (chosen.isValid())
        setButtonBackgroundColor(button, Color(static_cast<std::uint8_t>(chosen.red()),
                                               static_cast<std::uint8_t>(chosen.green()),
                                               static_cast<std::uint8_t>(chosen.blue()),
                                               static_cast<std::uint8_t>(chosen.alpha())));
    // Emitted after a cancelled dialog too.
    emit configModified();
}
