/*
 * Builds a panel of controls for a density picture of a graph and hands their values out through
 * getters. The constructor lays out three groups that fold away under headers, gives the controls
 * their defaults and connects them last. From then on a change goes out as extrasModified(), which
 * carries no value, so a listener calls the getters to learn the new state. The controls
 * themselves hold the settings, except the contour colour, which is kept in a member and shown on
 * its button. Folding a group only hides it: the values in it still count.
 */
#include "SplattingExtrasWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Text of entry 0 of the weight list, put there by the constructor and again by
// setWeightChoices(). weightPropertyName() goes by that position and not by the text, so the entry
// must stay first.
const char *const noWeight = "(none: 1 each)";

// The item's data is the mode; the texts are what --set and saved settings name.
QComboBox *modeBox(const char *name, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    // The first item added to an empty combo box becomes the current one, so Auto is the default
    // without a setCurrentIndex(); an item added before it would take its place.
    box->addItem(QObject::tr("Auto"), int(ProgressiveMode::Auto));
    box->addItem(QObject::tr("On"), int(ProgressiveMode::On));
    box->addItem(QObject::tr("Off"), int(ProgressiveMode::Off));
    return box;
}

// The range is set before the value: a new QSpinBox runs from 0 to 99 and setValue() clamps to the
// range, so a default of 150 set first would end as 99. The lower end is the caller's choice: the
// settle time may be 0, the frame budget not less than 1.
QSpinBox *millisecondsBox(const char *name, int minimum, int value, QWidget *parent) {
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, 10000);
    box->setSingleStep(10);
    box->setSuffix(QObject::tr(" ms"));
    box->setValue(value);
    return box;
}

// Range and decimals are in place before the value, because setValue() clamps to the first and
// rounds to the second. Two decimals are what steps of 0.05 need. The tip arrives translated and
// with its numbers filled in.
QDoubleSpinBox *decimalBox(const char *name, double minimum, double maximum, double step,
                           double value, const QString &tip, QWidget *parent) {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setDecimals(2);
    box->setValue(value);
    box->setToolTip(tip);
    return box;
}

// Reads the item's data, so the language of the texts does not matter. With no current item the
// data is an invalid QVariant, toInt() gives 0, and 0 is Auto, the first enumerator.
ProgressiveMode modeOf(const QComboBox *box) {
    return ProgressiveMode(box->currentData().toInt());
}

/// The header of a group box that can be folded away: an arrow and the group's title,
/// checked while the group is open. The group follows the check state however it is set,
/// also with the button's signals blocked (as a host restores a panel).
class SectionToggle : public QToolButton {
public:
    // A new header is unchecked, has no arrow and controls nothing until setSection() gives it a
    // group.
    SectionToggle(const QString &title, const char *name, QWidget *parent) : QToolButton(parent) {
        setObjectName(name);
        setText(title);
        setCheckable(true);
        setAutoRaise(true);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setToolTip(QObject::tr("Shows or folds away this group (open by default)"));
        // Arranges the panel: a host's "Restore defaults" leaves it as it is.
        setProperty("panelLayout", true);
        // font() gives the widget's font to read, not to change in place, so a copy is made bold
        // and set back.
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
    }
    // The pointer is stored first because checkStateSet() reads it. The explicit call at the end
    // brings arrow and visibility in line whatever state the button had before; running it twice
    // does no harm, as it works from the current state alone.
    void setSection(QWidget *section) {
        section_ = section;
        setChecked(true);
        checkStateSet();
    }

protected:
    // A click changes the state without checkStateSet().
    void nextCheckState() override {
        // The base class flips the state first, so that isChecked() is already the new one below:
        // a click on an open group unchecks the button, then the arrow turns right and the group
        // is hidden. In the other order the group would lag one click behind.
        QToolButton::nextCheckState();
        checkStateSet();
    }
    // QAbstractButton calls this hook from setChecked() itself and not through a signal, which is
    // why blocked signals do not stop the group from following. The test of section_ covers a
    // state set before setSection().
    void checkStateSet() override {
        setArrowType(isChecked() ? Qt::DownArrow : Qt::RightArrow);
        if (section_)
            section_->setVisible(isChecked());
    }

private:
    // Not owned: foldingGroup() makes the header and the group children of the same parent, which
    // deletes both.
    QWidget *section_ = nullptr;
};

