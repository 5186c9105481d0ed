// The splatting configuration panel: defaults, form, signals, swatches and dialogs.
#include "GraphSplattingFilterNames.h"
#include "GraphSplattingInteractorConfigWidget.h"

#include <corvena/Color.h>
#include <corvena/ColorScale.h>
#include <corvena/ColorScaleConfigDialog.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QMetaMethod>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Qt's signal-spy hook (exported by QtCore, declared in its private headers).
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject *caller, int signalOrMethodIndex, void **argv);
    using EndCallback = void (*)(QObject *caller, int signalOrMethodIndex);
    // The order of the four members has to match Qt's own struct, because QtCore reads them
    // through the pointer it is given. The test below also fills them by position.
    BeginCallback signal_begin_callback, slot_begin_callback;
    EndCallback signal_end_callback, slot_end_callback;
};
// QtCore keeps the pointer and not a copy, so the set must stay alive until another one, or null,
// is registered.
Q_CORE_EXPORT void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet *callback_set);

using cvn::Color;
using Panel = GraphSplattingInteractorConfigWidget;

namespace {

// Compares with == and no tolerance, floats included, so expected values must be ones the getters
// return exactly, such as 3.0f. On failure both sides are printed, which lets the table rows below
// get by with a single expression each.
template <typename A, typename E>
::testing::AssertionResult same(const A &actual, const E &expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << ::testing::PrintToString(actual)
                                         << ", expected " << ::testing::PrintToString(expected);
}

// A panel on screen, so that clicks reach its controls as a user's would.
struct ShownPanel {
    // The panel is a direct member, so it closes and is destroyed with this object. Each test or
    // table row that makes its own ShownPanel therefore starts from untouched defaults.
    Panel panel;
    ShownPanel() {
        panel.show();
        // A non-fatal check, because the fatal assertions return from the enclosing function and
        // do not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    // Brings the tab holding w to the front, since hidden controls get no clicks.
    void reveal(QWidget *w) {
        // Looks for the page that contains w at any depth. If no page does, the current tab stays
        // as it is. The switch does not add to the configModified counts, as the "switching tabs"
        // case confirms.
        for (int i = 0; i < panel.tabWidget->count(); ++i)
            if (panel.tabWidget->widget(i)->isAncestorOf(w))
                panel.tabWidget->setCurrentIndex(i);
    }
};

void clickButton(ShownPanel &p, QAbstractButton *button) {
    p.reveal(button);
    // The centre suits a push button. A check box or radio button can be much wider than its text,
    // so its centre may be empty space that ignores the click, and the point is replaced with the
    // middle of the indicator below.
    QPoint at = button->rect().center();
    QStyleOptionButton opt;
    // initFrom fills in only the state common to all widgets, such as rectangle, font and palette;
    // the text has to be added by hand before the style is asked for the indicator's place.
    opt.initFrom(button);
    opt.text = button->text();
    // Check boxes and radio buttons react only near their indicator and text.
    if (qobject_cast<QCheckBox *>(button))
        at = button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, button).center();
    else if (qobject_cast<QRadioButton *>(button))
        at =
            button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, button).center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

// Clicks the box's own check mark. A checkable group box toggles only when the click hits its
// indicator or title, so the position comes from the style and not from the widget's centre, which
// belongs to the child controls.
void clickGroupBoxCheck(ShownPanel &p, QGroupBox *box) {
    p.reveal(box);
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box->alignment();
    // The style lays out the title row from this option, so it has to name the check box, and the
    // label if there is a title, as the group box does when it draws itself. Otherwise the
    // rectangle could differ from the real one.
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox;
    if (!box->title().isEmpty())
        opt.subControls |= QStyle::SC_GroupBoxLabel;
    opt.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
    const QRect check =
        box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, check.center());
}

void keyOn(ShownPanel &p, QWidget *w, Qt::Key key) {
    p.reveal(w);
    // The press and release go straight to w, so it needs no keyboard focus first. Spin boxes
    // answer Up and Down with one step, and a combo box moves to the neighbouring item.
    QTest::keyClick(w, key);
}

// Runs `handle` on the first modal widget shown while it lives, from inside the dialog's
// own event loop; `handled()` tells whether a dialog appeared at all.
class ModalDriver {
public:
    // Create the driver before the click that opens the dialog: that click does not return until
    // the dialog is closed, and only the timer, polling every 5 ms within the dialog's loop, can
    // act meanwhile. The handler must therefore close the dialog, by accept or reject, or the test
    // would wait on it.
    explicit ModalDriver(std::function<void(QWidget *)> handle) : handle_(std::move(handle)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == nullptr || done_)
                return;
            // Marked done and stopped before the handler runs, so that events processed inside the
            // handler cannot start it a second time.
            done_ = true;
            timer_.stop();
            handle_(modal);
        });
        timer_.start();
    }
    bool handled() const { return done_; }

private:
    std::function<void(QWidget *)> handle_;
    // Owned by the driver, so destroying the driver also ends the polling and the connection whose
    // lambda holds its this pointer. A driver that saw no dialog leaves nothing running behind.
    QTimer timer_;
    bool done_ = false;
};

