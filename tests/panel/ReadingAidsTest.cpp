// The reading aids' widget and the colour bar's arithmetic and painting.
#include "ColorBar.h"
#include "SplattingExtrasWidget.h"

#include <corvena/ColorScale.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using splatscale::Mapping;
using splatscale::Scale;

namespace {

// A change a user makes to a control, and whether the widget's getters show it.
struct Change {
    // Handed to SCOPED_TRACE, so a failed expectation names the change that caused it.
    const char *what;
    // The tests' closures capture their locals by reference, so a Change must not outlive the test
    // body that builds it.
    std::function<void()> make;
    // Run after make, so it has to ask the widget's getters at that moment rather than hold a
    // value read earlier.
    std::function<bool()> seen;
};

// Each change emits extrasModified once and shows in the getters.
template <std::size_t N>
void expectEachChangeEmitsOnce(SplattingExtrasWidget &w, const Change (&changes)[N]) {
    // The spy records during the emission itself, so the counts below need no event loop.
    QSignalSpy spy(&w, &SplattingExtrasWidget::extrasModified);
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        // Without the reset the counts would add up, and the second change would already read 2.
        spy.clear();
        // The changes run in order on one widget. Qt's change signals stay quiet when a control is
        // set to the value it has, so each entry must differ from the state the earlier ones left,
        // or the count is 0.
        c.make();
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(c.seen());
    }
}

// Every control: at the defaults that leave the picture as it was (the automatic
// equalisation takes only pictures of one colour), one signal per change, a tooltip, and a
// name of its own for --set.
TEST(ReadingAids, DefaultsLeaveThePictureAndEachChangeEmitsOnce) {
    SplattingExtrasWidget w;
    EXPECT_TRUE(w.colorBarShown());
    EXPECT_FALSE(w.equalisedMapping());
    EXPECT_TRUE(w.autoEqualise()) << "a picture of one colour is equalised at the defaults";
    EXPECT_EQ(w.weightPropertyName(), "");
    EXPECT_FALSE(w.contoursEnabled());
    // Attached only after the defaults were read, so it counts just the changes that follow.
    QSignalSpy spy(&w, &SplattingExtrasWidget::extrasModified);
    w.findChild<QCheckBox *>("colorBarCB")->click();
    w.findChild<QCheckBox *>("equalisedMappingCB")->click();
    w.findChild<QCheckBox *>("autoEqualiseCB")->click();
    auto *contours = w.findChild<QGroupBox *>("contoursGB");
    // setChecked() emits toggled but not clicked, which a real mouse click would also emit, so the
    // next line sends clicked by hand. Both together may give only one extrasModified.
    contours->setChecked(true);
    emit contours->clicked(true);
    w.findChild<QSpinBox *>("contourLevelsSP")->setValue(3);
    w.findChild<QDoubleSpinBox *>("contourWidthSP")->setValue(2.5);
    // Three check boxes, the contour group, the levels and the width make six. The two spin box
    // values must differ from the defaults, or their signals would not come.
    EXPECT_EQ(spy.count(), 6);
    EXPECT_FALSE(w.colorBarShown());
    EXPECT_TRUE(w.equalisedMapping());
    EXPECT_FALSE(w.autoEqualise());
    EXPECT_EQ(w.contourLevels(), 3);
    EXPECT_FLOAT_EQ(w.contourWidth(), 2.5f);
    for (const char *name :
         {"colorBarCB", "equalisedMappingCB", "autoEqualiseCB", "weightPropertyCB", "contoursGB",
          "contourLevelsSP", "contourWidthSP", "contourColorButton"}) {
        SCOPED_TRACE(name);
        // The search goes through all descendants by object name, so a size of 1 proves both that
        // the name exists and that no other widget shares it. The assertion also guards found[0].
        const auto found = w.findChildren<QWidget *>(name);
        ASSERT_EQ(found.size(), 1);
        EXPECT_FALSE(found[0]->toolTip().isEmpty());
    }
}