/// A group box under a header that folds it away; its title is the header's.
QGroupBox *foldingGroup(const QString &title, const char *name, const char *toggleName,
                        QWidget *parent, QVBoxLayout *into) {
    auto *toggle = new SectionToggle(title, toggleName, parent);
    auto *box = new QGroupBox(parent);
    box->setObjectName(name);
    // The box is built without a title, since the header shows it; the accessible name still tells
    // a screen reader what the group is.
    box->setAccessibleName(title);
    // The box needs its parent by now: setSection() makes it visible, and Qt shows a visible
    // widget without a parent as a window of its own.
    toggle->setSection(box);
    into->addWidget(toggle);
    into->addWidget(box);
    return box;
}

} // namespace

// Each control is a child of its group box or of a box inside it, so Qt frees them with the panel.
// Object names are plain strings that stay the same in every language, while titles, labels and
// tips go through tr().
SplattingExtrasWidget::SplattingExtrasWidget(QWidget *parent) : QWidget(parent) {
    setObjectName("splattingExtras");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    // Each group can be folded away under its title (remembered like the controls).
    auto *box =
        foldingGroup(tr("Reading the density"), "readingGroup", "readingGroupOpenCB", this, outer);
    auto *form = new QFormLayout(box);

    colorBar = new QCheckBox(tr("Colour bar with values"), box);
    colorBar->setObjectName("colorBarCB");
    colorBar->setChecked(true);
    colorBar->setToolTip(tr("Shows the colour scale over the view with the values it stands "
                            "for, in elements per pixel (where the view shows overlays)"));
    form->addRow(colorBar);

    equalised = new QCheckBox(tr("Equalised mapping"), box);
    equalised->setObjectName("equalisedMappingCB");
    equalised->setToolTip(tr("Spreads the colours so that each covers about as many pixels "
                             "as the others (histogram equalisation); replaces the "
                             "logarithmic or linear mapping while checked"));
    form->addRow(equalised);

    autoEqualised = new QCheckBox(tr("Equalise a picture of one colour"), box);
    autoEqualised->setObjectName("autoEqualiseCB");
    autoEqualised->setChecked(true);
    autoEqualised->setToolTip(tr("When most of the covered pixels would fall in the top quarter "
                                 "of the colour scale (a big graph in one colour), the picture "
                                 "is equalised; the colour bar says so"));
    form->addRow(autoEqualised);

    weight = new QComboBox(box);
    weight->setObjectName("weightPropertyCB");
    // The list starts with this entry alone; the properties arrive later through
    // setWeightChoices().
    weight->addItem(tr(noWeight));
    weight->setToolTip(tr("The numeric property each edge (or node) counts with; negative, "
                          "NaN and infinite values count as 0, with a warning"));
    form->addRow(tr("Weight :"), weight);

    contours = new QGroupBox(tr("Contours"), box);
    contours->setObjectName("contoursGB");
    // A checkable group box is switch and frame in one: while it is unchecked Qt disables the
    // controls inside but keeps their values, so levels, width and colour are back unchanged when
    // it is checked again.
    contours->setCheckable(true);
    contours->setChecked(false);
    contours->setToolTip(tr("Iso-lines of the field at equal steps of the colour scale, "
                            "over the colour-mapped picture or the relief"));
    auto *lines = new QFormLayout(contours);
    levels = new QSpinBox(contours);
    levels->setObjectName("contourLevelsSP");
    levels->setRange(1, 64);
    levels->setValue(8);
    levels->setToolTip(tr("Number of lines, at equal steps between the two ends of the scale"));
    lines->addRow(tr("Levels :"), levels);
    lineWidth = new QDoubleSpinBox(contours);
    lineWidth->setObjectName("contourWidthSP");
    lineWidth->setRange(0.5, 20.0);
    lineWidth->setSingleStep(0.5);
    lineWidth->setDecimals(1);
    lineWidth->setValue(1.0);
    lineWidth->setToolTip(tr("Line width in pixels"));
    lines->addRow(tr("Width :"), lineWidth);
    lineColor = new QPushButton(contours);
    lineColor->setObjectName("contourColorButton");
    lineColor->setToolTip(tr("Line colour; its alpha makes the lines translucent"));
    // Shows the member's initial opaque black on the button. This has to follow the creation of
    // lineColor, whose style sheet it sets.
    setContourColor(color);
    lines->addRow(tr("Colour :"), lineColor);
    form->addRow(contours);

    auto *quick = foldingGroup(tr("Moving and large graphs"), "quickFramesGroup",
                               "quickFramesGroupOpenCB", this, outer);
    auto *timing = new QFormLayout(quick);
    preview = modeBox("previewModeCB", quick);
    preview->setToolTip(tr("While the view moves, show the last complete picture moved with "
                           "it instead of drawing each frame in full. Auto: for graphs of "
                           "10^5 elements or more, or full frames of 50 ms or more"));
    timing->addRow(tr("Preview while moving :"), preview);
    refinement = modeBox("refinementModeCB", quick);
    refinement->setToolTip(tr("Draw the edge count in pieces over several frames, with a "
                              "progress line at the top, the last piece giving the complete "
                              "picture. Auto: when a full frame would take longer than the "
                              "frame budget and the passes over the whole view leave at least "
                              "half of it to the edges"));
    timing->addRow(tr("Refine in pieces :"), refinement);
    settle = millisecondsBox("settleTimeSP", 0, 150, quick);
    settle->setToolTip(tr("How long the view must be still before the full picture is drawn "
                          "after previews, in milliseconds"));
    timing->addRow(tr("Settle time :"), settle);
    budget = millisecondsBox("frameBudgetSP", 1, 100, quick);
    budget->setToolTip(tr("The time one frame of a picture drawn in pieces may take, in "
                          "milliseconds: smaller keeps the view more responsive, larger "
                          "completes the picture sooner"));
    timing->addRow(tr("Frame budget :"), budget);
    cpu = new QCheckBox(tr("Splat on the CPU where OpenGL is software"), quick);
    cpu->setObjectName("cpuCountCB");
    cpu->setChecked(true);
    cpu->setToolTip(tr("Where OpenGL draws in software on the CPU (no GPU: servers, virtual "
                       "machines, remote desktops), the elements are counted, blurred and "
                       "mapped on all the CPU's cores instead: the same picture several times "
                       "faster; off: always through OpenGL. The environment variable "
                       "CORVENA_SPLAT_GPU=1 turns it off too"));
    timing->addRow(cpu);

    // Two boxes carry this title: the outer one only folds, the checkable one inside it switches
    // bundling on. Folding the outer one away leaves bundling as it was.
    auto *bundling =
        foldingGroup(tr("Bundle edges"), "bundleGroup", "bundleGroupOpenCB", this, outer);
    auto *bundleLayout = new QVBoxLayout(bundling);
    bundle = new QGroupBox(tr("Bundle edges"), bundling);
    bundle->setObjectName("bundleGB");
    bundle->setCheckable(true);
    bundle->setChecked(false);
    bundle->setToolTip(tr("Draws the edges along bundles that follow their own density: "
                          "computed off the view's thread when the graph, the layout or these "
                          "values change, the straight edges shown until the bundles are "
                          "ready; the user's layout is left as it is. Off by default"));
    bundleLayout->addWidget(bundle);
    auto *bundleForm = new QFormLayout(bundle);
    // The defaults are read from a fresh Parameters, for the controls and their tips alike, so a
    // default changed there shows up in both. They still pass through each control's range and
    // decimals.
    const cvn::bundling::Parameters d;
    const QString grid = tr("pixels of a %1-pixel image of the layout").arg(d.grid);
    // The widest kernel is a quarter of the grid: a grid of 512, for example, would allow up to
    // 128.
    bundleKernel = decimalBox("bundleKernelSP", 1.0, double(d.grid) / 4.0, 1.0, d.kernel,
                              tr("The first round's kernel radius, in %1 (default %2): wider "
                                 "pulls farther edges together")
                                  .arg(grid)
                                  .arg(d.kernel),
                              bundle);
    bundleForm->addRow(tr("Kernel start :"), bundleKernel);
    bundleIterations = new QSpinBox(bundle);
    bundleIterations->setObjectName("bundleIterationsSP");
    bundleIterations->setRange(1, 50);
    bundleIterations->setValue(d.iterations);
    bundleIterations->setToolTip(
        tr("Rounds of moving, smoothing and sampling (default %1)").arg(d.iterations));
    bundleForm->addRow(tr("Iterations :"), bundleIterations);
    // With 1.0 as the upper end the kernel can stay as it is or shrink, but not grow from round to
    // round: starting at 20, a factor of 0.9 gives 18 and then 16.2.
    bundleShrink = decimalBox("bundleShrinkSP", 0.5, 1.0, 0.05, d.shrink,
                              tr("The kernel's factor from one round to the next (default "
                                 "%1): smaller makes the later rounds finer")
                                  .arg(d.shrink),
                              bundle);
    bundleForm->addRow(tr("Kernel factor :"), bundleShrink);
    bundleSmoothing = decimalBox("bundleSmoothingSP", 0.0, 1.0, 0.05, d.smoothing,
                                 tr("Weight of its neighbours' mean that each point takes in "
                                    "each of the two smoothing passes of a round, 0 to 1 "
                                    "(default %1)")
                                     .arg(d.smoothing),
                                 bundle);
    bundleForm->addRow(tr("Smoothing :"), bundleSmoothing);
    // The lower end is 0.05 and not 0, so that each round keeps some share of the move.
    bundleStep = decimalBox("bundleStepSP", 0.05, 1.0, 0.05, d.step,
                            tr("Share of the move up the density taken per round, 0 to 1 "
                               "(default %1); a point moves at most this times the kernel "
                               "radius across its edge")
                                .arg(d.step),
                            bundle);
    bundleForm->addRow(tr("Step :"), bundleStep);
    bundleSpacing = decimalBox("bundleSpacingSP", 0.5, 32.0, 0.5, d.spacing,
                               tr("Distance between an edge's sample points, in %1 (default "
                                  "%2): smaller follows the density more closely and takes "
                                  "longer")
                                   .arg(grid)
                                   .arg(d.spacing),
                               bundle);
    bundleForm->addRow(tr("Spacing :"), bundleSpacing);
    bundleNodeLink = new QCheckBox(tr("In the node-link drawing too"), bundle);
    bundleNodeLink->setObjectName("bundleNodeLinkCB");
    bundleNodeLink->setToolTip(tr("The graph's own drawing shows the bundles too once they are "
                                  "ready: under the splat where the graph's image is kept (the "
                                  "panel's \"Keep graph image\"). Off by default: the "
                                  "node-link drawing keeps the straight edges"));
    bundleForm->addRow(bundleNodeLink);

    // After the defaults, so that building emits nothing.
    const auto modified = &SplattingExtrasWidget::extrasModified;
    // Check boxes and checkable groups report through clicked, which Qt sends for a user's click
    // but not for setChecked(). The arguments of the connected signals are dropped, as
    // extrasModified() takes none. The fold headers are left out on purpose of the rule that
    // folding emits nothing.
    connect(colorBar, &QCheckBox::clicked, this, modified);
    connect(equalised, &QCheckBox::clicked, this, modified);
    connect(autoEqualised, &QCheckBox::clicked, this, modified);
    connect(weight, qOverload<int>(&QComboBox::currentIndexChanged), this, modified);
    connect(contours, &QGroupBox::clicked, this, modified);
    connect(levels, qOverload<int>(&QSpinBox::valueChanged), this, modified);
    connect(lineWidth, qOverload<double>(&QDoubleSpinBox::valueChanged), this, modified);
    // Goes through a slot, because a click only opens the colour dialog: the signal must wait
    // until a colour has been accepted.
    connect(lineColor, &QPushButton::clicked, this, &SplattingExtrasWidget::pickContourColor);
    connect(preview, qOverload<int>(&QComboBox::currentIndexChanged), this, modified);
    connect(refinement, qOverload<int>(&QComboBox::currentIndexChanged), this, modified);
    connect(settle, qOverload<int>(&QSpinBox::valueChanged), this, modified);
    connect(budget, qOverload<int>(&QSpinBox::valueChanged), this, modified);
    connect(cpu, &QCheckBox::clicked, this, modified);
    connect(bundle, &QGroupBox::clicked, this, modified);
    connect(bundleNodeLink, &QCheckBox::clicked, this, modified);
    connect(bundleIterations, qOverload<int>(&QSpinBox::valueChanged), this, modified);
    for (QDoubleSpinBox *value :
         {bundleKernel, bundleShrink, bundleSmoothing, bundleStep, bundleSpacing})
        connect(value, qOverload<double>(&QDoubleSpinBox::valueChanged), this, modified);
}