void rejectDialog(QWidget *w) {
    // The cast both checks that the modal widget is a dialog and gives access to reject. The
    // signature fits ModalDriver, so the function also serves directly as a handler.
    auto *dialog = qobject_cast<QDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
}

// Keeps the colours in the order the map yields them and drops each stop's position, so comparing
// two results says nothing about where the stops lie.
std::vector<Color> colorsOf(const cvn::ColorScale &scale) {
    std::vector<Color> colors;
    for (const auto &stop : scale.getColorMap())
        colors.push_back(stop.second);
    return colors;
}

const std::vector<Color> defaultScale = {Color(0, 255, 0, 255), Color(0, 0, 255, 255),
                                         Color(255, 255, 0, 255), Color(255, 0, 0, 255),
                                         Color(79, 0, 0, 255)};

// One row of a table test: the name goes into the failure trace, and the function returns its own
// verdict so that rows can compare values of different types.
struct Check {
    const char *name;
    std::function<::testing::AssertionResult(Panel &)> check;
};

TEST(ConfigWidget, NewPanelDefaults) {
    const Check checks[] = {
        {"mapping type", [](Panel &p) { return same(p.getMappingType(), 0); }},
        {"splatting enabled", [](Panel &p) { return same(p.splattingEnabled(), true); }},
        {"radius", [](Panel &p) { return same(p.getSplattingRadius(), 5); }},
        {"radius range",
         [](Panel &p) {
             // Minimum, maximum and step are compared as one vector, so a failure prints all three
             // together.
             return same(std::vector<int>{p.diffuseRadiusSP->minimum(),
                                          p.diffuseRadiusSP->maximum(),
                                          p.diffuseRadiusSP->singleStep()},
                         std::vector<int>{1, 1000000000, 1});
         }},
        {"sigma", [](Panel &p) { return same(p.getSplattingSigma(), 3.0f); }},
        {"sigma range",
         [](Panel &p) {
             // decimals() is an int and is converted to fit the vector. SpinBoxRanges relies on
             // the ten decimals when it stores 1.0123456789 and reads it back.
             return same(std::vector<double>{p.edgesSplattingSigmaSP->minimum(),
                                             p.edgesSplattingSigmaSP->maximum(),
                                             p.edgesSplattingSigmaSP->singleStep(),
                                             double(p.edgesSplattingSigmaSP->decimals())},
                         std::vector<double>{0.0, 100000000.0, 1.0, 10.0});
         }},
        {"edge splatting", [](Panel &p) { return same(p.edgeSplatting(), true); }},
        {"adjust to zoom", [](Panel &p) { return same(p.adjustSplattingToZoom(), true); }},
        {"bump mapping", [](Panel &p) { return same(p.bumpmapSplatting(), true); }},
        {"ambient", [](Panel &p) { return same(p.getAmbientColor(), Color(255, 255, 255, 255)); }},
        {"diffuse", [](Panel &p) { return same(p.getDiffuseColor(), Color(0, 0, 0, 255)); }},
        {"specular on", [](Panel &p) { return same(p.useSpecular(), true); }},
        {"specular colour",
         [](Panel &p) { return same(p.getSpecularColor(), Color(150, 150, 150, 255)); }},
        {"specular exponent", [](Panel &p) { return same(p.getSpecularExponent(), 32.0f); }},
        {"specular exponent range",
         [](Panel &p) {
             return same(std::vector<int>{p.specularExponentSP->minimum(),
                                          p.specularExponentSP->maximum(),
                                          p.specularExponentSP->singleStep()},
                         std::vector<int>{0, 10000, 1});
         }},
        {"filter", [](Panel &p) { return same(p.getNormalMapFilterName(), std::string("9x9")); }},
        {"filter items",
         [](Panel &p) {
             // The order matters as well as the texts: the default "9x9" is index 4, and the Up
             // key in the filter case of ConfigModifiedPerControl must land on index 3, "Prewitt
             // 5x5".
             std::vector<std::string> items;
             for (int i = 0; i < p.normalMapFilterCB->count(); ++i)
                 items.push_back(p.normalMapFilterCB->itemText(i).toStdString());
             return same(items, std::vector<std::string>{"Sobel 3x3", "Sobel 5x5", "Prewitt 3x3",
                                                         "Prewitt 5x5", "9x9"});
         }},
        {"filter index", [](Panel &p) { return same(p.normalMapFilterCB->currentIndex(), 4); }},
        {"keep background",
         [](Panel &p) { return same(p.keepOriginalGraphImageInBackground(), false); }},
        {"scale factor", [](Panel &p) { return same(p.getBumpmappingScaleFactor(), 10.0f); }},
        {"scale factor range",
         [](Panel &p) {
             return same(std::vector<double>{p.scaleFactorSP->minimum(), p.scaleFactorSP->maximum(),
                                             p.scaleFactorSP->singleStep(),
                                             double(p.scaleFactorSP->decimals())},
                         std::vector<double>{-1000.0, 1000.0, 1.0, 2.0});
         }},
        {"restriction", [](Panel &p) { return same(p.edgeSplattingRestriction(), false); }},
        {"graph colours", [](Panel &p) { return same(p.useGraphColorsForDiffuseMap(), false); }},
        {"mean graph colours",
         [](Panel &p) { return same(p.useMeanGraphColorsForDiffuseMap(), false); }},
        {"density colour mapping",
         [](Panel &p) { return same(p.densityColorMappingRB->isChecked(), true); }},
        {"gradient", [](Panel &p) { return same(p.gradientColorScale(), true); }},
        {"colour scale",
         [](Panel &p) { return same(colorsOf(p.currentColorScale()), defaultScale); }},
        {"preview shows the current scale",
         [](Panel &p) { return same(p.colorScaleWidget->getColorScale(), defaultScale); }},
        {"opens on the bump-mapping tab",
         [](Panel &p) { return same(p.tabWidget->currentWidget(), p.tab_2); }},
        {"panel object name",
         [](Panel &p) {
             return same(p.objectName(),
                         QStringLiteral("GraphSplattingInteractorConfigWidgetData"));
         }},
        {"initial size", [](Panel &p) { return same(p.size(), QSize(324, 859)); }},
    };
    // One panel serves all rows, which works because they only read from it. It is never shown, so
    // the size row sees the size set during construction and not one chosen by a window system.
    Panel panel;
    for (const Check &c : checks) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.check(panel));
    }
}

