/*
 * Gives the splatting panel its help texts, keeps the relief's controls enabled in step with two
 * switches, and offers the swatch colours and the colour scale as text. For the text, colorText
 * and scaleText write what parseColor and parseScale read back, and PanelValue objects tie these
 * pairs to the panel through lambdas that capture its pointer. Those objects have the panel as
 * parent and the signal connections have it as context, so both end with it. The panel's widgets
 * must exist before the three public functions run, as they are dereferenced without a test.
 */
#include "GraphSplattingPanelExtras.h"

#include "GraphSplattingInteractorConfigWidget.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

using cvn::Color;
using cvn::ColorScale;

// The callables are moved in and owned here, but what they capture must outlive this object.
// Neither is tested before a call, and calling an empty std::function throws
// std::bad_function_call.
PanelValue::PanelValue(const QString &name, Getter get, Setter set, QObject *parent)
    : QObject(parent), get_(std::move(get)), set_(std::move(set)) {
    // The name is the key a saved value is matched by, so changing one cuts the link to values
    // saved under the old name.
    setObjectName(name);
}

void setPanelToolTips(GraphSplattingInteractorConfigWidget *p) {
    const auto tip = [](QWidget *w, const QString &text) { w->setToolTip(text); };
    tip(p->colorScaleWidget, QObject::tr("The colours the splat field is mapped to, from its "
                                         "smallest value (left) to its largest (right)."));
    tip(p->configureColorScaleButton,
        QObject::tr("Choose the colours of the scale, and whether they blend or form bands."));
    tip(p->edgeSplattingRB, QObject::tr("Splat the edges: each pixel counts the edges "
                                        "crossing it."));
    tip(p->nodeSplattingRB, QObject::tr("Splat the nodes: each pixel counts the nodes "
                                        "covering it."));
    tip(p->logMappingRB, QObject::tr("Map the density to colours on a logarithmic scale: "
                                     "sparse areas stay visible next to dense ones."));
    tip(p->linearMappingRB, QObject::tr("Map the density to colours in proportion to it."));
    tip(p->diffuseSplattingGB,
        QObject::tr("Blur the density with a Gaussian kernel; off shows the raw counts."));
    tip(p->diffuseRadiusSP, QObject::tr("Radius of the blur kernel, in screen pixels (at most "
                                        "what the GPU allows)."));
    tip(p->edgesSplattingSigmaSP,
        QObject::tr("Standard deviation of the Gaussian blur, in screen pixels: larger "
                    "spreads each element further."));
    tip(p->adjustSplattingToZoomCB,
        QObject::tr("Normalise the colours by the densest pixel in view at each frame; off "
                    "keeps the extremes found when the settings last changed."));
    tip(p->keepGraphImageCB, QObject::tr("Draw the graph itself under the splat instead of "
                                         "clearing the view to its background."));
    tip(p->edgeSplattingRestrictionCB,
        QObject::tr("Leave out edges whose two ends are both outside the view (faster when "
                    "zoomed in)."));
    tip(p->bumpmapGB, QObject::tr("Light the splat field as a relief instead of mapping it "
                                  "to the colour scale."));
    tip(p->normalMapFilterCB, QObject::tr("Edge filter that derives the relief's slopes from "
                                          "the field; the size is its window in pixels."));
    tip(p->scaleFactorSP, QObject::tr("Height of the relief: multiplies the field's slopes "
                                      "(no unit; negative turns hills into valleys)."));
    tip(p->densityColorMappingRB,
        QObject::tr("Colour the relief by the density through the colour scale."));
    tip(p->graphColorsRB, QObject::tr("Colour the relief by the edges' own colours "
                                      "(edge splatting only)."));
    tip(p->meanGraphColorsRB, QObject::tr("Colour the relief by the mean colour of the edges "
                                          "crossing each pixel (edge splatting only)."));
    tip(p->ambientButton, QObject::tr("Colour of the light that reaches every point of the "
                                      "relief; click to choose."));
    tip(p->diffuseButton, QObject::tr("Colour of the light reflected by slopes facing it; "
                                      "click to choose."));
    tip(p->specularCB, QObject::tr("Add highlights where the relief reflects the light "
                                   "towards the viewer."));
    tip(p->specularButton, QObject::tr("Colour of the highlights; click to choose."));
    tip(p->specularExponentSP,
        QObject::tr("Shininess of the highlights (Phong exponent, no unit): larger gives "
                    "smaller, sharper highlights."));
}

