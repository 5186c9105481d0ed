#include "FrameSettings.h"

#include "GraphSplattingInteractorConfigWidget.h"

#include <QMetaObject>
#include <QPointer>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace cvn {

namespace {

auto tied(const MapSettings &s) {
    return std::tie(s.edgeSplatting, s.restrictToViewport, s.splatting, s.radius, s.sigma,
                    s.mapping, s.autoEqualise, s.logMapping, s.adjustToZoom, s.bumpmap, s.bumpScale,
                    s.normalFilter, s.graphColors, s.meanGraphColors, s.colorScale, s.weightName,
                    s.cpuCount, s.lookScale);
}

} // namespace

bool operator==(const MapSettings &a, const MapSettings &b) {
    return tied(a) == tied(b);
}

int MapSettings::blurRadius(int maximum) const {
    if (lookScale == 1.f)
        return radius;
    return std::clamp(static_cast<int>(std::lround(radius * lookScale)), 1, maximum);
}

int radiusInUse(GraphSplattingInteractorConfigWidget &panel, int maximum, bool &warnedClamp,
                float lookScale, bool onScreen) {
    const int wanted = panel.getSplattingRadius();
    QSpinBox *radiusBox = panel.diffuseRadiusSP;
    // What the box may show: the blur multiplies it by the display's scale.
    const int largest =
        onScreen ? std::max(1, int(double(maximum) / std::max(double(lookScale), 1.0))) : maximum;
    if (wanted <= largest || !onScreen) {
        const QVariant own = radiusBox->property("ownToolTip");
        if (onScreen && own.isValid() && radiusBox->toolTip() != own.toString())
            radiusBox->setToolTip(own.toString());
        return std::clamp(wanted, 1, maximum);
    }
    if (!radiusBox->property("ownToolTip").isValid())
        radiusBox->setProperty("ownToolTip", radiusBox->toolTip());
    const QString reason =
        largest == maximum
            ? QString("A radius beyond the largest picture side this GPU draws (%1 pixels) "
                      "changes nothing; the largest used is %1.")
                  .arg(maximum)
            : QString("A radius beyond the largest picture side this GPU draws (%1 pixels, "
                      "%2 at this display's scale) changes nothing; the largest used is %2.")
                  .arg(maximum)
                  .arg(largest);
    maximum = largest;
    if (!warnedClamp) {
        qWarning("Graph Splatting: radius %d asked; %s", wanted, qPrintable(reason));
        warnedClamp = true;
    }
    // The box shows the radius in use, and why; queued, as the change asks for a new setup.
    // Only if it still shows the radius asked: a change made before the queued call runs (a
    // click on "Restore defaults" waiting behind the frame) is not undone.
    QPointer<QSpinBox> box = panel.diffuseRadiusSP;
    QMetaObject::invokeMethod(
        box,
        [box, maximum, reason, wanted] {
            if (!box || box->value() != wanted)
                return;
            box->setValue(maximum);
            box->setToolTip(reason);
        },
        Qt::QueuedConnection);
    return maximum;
}

FrameSettings readFrameSettings(GraphSplattingInteractorConfigWidget &panel,
                                const SplattingExtrasWidget *extras, const ViewLook &look,
                                int maximumRadius, bool &warnedRadiusClamp) {
    FrameSettings s;
    MapSettings &m = s.maps;
    m.edgeSplatting = panel.edgeSplatting();
    m.restrictToViewport = panel.edgeSplattingRestriction();
    m.splatting = panel.splattingEnabled();
    m.radius = radiusInUse(panel, maximumRadius, warnedRadiusClamp, look.lookScale, look.onScreen);
    m.sigma = panel.getSplattingSigma();
    m.logMapping = panel.getMappingType() == 0;
    m.mapping =
        extras && extras->equalisedMapping()
            ? splatscale::Mapping::Equalised
            : (m.logMapping ? splatscale::Mapping::Logarithmic : splatscale::Mapping::Linear);
    m.autoEqualise = extras && extras->autoEqualise();
    m.adjustToZoom = panel.adjustSplattingToZoom();
    m.bumpmap = panel.bumpmapSplatting();
    m.bumpScale = panel.getBumpmappingScaleFactor();
    m.normalFilter = panel.getNormalMapFilterName();
    m.graphColors = panel.useGraphColorsForDiffuseMap();
    m.meanGraphColors = panel.useMeanGraphColorsForDiffuseMap();
    m.colorScale = panel.currentColorScale();
    if (extras)
        m.weightName = extras->weightPropertyName();
    m.lookScale = look.lookScale;
    // The environment's word is for a whole run (a benchmark of the GPU path, a driver whose
    // name misleads); the extras' for the view.
    const bool gpuAsked = qEnvironmentVariableIntValue("CORVENA_SPLAT_GPU") != 0;
    m.cpuCount = look.softwareGl && !gpuAsked && (!extras || extras->cpuWhereSoftware());

    OutputSettings &o = s.output;
    o.keepGraphImage = panel.keepOriginalGraphImageInBackground();
    o.background = look.background;
    o.bumpmap = m.bumpmap;
    o.ambient = panel.getAmbientColor();
    o.diffuse = panel.getDiffuseColor();
    o.specular = panel.getSpecularColor();
    o.useSpecular = panel.useSpecular();
    o.specularExponent = panel.getSpecularExponent();
    // Only the graph's blurred colours fade with the height; with node splatting the
    // edges-only choices leave the colour-mapped relief as it is.
    o.heightToAlpha = m.graphColorCondition();
    if (extras) {
        o.contours = {extras->contoursEnabled(), extras->contourLevels(), extras->contourWidth(),
                      extras->contourColor()};
        o.colorBar = extras->colorBarShown();
        s.bundles = {extras->bundlingEnabled(), extras->bundlingParameters(),
                     extras->bundlesInNodeLink()};
    }
    o.splatting = m.splatting;
    o.edgeSplatting = m.edgeSplatting;
    return s;
}

QuickFrameSettings readQuickFrameSettings(const SplattingExtrasWidget &extras) {
    return {extras.previewMode(), extras.refinementMode(), extras.settleTime(),
            extras.frameBudget()};
}

} // namespace cvn