TEST(ConfigWidget, ConstructionEmitsNothing) {
    // A signal emitted inside the constructor has no receiver yet, so watch emissions
    // through Qt's signal-spy hook, which sees every activation.
    static int emissions = 0;
    // The hook takes plain function pointers, so its lambda cannot capture and has to reach both
    // counters as statics. They are set again below because statics keep their values if the test
    // is repeated in one process.
    static int signalIndex = 0;
    signalIndex = 0;
    // The hook reports a signal by its number among signals only, with inherited ones first.
    // Counting the signals of QWidget and its bases therefore gives the number of the first signal
    // the panel itself declares, which the MetaObject test pins as configModified.
    for (int i = 0; i < QWidget::staticMetaObject.methodCount(); ++i)
        if (QWidget::staticMetaObject.method(i).methodType() == QMetaMethod::Signal)
            ++signalIndex;
    emissions = 0;
    QSignalSpyCallbackSet hooks{[](QObject *caller, int index, void **) {
                                    // Child controls emit signals of their own during
                                    // construction. Comparing the meta-object lets only the panel
                                    // through, and the index then singles out one of its signals.
                                    if (caller->metaObject() == &Panel::staticMetaObject &&
                                        index == signalIndex)
                                        ++emissions;
                                },
                                nullptr, nullptr, nullptr};
    // Registered before the panel exists, so emissions from within the constructor are seen. The
    // inner block destroys the panel while the hook is still in place.
    qt_register_signal_spy_callbacks(&hooks);
    {
        ShownPanel p;
        // Delivers whatever the constructor and show() left queued, so that a delayed emission
        // would be counted too.
        QApplication::processEvents();
        EXPECT_EQ(emissions, 0);
        // The hook does see the panel's signal.
        clickButton(p, p.panel.graphColorsRB);
        // Guards the zero above: with a wrong signalIndex or class test the count would stay at 0
        // and the earlier expectation would pass without proving anything.
        EXPECT_EQ(emissions, 1);
    }
    // Must happen before hooks goes out of scope, or later signals in the process would call
    // through a dangling pointer.
    qt_register_signal_spy_callbacks(nullptr);
}

// emissions is an exact count, so a control wired to the signal twice fails just as an unwired one
// does. The after check then shows that the getter reports the new state.
struct SignalCase {
    const char *name;
    std::function<void(ShownPanel &)> act;
    int emissions;
    std::function<::testing::AssertionResult(Panel &)> after;
};

::testing::AssertionResult nothingElse(Panel &) {
    return ::testing::AssertionSuccess();
}

// The click returns only once the dialog has been rejected, so the caller can inspect the panel
// right away. The last check separates a cancelled dialog from a button that opened none.
void cancelColorDialog(ShownPanel &p, QPushButton *swatch) {
    ModalDriver driver([](QWidget *w) {
        ASSERT_NE(qobject_cast<QColorDialog *>(w), nullptr);
        rejectDialog(w);
    });
    clickButton(p, swatch);
    EXPECT_TRUE(driver.handled());
}

