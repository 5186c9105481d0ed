/*
 * Lets the user pick a picture's width and height, starting at the view's size, and whether lines
 * and radii scale with it. A change of either spin box runs its handler, which, while the sizes
 * are linked, sets the other box from the view's aspect ratio with that box's signals blocked, and
 * then rewrites the factor text. The caller reads the choice through the getters; the setters go
 * through the same controls and so through the same handlers.
 */
#include "ExportImageDialog.h"

#include "ui_ExportImageDialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace cvn::viewer {

// An empty view counts as 1 by 1 pixel, since the handlers and updateFactor divide by its width
// and height.
ExportImageDialog::ExportImageDialog(const QSize &view, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ExportImageDialog>()),
      view_(view.expandedTo(QSize(1, 1))) {
    ui_->setupUi(this);
    // The texts wrap at a width of their own instead of widening the dialog as the factor's
    // text grows, past a small screen's edge; two lines are kept for the factor, so the
    // dialog does not jump when its text changes.
    ui_->factorLabel->setWordWrap(true);
    const QFontMetrics metrics(font());
    ui_->factorLabel->setMinimumHeight(metrics.lineSpacing() * 2);
    int width = metrics.averageCharWidth() * 52;
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    setMinimumWidth(std::max(width, ui_->linkSizeCB->sizeHint().width() + 80));
    ui_->explanationLabel->setMinimumWidth(0);
    // Set before the signals are connected, so that the height is not recomputed while the two
    // start values go in.
    ui_->widthSP->setValue(view_.width());
    ui_->heightSP->setValue(view_.height());
    connect(ui_->widthSP, qOverload<int>(&QSpinBox::valueChanged), this,
            &ExportImageDialog::widthChanged);
    connect(ui_->heightSP, qOverload<int>(&QSpinBox::valueChanged), this,
            &ExportImageDialog::heightChanged);
    connect(ui_->linkSizeCB, &QCheckBox::toggled, this, [this](bool on) {
        // Linking again brings the height back to the view's aspect ratio.
        if (on)
            widthChanged(ui_->widthSP->value());
    });
    connect(ui_->sameLookCB, &QCheckBox::toggled, this, &ExportImageDialog::updateFactor);
    updateFactor();
}

ExportImageDialog::~ExportImageDialog() = default;

QSize ExportImageDialog::chosenSize() const {
    return QSize(ui_->widthSP->value(), ui_->heightSP->value());
}
bool ExportImageDialog::sameLook() const {
    return ui_->sameLookCB->isChecked();
}
bool ExportImageDialog::linked() const {
    return ui_->linkSizeCB->isChecked();
}
void ExportImageDialog::setWidth(int width) {
    ui_->widthSP->setValue(width);
}
void ExportImageDialog::setHeight(int height) {
    ui_->heightSP->setValue(height);
}
void ExportImageDialog::setLinked(bool linked) {
    ui_->linkSizeCB->setChecked(linked);
}
void ExportImageDialog::setSameLook(bool same) {
    ui_->sameLookCB->setChecked(same);
}

void ExportImageDialog::widthChanged(int width) {
    if (linked()) {
        const QSignalBlocker block(ui_->heightSP);
        // For a 1200x800 view, width 600 gives 600 * 800 / 1200 = 400. The clamp keeps a very flat
        // view from giving height 0: 1000x10 at width 20 gives 0.2, rounded to 0, raised to 1.
        const long h = std::lround(double(width) * view_.height() / view_.width());
        ui_->heightSP->setValue(int(std::clamp<long>(h, 1, ui_->heightSP->maximum())));
    }
    updateFactor();
}

void ExportImageDialog::heightChanged(int height) {
    if (linked()) {
        const QSignalBlocker block(ui_->widthSP);
        const long w = std::lround(double(height) * view_.width() / view_.height());
        ui_->widthSP->setValue(int(std::clamp<long>(w, 1, ui_->widthSP->maximum())));
    }
    updateFactor();
}

void ExportImageDialog::updateFactor() {
    // Taken from the height alone: 1600 over a view 800 high gives 2, whatever the width is when
    // the sizes are unlinked.
    const double factor = double(ui_->heightSP->value()) / view_.height();
    ui_->factorLabel->setText(
        sameLook() ? tr("%1 times the view's size; lines and radii %1 times as wide")
                         .arg(factor, 0, 'g', 3)
                   : tr("%1 times the view's size; lines and radii as many pixels wide")
                         .arg(factor, 0, 'g', 3));
}

} // namespace cvn::viewer