bool SplattingExtrasWidget::bundlingEnabled() const {
    return bundle->isChecked();
}

// Tells the state of this check box alone, which stays checked while bundling is switched off;
// bundlingEnabled() has to be asked as well.
bool SplattingExtrasWidget::bundlesInNodeLink() const {
    return bundleNodeLink->isChecked();
}

// Starts from the defaults and overwrites the six values that have a control; others, such as
// grid, keep their default. The values are returned also while bundling is off.
cvn::bundling::Parameters SplattingExtrasWidget::bundlingParameters() const {
    cvn::bundling::Parameters p;
    p.kernel = float(bundleKernel->value());
    p.iterations = bundleIterations->value();
    p.shrink = float(bundleShrink->value());
    p.smoothing = float(bundleSmoothing->value());
    p.step = float(bundleStep->value());
    p.spacing = float(bundleSpacing->value());
    return p;
}

bool SplattingExtrasWidget::colorBarShown() const {
    return colorBar->isChecked();
}

bool SplattingExtrasWidget::cpuWhereSoftware() const {
    return cpu->isChecked();
}

bool SplattingExtrasWidget::autoEqualise() const {
    return autoEqualised->isChecked();
}

bool SplattingExtrasWidget::equalisedMapping() const {
    return equalised->isChecked();
}