TEST(ConfigWidget, ConfigModifiedPerControl) {
    // Rows that click an already checked radio button still expect one emission, so the signal
    // follows the click and not a change of state. The cancelled swatch dialogs likewise expect
    // one with the colour unchanged, while the cancelled colour-scale dialog expects none.
    const SignalCase cases[] = {
        {"clicking linear mapping", [](ShownPanel &p) { clickButton(p, p.panel.linearMappingRB); },
         1, [](Panel &p) { return same(p.getMappingType(), 1); }},
        {"clicking the already checked logarithmic mapping",
         [](ShownPanel &p) { clickButton(p, p.panel.logMappingRB); }, 1,
         [](Panel &p) { return same(p.getMappingType(), 0); }},
        {"unchecking splatting",
         [](ShownPanel &p) { clickGroupBoxCheck(p, p.panel.diffuseSplattingGB); }, 1,
         [](Panel &p) {
             // Switching splatting off must leave the radius at 5, so the two values are checked
             // together.
             return same(std::make_pair(p.splattingEnabled(), p.getSplattingRadius()),
                         std::make_pair(false, 5));
         }},
        {"radius up", [](ShownPanel &p) { keyOn(p, p.panel.diffuseRadiusSP, Qt::Key_Up); }, 1,
         [](Panel &p) { return same(p.getSplattingRadius(), 6); }},
        {"radius down at its minimum",
         [](ShownPanel &p) {
             // The single emission expected here belongs to this call, which changes the value
             // from 5 to 1. The Down key then finds the spin box at its minimum, changes nothing
             // and adds no signal.
             p.panel.diffuseRadiusSP->setValue(1);
             keyOn(p, p.panel.diffuseRadiusSP, Qt::Key_Down);
         },
         1, [](Panel &p) { return same(p.getSplattingRadius(), 1); }},
        {"sigma up", [](ShownPanel &p) { keyOn(p, p.panel.edgesSplattingSigmaSP, Qt::Key_Up); }, 1,
         [](Panel &p) { return same(p.getSplattingSigma(), 4.0f); }},
        {"clicking the already checked edges",
         [](ShownPanel &p) { clickButton(p, p.panel.edgeSplattingRB); }, 1,
         [](Panel &p) { return same(p.edgeSplatting(), true); }},
        {"clicking nodes", [](ShownPanel &p) { clickButton(p, p.panel.nodeSplattingRB); }, 1,
         [](Panel &p) { return same(p.edgeSplatting(), false); }},
        {"unchecking zoom adjustment",
         [](ShownPanel &p) { clickButton(p, p.panel.adjustSplattingToZoomCB); }, 1,
         [](Panel &p) { return same(p.adjustSplattingToZoom(), false); }},
        {"cancelled ambient colour dialog",
         [](ShownPanel &p) { cancelColorDialog(p, p.panel.ambientButton); }, 1,
         [](Panel &p) {
             // Compares the style sheet text itself, so a cancelled dialog must not even rewrite
             // it in another form.
             return same(p.ambientButton->styleSheet(),
                         QStringLiteral("QPushButton { background-color: rgba(255,255,255,255)}"));
         }},
        {"cancelled diffuse colour dialog",
         [](ShownPanel &p) { cancelColorDialog(p, p.panel.diffuseButton); }, 1,
         [](Panel &p) { return same(p.getDiffuseColor(), Color(0, 0, 0, 255)); }},
        {"cancelled specular colour dialog",
         [](ShownPanel &p) { cancelColorDialog(p, p.panel.specularButton); }, 1,
         [](Panel &p) { return same(p.getSpecularColor(), Color(150, 150, 150, 255)); }},
        {"diffuse colour dialog returning pure red",
         [](ShownPanel &p) {
             ModalDriver driver([](QWidget *w) {
                 auto *dialog = qobject_cast<QColorDialog *>(w);
                 ASSERT_NE(dialog, nullptr);
                 // Set before accept(), because the dialog hands back the colour that is current
                 // when it is accepted.
                 dialog->setCurrentColor(QColor(255, 0, 0, 255));
                 dialog->accept();
             });
             clickButton(p, p.panel.diffuseButton);
             EXPECT_TRUE(driver.handled());
         },
         1,
         [](Panel &p) {
             // The sheet is where a swatch keeps its colour, so the exact text and the value read
             // back from it are checked together.
             return same(std::make_pair(p.diffuseButton->styleSheet(), p.getDiffuseColor()),
                         std::make_pair(
                             QStringLiteral("QPushButton { background-color: rgba(255,0,0,255)}"),
                             Color(255, 0, 0, 255)));
         }},
        {"unchecking bump mapping", [](ShownPanel &p) { clickGroupBoxCheck(p, p.panel.bumpmapGB); },
         1, [](Panel &p) { return same(p.bumpmapSplatting(), false); }},
        {"unchecking specular", [](ShownPanel &p) { clickButton(p, p.panel.specularCB); }, 1,
         [](Panel &p) { return same(p.useSpecular(), false); }},
        {"specular exponent up",
         [](ShownPanel &p) { keyOn(p, p.panel.specularExponentSP, Qt::Key_Up); }, 1,
         [](Panel &p) { return same(p.getSpecularExponent(), 33.0f); }},
        {"choosing the previous filter",
         [](ShownPanel &p) { keyOn(p, p.panel.normalMapFilterCB, Qt::Key_Up); }, 1,
         [](Panel &p) { return same(p.getNormalMapFilterName(), std::string(cvn::PREWITT_5X5)); }},
        {"checking keep background",
         [](ShownPanel &p) { clickButton(p, p.panel.keepGraphImageCB); }, 1,
         [](Panel &p) { return same(p.keepOriginalGraphImageInBackground(), true); }},
        {"scale factor up", [](ShownPanel &p) { keyOn(p, p.panel.scaleFactorSP, Qt::Key_Up); }, 1,
         [](Panel &p) { return same(p.getBumpmappingScaleFactor(), 11.0f); }},
        {"checking the restriction",
         [](ShownPanel &p) { clickButton(p, p.panel.edgeSplattingRestrictionCB); }, 1,
         [](Panel &p) { return same(p.edgeSplatting() && p.edgeSplattingRestriction(), true); }},
        {"clicking the already checked density colour mapping",
         [](ShownPanel &p) { clickButton(p, p.panel.densityColorMappingRB); }, 1, nothingElse},
        {"clicking graph colours", [](ShownPanel &p) { clickButton(p, p.panel.graphColorsRB); }, 1,
         [](Panel &p) {
             // Both flags start out false, since density mapping is checked by default. Testing
             // the pair shows that this click turns on one without the other; the next case
             // mirrors it.
             return same(std::make_pair(p.useGraphColorsForDiffuseMap(),
                                        p.useMeanGraphColorsForDiffuseMap()),
                         std::make_pair(true, false));
         }},
        {"clicking mean graph colours",
         [](ShownPanel &p) { clickButton(p, p.panel.meanGraphColorsRB); }, 1,
         [](Panel &p) {
             return same(std::make_pair(p.useGraphColorsForDiffuseMap(),
                                        p.useMeanGraphColorsForDiffuseMap()),
                         std::make_pair(false, true));
         }},
        {"cancelled colour-scale dialog",
         [](ShownPanel &p) {
             ModalDriver driver(rejectDialog);
             clickButton(p, p.panel.configureColorScaleButton);
             EXPECT_TRUE(driver.handled());
         },
         0,
         [](Panel &p) {
             // The colours and the gradient flag can be edited separately in the dialog, so both
             // are checked after the cancel.
             return same(std::make_pair(colorsOf(p.currentColorScale()), p.gradientColorScale()),
                         std::make_pair(defaultScale, true));
         }},
        // Only the user's clicks count for buttons, not programmatic state changes.
        {"setting a check box from code",
         [](ShownPanel &p) { p.panel.keepGraphImageCB->setChecked(true); }, 0, nothingElse},
        {"setting a group box from code",
         [](ShownPanel &p) { p.panel.bumpmapGB->setChecked(false); }, 0, nothingElse},
        {"re-selecting the current filter",
         [](ShownPanel &p) { p.panel.normalMapFilterCB->setCurrentIndex(4); }, 0, nothingElse},
        {"switching tabs",
         [](ShownPanel &p) {
             // Goes away from the opening tab, index 1, and back, so two real changes take place.
             // The other cases need this to be silent, because reveal switches tabs before it
             // clicks.
             p.panel.tabWidget->setCurrentIndex(0);
             p.panel.tabWidget->setCurrentIndex(1);
         },
         0, nothingElse},
    };
    for (const SignalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh panel, so no row depends on what an earlier one changed. The spy
        // is attached once the panel is on screen and counts only what act causes.
        ShownPanel p;
        QSignalSpy spy(&p.panel, &Panel::configModified);
        c.act(p);
        EXPECT_EQ(spy.count(), c.emissions);
        EXPECT_TRUE(c.after(p.panel));
    }
}