// The quick-frame controls: the renderer's defaults, one signal per change, the value read
// back, a tooltip with the unit, and names of their own for --set.
TEST(QuickFrameControls, DefaultsAreTheRenderersAndEachChangeEmitsOnce) {
    SplattingExtrasWidget w;
    EXPECT_EQ(w.previewMode(), ProgressiveMode::Auto);
    EXPECT_EQ(w.refinementMode(), ProgressiveMode::Auto);
    EXPECT_EQ(w.settleTime(), 150);
    EXPECT_EQ(w.frameBudget(), 100);
    auto *preview = w.findChild<QComboBox *>("previewModeCB");
    auto *refinement = w.findChild<QComboBox *>("refinementModeCB");
    auto *settle = w.findChild<QSpinBox *>("settleTimeSP");
    auto *budget = w.findChild<QSpinBox *>("frameBudgetSP");
    // findChild() gives null when no child has that name and type, and all four are dereferenced
    // from here on.
    ASSERT_TRUE(preview && refinement && settle && budget);
    for (QComboBox *box : {preview, refinement})
        EXPECT_EQ(box->count(), 3);
    for (QSpinBox *box : {settle, budget})
        EXPECT_TRUE(box->toolTip().contains("milliseconds")) << qPrintable(box->objectName());

    // The order matters: both boxes start at Auto, so choosing Auto can emit only after another
    // mode was chosen, which is why "refinement auto" follows "refinement off". The last row asks
    // for 0 while the budget stands at 30: the control holds it at 1, which is still a change and
    // so still one signal. The settle time, in contrast, accepts 0.
    const Change changes[] = {
        {"preview on", [&] { preview->setCurrentText("On"); },
         [&] { return w.previewMode() == ProgressiveMode::On; }},
        {"preview off", [&] { preview->setCurrentText("Off"); },
         [&] { return w.previewMode() == ProgressiveMode::Off; }},
        {"refinement on", [&] { refinement->setCurrentText("On"); },
         [&] { return w.refinementMode() == ProgressiveMode::On; }},
        {"refinement off", [&] { refinement->setCurrentText("Off"); },
         [&] { return w.refinementMode() == ProgressiveMode::Off; }},
        {"refinement auto", [&] { refinement->setCurrentText("Auto"); },
         [&] { return w.refinementMode() == ProgressiveMode::Auto; }},
        {"settle time", [&] { settle->setValue(400); }, [&] { return w.settleTime() == 400; }},
        {"no settle time", [&] { settle->setValue(0); }, [&] { return w.settleTime() == 0; }},
        {"frame budget", [&] { budget->setValue(30); }, [&] { return w.frameBudget() == 30; }},
        {"budget below 1 ms", [&] { budget->setValue(0); }, [&] { return w.frameBudget() == 1; }},
    };
    expectEachChangeEmitsOnce(w, changes);
    for (const char *name :
         {"quickFramesGroup", "previewModeCB", "refinementModeCB", "settleTimeSP", "frameBudgetSP"})
        EXPECT_EQ(w.findChildren<QWidget *>(name).size(), 1) << name;
    // The mode boxes have no unit to look for, so their tooltips are held only to a length of more
    // than 40 characters.
    for (QWidget *control : {static_cast<QWidget *>(preview), static_cast<QWidget *>(refinement)})
        EXPECT_GT(control->toolTip().size(), 40) << qPrintable(control->objectName());
}

// The bundling controls: off by default with the bundler's defaults, one signal per change,
// the value read back, a tooltip with the default, and names of their own for --set.
TEST(BundleControls, OffByDefaultAndEachChangeEmitsOnce) {
    SplattingExtrasWidget w;
    EXPECT_FALSE(w.bundlingEnabled()) << "the default picture has straight edges";
    // Compares the whole struct, so a default changed in the bundler's Parameters has to show in
    // the controls too.
    EXPECT_EQ(w.bundlingParameters(), cvn::bundling::Parameters{});
    auto *group = w.findChild<QGroupBox *>("bundleGB");
    ASSERT_TRUE(group);
    EXPECT_FALSE(w.bundlesInNodeLink());
    // Fetches the parameters anew at each call, so every check below sees the state after its
    // change.
    const auto p = [&] { return w.bundlingParameters(); };
    // The group is switched on first, because an unchecked group box disables the controls inside
    // it and click() does nothing on a disabled button. The f suffixes matter: the getters give
    // floats, and 0.7 narrowed to float is about 0.69999999, which is not equal to the double 0.7.
    const Change changes[] = {
        {"on",
         [&] {
             group->setChecked(true);
             emit group->clicked(true);
         },
         [&] { return w.bundlingEnabled(); }},
        {"kernel", [&] { w.findChild<QDoubleSpinBox *>("bundleKernelSP")->setValue(40); },
         [&] { return p().kernel == 40.f; }},
        {"iterations", [&] { w.findChild<QSpinBox *>("bundleIterationsSP")->setValue(5); },
         [&] { return p().iterations == 5; }},
        {"factor", [&] { w.findChild<QDoubleSpinBox *>("bundleShrinkSP")->setValue(0.7); },
         [&] { return p().shrink == 0.7f; }},
        {"smoothing", [&] { w.findChild<QDoubleSpinBox *>("bundleSmoothingSP")->setValue(0.2); },
         [&] { return p().smoothing == 0.2f; }},
        {"step", [&] { w.findChild<QDoubleSpinBox *>("bundleStepSP")->setValue(0.5); },
         [&] { return p().step == 0.5f; }},
        {"spacing", [&] { w.findChild<QDoubleSpinBox *>("bundleSpacingSP")->setValue(4); },
         [&] { return p().spacing == 4.f; }},
        {"in the node-link drawing", [&] { w.findChild<QCheckBox *>("bundleNodeLinkCB")->click(); },
         [&] { return w.bundlesInNodeLink(); }},
    };
    expectEachChangeEmitsOnce(w, changes);
    for (const char *name :
         {"bundleGroup", "bundleGB", "bundleKernelSP", "bundleIterationsSP", "bundleShrinkSP",
          "bundleSmoothingSP", "bundleStepSP", "bundleSpacingSP", "bundleNodeLinkCB"}) {
        SCOPED_TRACE(name);
        const auto found = w.findChildren<QWidget *>(name);
        ASSERT_EQ(found.size(), 1);
        // The outer bundleGroup only has to exist once; the other eight names must also state
        // their default in the tooltip.
        if (std::string(name) != "bundleGroup") {
            EXPECT_TRUE(found[0]->toolTip().contains("default")) << qPrintable(found[0]->toolTip());
        }
    }
}