// Entry 0 means no property, and an index of -1 means no entry at all; both give the empty name.
// The other entries are property names as setWeightChoices() received them.
std::string SplattingExtrasWidget::weightPropertyName() const {
    return weight->currentIndex() <= 0 ? std::string() : weight->currentText().toStdString();
}

bool SplattingExtrasWidget::contoursEnabled() const {
    return contours->isChecked();
}

// Answers with the number in the box even while the contours are off, so contoursEnabled() decides
// whether it counts.
int SplattingExtrasWidget::contourLevels() const {
    return levels->value();
}

float SplattingExtrasWidget::contourWidth() const {
    return static_cast<float>(lineWidth->value());
}

cvn::Color SplattingExtrasWidget::contourColor() const {
    return color;
}

// Keeps the colour and paints the button with it. It emits nothing, so code can set a colour
// without a change being reported; pickContourColor() sends the signal itself.
void SplattingExtrasWidget::setContourColor(const cvn::Color &c) {
    color = c;
    lineColor->setStyleSheet(QString("QPushButton { background-color: rgba(%1,%2,%3,%4)}")
                                 .arg(c.getR())
                                 .arg(c.getG())
                                 .arg(c.getB())
                                 .arg(c.getA()));
}

ProgressiveMode SplattingExtrasWidget::previewMode() const {
    return modeOf(preview);
}