// Sets values from code to probe the limits: 0.0 is allowed for sigma, a radius of 0 is raised to
// the minimum of 1, and the scale factor accepts negatives. -12.5 is exact in binary, so the float
// comparison needs no tolerance.
TEST(ConfigWidget, SpinBoxRanges) {
    Panel panel;
    panel.edgesSplattingSigmaSP->setValue(0.0);
    EXPECT_EQ(panel.getSplattingSigma(), 0.0f);
    panel.edgesSplattingSigmaSP->setValue(1.0123456789);
    EXPECT_DOUBLE_EQ(panel.edgesSplattingSigmaSP->value(), 1.0123456789);
    panel.diffuseRadiusSP->setValue(0);
    EXPECT_EQ(panel.getSplattingRadius(), 1);
    panel.scaleFactorSP->setValue(-12.5);
    EXPECT_EQ(panel.getBumpmappingScaleFactor(), -12.5f);
}

TEST(ConfigWidget, UncheckedGroupBoxDisablesOnlyItsControls) {
    ShownPanel p;
    clickGroupBoxCheck(p, p.panel.diffuseSplattingGB);
    clickGroupBoxCheck(p, p.panel.bumpmapGB);
    // Fatal, because if a click missed its check mark the table below would fail row by row
    // without showing the cause.
    ASSERT_FALSE(p.panel.splattingEnabled());
    ASSERT_FALSE(p.panel.bumpmapSplatting());

    Panel &w = p.panel;
    // isEnabled() takes the ancestors into account, so normalMapFilterCB counts as disabled
    // although it sits in groupBox_3, one level below the unchecked box. The rows with true lie
    // outside both boxes and must stay usable.
    const std::vector<std::pair<QWidget *, bool>> expected = {
        {w.diffuseRadiusSP, false},
        {w.edgesSplattingSigmaSP, false},
        {w.label_4, false},
        {w.label_5, false},
        {w.normalMapFilterCB, false},
        {w.scaleFactorSP, false},
        {w.label_6, false},
        {w.groupBox_3, false},
        {w.edgeSplattingRB, true},
        {w.logMappingRB, true},
        {w.adjustSplattingToZoomCB, true},
        {w.configureColorScaleButton, true},
        {w.densityColorMappingRB, true},
        {w.graphColorsRB, true},
        {w.meanGraphColorsRB, true},
        {w.ambientButton, true},
        {w.diffuseButton, true},
        {w.specularCB, true},
        {w.specularButton, true},
        {w.specularExponentSP, true},
    };
    for (const auto &[widget, enabled] : expected) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->isEnabled(), enabled);
    }
    // A disabled control still reports its value.
    EXPECT_EQ(w.getSplattingRadius(), 5);
}