// The weight choices follow the graph without a signal; the chosen one stays while offered.
TEST(ReadingAids, WeightChoicesKeepTheCurrentOneWhileOffered) {
    SplattingExtrasWidget w;
    QSignalSpy spy(&w, &SplattingExtrasWidget::extrasModified);
    w.setWeightChoices({"cluster", "weight"});
    auto *box = w.findChild<QComboBox *>("weightPropertyCB");
    // Looked up by its text, so the test does not depend on which index the entry has.
    box->setCurrentIndex(box->findText("weight"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(w.weightPropertyName(), "weight");
    // "weight" moves from second to first among the choices, so a selection kept by index instead
    // of by name would now give "other".
    w.setWeightChoices({"weight", "other"});
    EXPECT_EQ(w.weightPropertyName(), "weight");
    w.setWeightChoices({"other"});
    EXPECT_EQ(w.weightPropertyName(), "") << "a property gone counts as none";
    // Even the call that dropped the chosen property emitted nothing, so whoever renews the
    // choices has to read the name again.
    EXPECT_EQ(spy.count(), 1);
}

// Positions and values are each other's inverse, as the shaders map them.
TEST(ColorBarScale, PositionsAndValuesRoundTrip) {
    // The maximum of 255 makes 1 + max = 256, a power of two, which gives the round eighth. The
    // linear case below reaches the same eighth with 8 / 64, and the same cube root turns it into
    // 1/2.
    Scale log{Mapping::Logarithmic, 0.f, 255.f, {}, 0.f};
    EXPECT_NEAR(log.position(1.0), 0.5, 1e-6) << "log(2) / log(256) = 1/8, cube root 1/2";
    Scale linear{Mapping::Linear, 0.f, 64.f, {}, 0.f};
    EXPECT_NEAR(linear.position(8.0), 0.5, 1e-6);
    std::vector<float> values;
    // Squares from 0.001 to 1000, crowded at the low end. The 500th is 250000 / 1000 = 250, so
    // half of the values lie at or below it and its rank puts it at 0.5, with no cube root.
    for (int i = 1; i <= 1000; ++i)
        values.push_back(float(i * i) / 1000.f);
    Scale equalised{Mapping::Equalised, 0.f, 1000.f,
                    splatscale::equalisationTable(values.data(), values.size(), 1000.f), 0.001f};
    EXPECT_NEAR(equalised.position(250.0), 0.5, 0.01) << "the median value sits mid-scale";
    for (const Scale *s : {&log, &linear, &equalised})
        for (double p : {0.1, 0.3, 0.5, 0.8, 0.95}) {
            SCOPED_TRACE(p);
            // Goes from position to value and back. The two formulas invert up to rounding; the
            // equalised scale works from a table, so it is allowed 0.01.
            EXPECT_NEAR(s->position(s->value(p)), p, s == &equalised ? 0.01 : 1e-6);
        }
    EXPECT_EQ(log.low(), 0.0);
    EXPECT_EQ(linear.high(), 64.0);
}

// Ticks: both ends, ascending, clear of each other; powers of ten under log.
TEST(ColorBarScale, TicksHoldTheEndsAndRoundValues) {
    // A short logarithmic range, one over several powers of ten, and a linear one that starts at 2
    // instead of 0.
    const Scale cases[] = {{Mapping::Logarithmic, 0.f, 7.6f, {}, 0.f},
                           {Mapping::Logarithmic, 0.f, 12000.f, {}, 0.f},
                           {Mapping::Linear, 2.f, 37.f, {}, 0.f}};
    for (const Scale &s : cases) {
        const auto ticks = splatscale::ticks(s);
        // Both ends and at least one tick between them; it also keeps front() and back() off an
        // empty vector.
        ASSERT_GE(ticks.size(), 3u);
        EXPECT_EQ(ticks.front().position, 0.0);
        EXPECT_EQ(ticks.back().position, 1.0);
        EXPECT_EQ(ticks.back().value, s.max);
        // A gap of at least 0.08 of the bar also proves the ascending order; the 1e-9 forgives
        // rounding.
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_GE(ticks[i].position - ticks[i - 1].position, 0.08 - 1e-9);
        // The ends are left out: they carry the range's own limits, such as 7.6, which need not be
        // round.
        for (std::size_t i = 1; i + 1 < ticks.size(); ++i) {
            const double v = ticks[i].value;
            if (s.mapping == Mapping::Logarithmic) {
                // Divides out the power of ten: 200 has a logarithm of about 2.3, floored to 2, so
                // 200 / 100 = 2. The 1e-9 keeps a logarithm that rounds just below a whole number
                // from being floored one too low, which would give 10 instead of 1. Mantissas of
                // 1, 2 and 5 pass.
                const double mantissa = v / std::pow(10.0, std::floor(std::log10(v) + 1e-9));
                EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                            std::abs(mantissa - 5) < 1e-9)
                    << v;
            } else {
                // Between 2 and 37 the inner ticks must be multiples of 5. A value a little below
                // a multiple would leave a remainder near 5 and fail.
                EXPECT_NEAR(std::fmod(v, 5.0), 0.0, 1e-9) << v;
            }
        }
    }
    EXPECT_EQ(splatscale::formatValue(0), "0");
    EXPECT_EQ(splatscale::formatValue(1.294), "1.3");
    // Two significant digits would turn this into 1.5e+02, so it pins down that such values print
    // as whole numbers.
    EXPECT_EQ(splatscale::formatValue(153.4), "153");
    EXPECT_EQ(splatscale::formatValue(123456), "1.2e+05");
}

// Dark ink in a light box on a light view, light ink in a dark box on a dark one; the held
// mark makes the box taller.
TEST(ColorBarPainting, ReadableOnLightAndDarkBackgrounds) {
    cvn::ColorScale colors(true);
    colors.setColorScale({cvn::Color(0, 255, 0, 255), cvn::Color(255, 0, 0, 255)}, true);
    const Scale s{Mapping::Logarithmic, 0.f, 20.f, {}, 0.f};
    for (const QColor &background : {QColor(Qt::white), QColor(Qt::black)}) {
        SCOPED_TRACE(background.name().toStdString());
        const bool light = background == QColor(Qt::white);
        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(background);
        QRectF box, held;
        {
            // The inner scope ends the painter before the image's pixels are read.
            QPainter p(&image);
            box = splatscale::paintColorBar(p, image.size(), s, colors, {"edges per pixel", false},
                                            background);
            // Painted on the same image as the first bar, so the ink counted below is what remains
            // after both calls.
            held = splatscale::paintColorBar(p, image.size(), s, colors, {"edges per pixel", true},
                                             background);
        }
        ASSERT_FALSE(box.isEmpty());
        EXPECT_GT(held.height(), box.height());
        EXPECT_LE(box.right(), 400.0);
        int ink = 0;
        // Starts 2 pixels inside the box, so that its edge is not counted as ink.
        for (int y = int(box.top()) + 2; y < int(box.bottom()) - 2; ++y)
            for (int x = int(box.left()) + 2; x < int(box.right()) - 2; ++x) {
                const int g = qGray(image.pixel(x, y));
                // The limits keep the bar's own colours out of the count: qGray gives 127 for the
                // pure green end and 87 for the pure red one, neither below 60 nor above 200.
                ink += light ? g < 60 : g > 200;
            }
        EXPECT_GT(ink, 50) << "text in the contrasting colour";
    }
    // The box is opaque: a picture under it does not show through its padding.
    QImage picture(400, 300, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 30));
    QRectF box;
    {
        QPainter p(&picture);
        box = splatscale::paintColorBar(p, picture.size(), s, colors, {"edges per pixel", false},
                                        Qt::white);
    }
    ASSERT_FALSE(box.isEmpty());
    // Four pixels in from the lower left corner lies in the padding. It must be exactly white,
    // since any blend with the red picture would change it.
    EXPECT_EQ(picture.pixelColor(int(box.left()) + 4, int(box.bottom()) - 4), QColor(Qt::white));
    // Never filled, because only the returned rectangle is looked at: an empty one tells the
    // caller that the bar did not fit.
    QImage tiny(60, 40, QImage::Format_ARGB32);
    // Declared after the image, so it is destroyed first; a painter must end before its device
    // goes.
    QPainter p(&tiny);
    EXPECT_TRUE(
        splatscale::paintColorBar(p, tiny.size(), s, colors, {"x", false}, Qt::white).isEmpty())
        << "no bar where it does not fit";
}

} // namespace
