#ifndef SPLATTINGEXTRASWIDGET_H
#define SPLATTINGEXTRASWIDGET_H

#include "EdgeBundling.h"

#include <corvena/Color.h>

#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QSpinBox;

/// How a quick-frame behaviour of the renderer is chosen: by how slow full frames are, always
/// (where the widget allows quick frames), or never.
enum class ProgressiveMode { Auto, On, Off };

/// The settings that help reading the density: the colour bar, the equalised mapping, the
/// weight each element counts with and the contour lines; and how quick frames keep big
/// graphs fluid. Shown below the splatting panel; like it, the getters read the controls
/// when called. At its defaults the picture is the one the panel alone gives.
///
/// Each of its groups ("readingGroup", "quickFramesGroup", "bundleGroup") can be folded away
/// under its title, a checkable button ("readingGroupOpenCB", "quickFramesGroupOpenCB",
/// "bundleGroupOpenCB", checked while open) that a host remembers like the controls; folding
/// emits nothing.
class SplattingExtrasWidget : public QWidget {
    Q_OBJECT
public:
    explicit SplattingExtrasWidget(QWidget *parent = nullptr);

    /// The colour bar with values over the view, where the view shows overlays.
    bool colorBarShown() const;
    /// Histogram equalisation of the field instead of the panel's log or linear mapping.
    bool equalisedMapping() const;
    /// Equalisation of a picture that the panel's mapping would leave in one colour: most of
    /// its covered pixels in the top quarter of the scale.
    bool autoEqualise() const;
    /// The numeric property each element counts with; empty for 1 each.
    std::string weightPropertyName() const;
    bool contoursEnabled() const;
    int contourLevels() const;
    /// In logical pixels.
    float contourWidth() const;
    cvn::Color contourColor() const;
    void setContourColor(const cvn::Color &color);

    /// Previews of the last complete picture moved with the camera while it moves.
    ProgressiveMode previewMode() const;
    /// Pictures whose count is drawn in pieces over frames.
    ProgressiveMode refinementMode() const;
    /// How long the camera must be still before the full frame, in ms.
    int settleTime() const;
    /// The time a frame of a picture drawn in pieces may take, in ms.
    int frameBudget() const;
    /// Counting (and the passes after it) on the CPU where OpenGL rasterises in software,
    /// which the CPU's cores do many times faster; off: always through OpenGL.
    bool cpuWhereSoftware() const;

    /// Edges drawn along their bundles (off by default), and the bundler's parameters.
    bool bundlingEnabled() const;
    /// The bundles drawn by the node-link drawing too (seen under the splat where the panel
    /// keeps the graph's image, and in its exports).
    bool bundlesInNodeLink() const;
    cvn::bundling::Parameters bundlingParameters() const;

    /// The numeric properties the graph offers as weights; the current one stays chosen
    /// when it is among them, otherwise none is. Emits nothing.
    void setWeightChoices(const QStringList &names);

signals:
    /// Once per change the user makes.
    void extrasModified();

private:
    void pickContourColor();

    QCheckBox *colorBar = nullptr;
    QCheckBox *equalised = nullptr;
    QCheckBox *autoEqualised = nullptr;
    QComboBox *weight = nullptr;
    QGroupBox *contours = nullptr;
    QSpinBox *levels = nullptr;
    QDoubleSpinBox *lineWidth = nullptr;
    QPushButton *lineColor = nullptr;
    cvn::Color color{0, 0, 0, 255};
    QComboBox *preview = nullptr;
    QComboBox *refinement = nullptr;
    QSpinBox *settle = nullptr;
    QSpinBox *budget = nullptr;
    QCheckBox *cpu = nullptr;
    QGroupBox *bundle = nullptr;
    QDoubleSpinBox *bundleKernel = nullptr, *bundleShrink = nullptr, *bundleSmoothing = nullptr,
                   *bundleStep = nullptr, *bundleSpacing = nullptr;
    QSpinBox *bundleIterations = nullptr;
    QCheckBox *bundleNodeLink = nullptr;
};

#endif