TEST(ConfigWidget, FormTexts) {
    Panel p;
    // Texts are compared exactly, including the trailing spaces of some labels and the line break
    // in the restriction text. The three swatch buttons have no text, since their background
    // colour is all they show.
    const std::vector<std::pair<QString, QString>> texts = {
        {p.windowTitle(), "Form"},
        {p.tabWidget->tabText(0), "Splatting configuration"},
        {p.tabWidget->tabText(1), "Bumpmapping configuration"},
        {p.label->text(), "Splat field color mapping:"},
        {p.label_2->text(), "min"},
        {p.label_3->text(), "max"},
        {p.configureColorScaleButton->text(), "Configure color scale"},
        {p.groupBox_2->title(), "Do splatting on :"},
        {p.edgeSplattingRB->text(), "edges"},
        {p.nodeSplattingRB->text(), "nodes"},
        {p.groupBox->title(), "Mapping type :"},
        {p.logMappingRB->text(), "logarithmic"},
        {p.linearMappingRB->text(), "linear"},
        {p.diffuseSplattingGB->title(), "Enable splatting"},
        {p.label_4->text(), "radius :"},
        {p.label_5->text(), "standard deviation :    "},
        {p.adjustSplattingToZoomCB->text(), "Adjust splatting to zoom"},
        {p.keepGraphImageCB->text(), "Keep original graph image in background"},
        {p.edgeSplattingRestrictionCB->text(),
         "Don't splat edges with source and target \nnode outside of the viewport"},
        {p.bumpmapGB->title(), "Enable bumpmapping"},
        {p.groupBox_3->title(), "Select filter for normal map :"},
        {p.label_6->text(), "Scale :"},
        {p.groupBox_4->title(), "Select Diffuse Map :"},
        {p.densityColorMappingRB->text(), "Density color mapping"},
        {p.graphColorsRB->text(), "Graph colors (edges only)"},
        {p.meanGraphColorsRB->text(), "Graph mean colors per pixel (edges only)"},
        {p.groupBox_5->title(), "Lighting configuration :"},
        {p.label_7->text(), "Ambient color :"},
        {p.label_8->text(), "Diffuse color :   "},
        {p.specularCB->text(), "Use specular"},
        {p.label_9->text(), "Specular color :"},
        {p.label_10->text(), "Specular exponent :"},
        {p.ambientButton->text(), ""},
        {p.diffuseButton->text(), ""},
        {p.specularButton->text(), ""},
    };
    // Converted to std::string so that a mismatch prints readable text.
    for (const auto &[actual, expected] : texts)
        EXPECT_EQ(actual.toStdString(), expected.toStdString());
    EXPECT_TRUE(p.label->font().bold());
}