void linkReliefControls(GraphSplattingInteractorConfigWidget *p) {
    // The states are worked out from the two check boxes, not from a signal's argument, so the
    // same lambda serves three signals and the first call, in whatever order they come.
    const auto update = [p] {
        const bool relief = p->bumpmapGB->isChecked();
        // Inside the relief's group box; set here too, as a restore leaves the group box's
        // own switch of its children out.
        QWidget *const reliefOnly[] = {
            p->groupBox_3,    p->normalMapFilterCB, p->label_6,
            p->scaleFactorSP, p->groupBox_4,        p->densityColorMappingRB,
            p->graphColorsRB, p->meanGraphColorsRB, p->groupBox_5};
        for (QWidget *w : reliefOnly)
            w->setEnabled(relief);
        // Both switches count: with the relief off, a specularCB that is still checked enables
        // nothing.
        const bool specular = relief && p->specularCB->isChecked();
        QWidget *const specularOnly[] = {p->label_9, p->specularButton, p->label_10,
                                         p->specularExponentSP};
        for (QWidget *w : specularOnly)
            w->setEnabled(specular);
    };
    // With p as context object, Qt drops these connections when the panel is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(p->bumpmapGB, &QGroupBox::toggled, p, update);
    QObject::connect(p->specularCB, &QCheckBox::toggled, p, update);
    QObject::connect(p, &GraphSplattingInteractorConfigWidget::configModified, p, update);
    // No signal has fired yet, so this first call matches the widgets to the check states the
    // panel starts with.
    update();
}

namespace {

// The casts to unsigned make each component print as a number rather than risk being taken for a
// character. Opaque red gives "255,0,0,255".
QString colorText(const Color &c) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(unsigned(c.getR()))
        .arg(unsigned(c.getG()))
        .arg(unsigned(c.getB()))
        .arg(unsigned(c.getA()));
}

// Takes exactly four whole numbers from 0 to 255, with spaces around them allowed: "255, 0, 0,
// 128" passes, "1,2,3" and "256,0,0,0" do not. *out is written only on success, so a caller keeps
// its old value on failure.
bool parseColor(const QString &text, Color *out) {
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return false;
    unsigned v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = fields[i].trimmed().toUInt(&ok);
        // toUInt refuses empty fields, fractions and negative numbers through ok. The upper bound
        // needs its own test, as the cast to uint8_t below would turn 256 into 0.
        if (!ok || v[i] > 255)
            return false;
    }
    *out = Color(std::uint8_t(v[0]), std::uint8_t(v[1]), std::uint8_t(v[2]), std::uint8_t(v[3]));
    return true;
}

QString scaleText(const ColorScale &scale) {
    QStringList parts{scale.isGradient() ? QStringLiteral("gradient") : QStringLiteral("bands")};
    // Nine significant digits bring a float back exactly. QString::number writes a decimal point
    // whatever the locale, which is what QLocale::c() expects in parseScale.
    for (const auto &[pos, color] : scale.getColorMap())
        parts << QString::number(double(pos), 'g', 9) + QLatin1Char(':') + colorText(color);
    return parts.join(QLatin1Char(';'));
}

// Needs the kind, in lower case, and at least one stop. The scale is built in a local and assigned
// at the end, so one bad stop leaves *out as it was.
bool parseScale(const QString &text, ColorScale *out) {
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() < 2 ||
        (parts[0] != QLatin1String("gradient") && parts[0] != QLatin1String("bands")))
        return false;
    ColorScale scale(parts[0] == QLatin1String("gradient"));
    for (int i = 1; i < parts.size(); ++i) {
        // Without a colon this is -1 and left(-1) yields the whole text, which may well read as a
        // number; the test of colon below is what refuses such a stop.
        const int colon = parts[i].indexOf(QLatin1Char(':'));
        bool ok = false;
        const double pos = QLocale::c().toDouble(parts[i].left(colon), &ok);
        Color color;
        // The range is written as a negated "inside" test so that NaN, for which both comparisons
        // are false, is refused too.
        if (colon < 0 || !ok || !(pos >= 0 && pos <= 1) ||
            !parseColor(parts[i].mid(colon + 1), &color))
            return false;
        scale.setColorAtPos(float(pos), color);
    }
    *out = scale;
    return true;
}

} // namespace

// The panel owns the four objects through the parent argument, which is why the results of new are
// not kept. A second call would add a second set under the same names.
void addPanelValues(GraphSplattingInteractorConfigWidget *panel) {
    const std::pair<const char *, QPushButton *> swatches[] = {
        {"ambientColor", panel->ambientButton},
        {"diffuseColor", panel->diffuseButton},
        {"specularColor", panel->specularButton}};
    // The init-capture button = button copies the pointer into the closure; C++17 does not let a
    // lambda capture a structured binding by its bare name.
    for (const auto &[name, button] : swatches)
        new PanelValue(
            QString::fromLatin1(name),
            [panel, button = button] { return colorText(panel->getButtonColor(button)); },
            [panel, button = button](const QString &text) {
                Color c;
                if (!parseColor(text, &c))
                    return false;
                panel->setButtonBackgroundColor(button, c);
                return true;
            },
            panel);
    new PanelValue(
        QStringLiteral("colorScale"), [panel] { return scaleText(panel->currentColorScale()); },
        [panel](const QString &text) {
            ColorScale scale;
            if (!parseScale(text, &scale))
                return false;
            // The panel has no setter; the scale it hands out is its own member, which the
            // preview widget paints from.
            const_cast<ColorScale &>(panel->currentColorScale()) = scale;
            // The assignment goes past the panel's own code, so the preview has to be told to
            // repaint with the new colours.
            panel->colorScaleWidget->update();
            return true;
        },
        panel);
}