ProgressiveMode SplattingExtrasWidget::refinementMode() const {
    return modeOf(refinement);
}

int SplattingExtrasWidget::settleTime() const {
    return settle->value();
}

int SplattingExtrasWidget::frameBudget() const {
    return budget->value();
}

// Rebuilds the list and looks the chosen name up again, since its position may have moved: with
// "b" chosen, the new names "a", "b" put it at index 2. If "b" is gone, the choice falls back to
// entry 0 without a signal, so a caller that depends on the weight should read
// weightPropertyName() afterwards.
void SplattingExtrasWidget::setWeightChoices(const QStringList &names) {
    const QString current = weight->currentIndex() > 0 ? weight->currentText() : QString();
    // clear(), the first addItem() and setCurrentIndex() can each change the current index; the
    // blocker holds the combo box's signals back until the function returns.
    const QSignalBlocker quiet(weight);
    weight->clear();
    weight->addItem(tr(noWeight));
    weight->addItems(names);
    // findText() gives -1 for a name that is not there, and 0 would be the entry for no weight, so
    // only results above 0 are kept.
    const int keep = current.isEmpty() ? -1 : weight->findText(current, Qt::MatchExactly);
    weight->setCurrentIndex(keep > 0 ? keep : 0);
}

void SplattingExtrasWidget::pickContourColor() {
    const QColor picked =
        QColorDialog::getColor(QColor(color.getR(), color.getG(), color.getB(), color.getA()), this,
                               QString(), QColorDialog::ShowAlphaChannel);
    // An invalid colour means that the dialog was cancelled: the old colour stays and nothing is
    // emitted.
    if (!picked.isValid())
        return;
    // The colour is stored before the signal goes out, so a listener that calls contourColor()
    // already gets the new one.
    setContourColor(cvn::Color(picked.red(), picked.green(), picked.blue(), picked.alpha()));
    emit extrasModified();
}