TEST(ConfigWidget, FormParents) {
    Panel p;
    // Radio buttons are exclusive per parent, and a group box disables its children.
    const std::vector<std::pair<const char *, QWidget *>> parents = {
        {"frame", p.tab},
        {"colorScaleWidget", p.frame},
        {"configureColorScaleButton", p.frame},
        {"edgeSplattingRB", p.groupBox_2},
        {"nodeSplattingRB", p.groupBox_2},
        {"logMappingRB", p.groupBox},
        {"linearMappingRB", p.groupBox},
        {"diffuseRadiusSP", p.diffuseSplattingGB},
        {"edgesSplattingSigmaSP", p.diffuseSplattingGB},
        {"adjustSplattingToZoomCB", p.tab},
        {"keepGraphImageCB", p.tab},
        {"edgeSplattingRestrictionCB", p.tab},
        {"bumpmapGB", p.tab_2},
        {"groupBox_3", p.bumpmapGB},
        {"normalMapFilterCB", p.groupBox_3},
        {"scaleFactorSP", p.bumpmapGB},
        {"groupBox_4", p.tab_2},
        {"densityColorMappingRB", p.tab_2},
        {"graphColorsRB", p.tab_2},
        {"meanGraphColorsRB", p.tab_2},
        {"groupBox_5", p.tab_2},
        {"ambientButton", p.groupBox_5},
        {"specularExponentSP", p.groupBox_5},
    };
    // Each child is looked up by object name and not through the form's member, so the names are
    // checked as well. findChild searches the whole tree, which is why the direct parent has to be
    // compared separately.
    for (const auto &[name, parent] : parents) {
        SCOPED_TRACE(name);
        QWidget *child = p.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->parentWidget(), parent);
    }
    // The diffuse-map box is only a titled frame: its three radio buttons are children of tab_2,
    // where they exclude one another as siblings. Moving some of them into the box would split
    // that group.
    EXPECT_TRUE(p.groupBox_4->children().isEmpty());
    EXPECT_EQ(p.tabWidget->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(p.tabWidget->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(p.tabWidget->minimumSize(), QSize(250, 0));
    EXPECT_EQ(p.colorScaleWidget->minimumSize(), QSize(0, 30));
}

TEST(ConfigWidget, MetaObject) {
    Panel p;
    const QMetaObject *meta = p.metaObject();
    EXPECT_STREQ(meta->className(), "GraphSplattingInteractorConfigWidget");
    // Listed in meta-object order, signals before slots and each kind in order of declaration,
    // because the loop compares by position. ConstructionEmitsNothing relies on the signal being
    // first.
    const std::vector<std::pair<std::string, QMetaMethod::MethodType>> methods = {
        {"configModified()", QMetaMethod::Signal},
        {"configureColorScale()", QMetaMethod::Slot},
        {"emitconfigModifiedSignal()", QMetaMethod::Slot},
        {"pressAmbientColorButton()", QMetaMethod::Slot},
        {"pressDiffuseColorButton()", QMetaMethod::Slot},
        {"pressSpecularColorButton()", QMetaMethod::Slot},
    };
    // methodCount() includes inherited methods and methodOffset() is where the panel's own begin,
    // so the difference counts just those. An extra or a missing method fails here, before the
    // loop indexes them.
    ASSERT_EQ(meta->methodCount() - meta->methodOffset(), int(methods.size()));
    for (int i = 0; i < int(methods.size()); ++i) {
        const QMetaMethod m = meta->method(meta->methodOffset() + i);
        EXPECT_EQ(m.methodSignature().toStdString(), methods[i].first);
        EXPECT_EQ(m.methodType(), methods[i].second);
        if (m.methodType() == QMetaMethod::Slot) {
            EXPECT_EQ(m.access(), QMetaMethod::Private) << methods[i].first;
        }
    }
    // The form class is a second base, and its part of the object may start at another address
    // than the panel. The inner cast moves the pointer to that part before it becomes void; a
    // direct cast from &p would compare the wrong address.
    EXPECT_EQ(p.qt_metacast("Ui::GraphSplattingInteractorConfigWidgetData"),
              static_cast<void *>(static_cast<Ui::GraphSplattingInteractorConfigWidgetData *>(&p)));
    EXPECT_EQ(p.qt_metacast("GraphSplattingInteractorConfigWidget"), static_cast<void *>(&p));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // As an event filter it sees each event before the widget does. Qt drops the filter when this
    // object is destroyed.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        // Lets the event go on to the widget, so that counting does not stop it from painting.
        return false;
    }
};

TEST(ConfigWidget, AcceptedColorScaleDialogReplacesTheScale) {
    ShownPanel p;
    // A widget on a hidden tab gets no paint events, and the panel opens on the other tab.
    p.reveal(p.panel.colorScaleWidget);
    // Lets the paints caused by showing the panel and switching tabs happen before the counter is
    // attached.
    QApplication::processEvents();
    PaintCounter paints(p.panel.colorScaleWidget);
    // Stays at -1 if the signal never arrives, while 0 would mean that it came with no repaint
    // pending. The check after the dialog rejects both.
    int paintsAtSignal = -1;
    // The preview must already be marked for repainting when the signal goes out.
    QObject::connect(&p.panel, &Panel::configModified, [&] {
        // Carries out a pending repaint at once, inside the signal. The request is posted to the
        // top-level window, hence window(). If the panel scheduled its update only after emitting,
        // nothing would be painted here and the count would stay 0.
        QCoreApplication::sendPostedEvents(p.panel.window(), QEvent::UpdateRequest);
        paintsAtSignal = paints.count;
    });
    QSignalSpy spy(&p.panel, &Panel::configModified);

    // Filled inside the dialog handlers through reference captures and read after the click has
    // returned.
    cvn::ColorScale opened;
    cvn::ColorScale edited;
    ModalDriver edit([&](QWidget *w) {
        auto *dialog = qobject_cast<cvn::ColorScaleConfigDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        opened = dialog->getColorScale();
        dialog->setGradient(false);
        dialog->setStopColor(0, Color(1, 2, 3, 255));
        edited = dialog->getColorScale();
        // Discards paints from the time the dialog was open, leaving only those that follow its
        // acceptance.
        paints.count = 0;
        dialog->accept();
    });
    clickButton(p, p.panel.configureColorScaleButton);
    ASSERT_TRUE(edit.handled());

    EXPECT_EQ(colorsOf(opened), defaultScale);
    EXPECT_TRUE(opened.isGradient());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_GT(paintsAtSignal, 0);
    // The panel must hold the whole edited scale, stops and gradient flag alike. The preview is
    // checked separately, since it has its own getter.
    EXPECT_TRUE(p.panel.currentColorScale() == edited);
    EXPECT_FALSE(p.panel.gradientColorScale());
    EXPECT_EQ(p.panel.colorScaleWidget->getColorScale(), colorsOf(edited));

    // The preview now shows bands, the first in the new colour.
    const QImage image = p.panel.colorScaleWidget->grab().toImage();
    // Only stop 0 was edited, so the left edge shows the new colour and the right edge still has
    // the old last one. The middle row is used to stay away from the top and bottom borders.
    EXPECT_EQ(image.pixelColor(0, image.height() / 2), QColor(1, 2, 3));
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() / 2), QColor(79, 0, 0));

    // Reopened, the dialog starts from the edited scale.
    ModalDriver reopen([&](QWidget *w) {
        auto *dialog = qobject_cast<cvn::ColorScaleConfigDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        opened = dialog->getColorScale();
        dialog->reject();
    });
    clickButton(p, p.panel.configureColorScaleButton);
    ASSERT_TRUE(reopen.handled());
    EXPECT_TRUE(opened == edited);
    // Still the one emission from the accepted dialog; rejecting the second adds none.
    EXPECT_EQ(spy.count(), 1);
}

struct SwatchCase {
    const char *name;
    Color color;
    const char *sheet;
};

TEST(ConfigWidget, SwatchSheetRoundTrip) {
    const SwatchCase cases[] = {
        {"specular default", Color(150, 150, 150, 255),
         "QPushButton { background-color: rgba(150,150,150,255)}"},
        {"black", Color(0, 0, 0, 255), "QPushButton { background-color: rgba(0,0,0,255)}"},
        {"transparent odd channels", Color(1, 22, 203, 0),
         "QPushButton { background-color: rgba(1,22,203,0)}"},
        {"white", Color(255, 255, 255, 255),
         "QPushButton { background-color: rgba(255,255,255,255)}"},
    };
    // One panel is enough, because each row overwrites the sheet of the same button. A row checks
    // writing and reading apart: first the exact text, then the colour parsed from it. The
    // transparent row mixes one-, two- and three-digit channels and an alpha of 0.
    Panel p;
    for (const SwatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        p.setButtonBackgroundColor(p.specularButton, c.color);
        EXPECT_EQ(p.specularButton->styleSheet().toStdString(), c.sheet);
        EXPECT_EQ(p.getButtonColor(p.specularButton), c.color);
        EXPECT_EQ(p.getSpecularColor(), c.color);
    }
}

struct ForeignSheet {
    const char *name;
    const char *sheet;
    Color expected;
};

TEST(ConfigWidget, ButtonColorFromForeignSheets) {
    // The expected colours follow one reading: take the text after the first "rgba(", drop its
    // last two characters, split at commas and convert each field, with 0 for a non-number.
    // Missing fields leave black with alpha 255. In "rgba(1,2,3,4)" the cut removes "4)", so the
    // fourth field is empty and alpha is 0.
    const ForeignSheet cases[] = {
        {"empty sheet", "", Color(0, 0, 0, 255)},
        {"no rgba", "QPushButton { background-color: red }", Color(0, 0, 0, 255)},
        {"upper-case RGBA is not found", "RGBA(1,2,3,4)}", Color(0, 0, 0, 255)},
        {"rgba( at the very end", "x rgba(", Color(0, 0, 0, 255)},
        {"shorter than the closing characters", "rgba(1", Color(0, 0, 0, 255)},
        {"two fields", "rgba(1,2)}", Color(1, 2, 0, 255)},
        {"three fields", "rgba(7,8,9)}", Color(7, 8, 9, 255)},
        {"no closing brace loses the last digit", "rgba(1,2,3,4)", Color(1, 2, 3, 0)},
        {"without the writer's prefix", "rgba(10,20,30,40)}", Color(10, 20, 30, 40)},
        {"non-numeric field", "a { b: rgba(x,20,3y,40)}", Color(0, 20, 0, 40)},
        {"low 8 bits", "rgba(256,-1,300,511)}", Color(0, 255, 44, 255)},
        {"extra fields ignored", "rgba(1,2,3,4,5)}", Color(1, 2, 3, 4)},
        {"only the first rgba( counts", "rgba(1,2,3,4) rgba(5,6,7,8)}", Color(1, 2, 3, 0)},
    };
    Panel p;
    for (const ForeignSheet &c : cases) {
        SCOPED_TRACE(c.name);
        // Bypasses setButtonBackgroundColor, so the getter has to cope with text that the panel
        // did not write.
        p.ambientButton->setStyleSheet(QString::fromLatin1(c.sheet));
        EXPECT_EQ(p.getButtonColor(p.ambientButton), c.expected);
    }
}

} // namespace
