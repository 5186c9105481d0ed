// The panel's tooltips and the values a host saves besides its controls.
#include "GraphSplattingInteractorConfigWidget.h"
#include "GraphSplattingPanelExtras.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>

#include <gtest/gtest.h>

// Checks two helpers on a freshly built panel: setPanelToolTips, which must explain the controls
// without changing button texts, and addPanelValues, which gives the panel named child objects
// whose "value" property holds a colour or a colour scale as text. The second test writes through
// those properties and reads the result from the panel's own getters, then reads the text back, so
// both directions of the text form are covered. Rejected text must keep the earlier value, and no
// write may emit configModified. Each helper has to run before its tooltips or child objects are
// looked up.
TEST(PanelExtras, EveryControlSaysWhatItDoesAndLabelsStay) {
    GraphSplattingInteractorConfigWidget panel;
    QStringList textsBefore;
    for (auto *b : panel.findChildren<QAbstractButton *>())
        textsBefore << b->text();
    setPanelToolTips(&panel);

    QStringList controls;
    for (QWidget *w : panel.findChildren<QWidget *>()) {
        // A group box counts only when checkable, since otherwise it is just a frame. The colour
        // scale widget is compared by pointer, so it counts whatever its class.
        const bool control =
            qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
            qobject_cast<QComboBox *>(w) ||
            (qobject_cast<QGroupBox *>(w) && static_cast<QGroupBox *>(w)->isCheckable()) ||
            w == panel.colorScaleWidget;
        // The tab bar's own scroll buttons are Qt's.
        if (!control || w->objectName().startsWith("qt_") ||
            qobject_cast<QTabBar *>(w->parentWidget()))
            continue;
        controls << w->objectName();
        EXPECT_GT(w->toolTip().size(), 20) << qPrintable(w->objectName());
    }
    // Without this floor, a filter that matched nothing would let the loop pass with no tooltip
    // checked.
    EXPECT_GE(controls.size(), 22);
    // Spin boxes name their unit, or say they have none.
    for (QAbstractSpinBox *s : panel.findChildren<QAbstractSpinBox *>())
        EXPECT_TRUE(s->toolTip().contains(QRegularExpression("pixel|no unit")))
            << qPrintable(s->objectName());
    QStringList textsAfter;
    for (auto *b : panel.findChildren<QAbstractButton *>())
        textsAfter << b->text();
    EXPECT_EQ(textsAfter, textsBefore);
}

TEST(PanelExtras, ColoursAndScaleReadAndWrittenAsText) {
    GraphSplattingInteractorConfigWidget panel;
    addPanelValues(&panel);
    QSignalSpy modified(&panel, &GraphSplattingInteractorConfigWidget::configModified);
    QObject *ambient = panel.findChild<QObject *>("ambientColor");
    QObject *scale = panel.findChild<QObject *>("colorScale");
    ASSERT_TRUE(ambient && scale && panel.findChild<QObject *>("diffuseColor") &&
                panel.findChild<QObject *>("specularColor"));
    EXPECT_EQ(ambient->property("value").toString(), "255,255,255,255");

    // setProperty returns true only for a property the class declares; an unknown name would
    // become a dynamic property and return false.
    ASSERT_TRUE(ambient->setProperty("value", "10,20,30,40"));
    EXPECT_EQ(panel.getAmbientColor(), cvn::Color(10, 20, 30, 40));

    // Nine significant digits are enough to bring any float back unchanged; 0.333333343 is the
    // float nearest to one third.
    const QString bands = "bands;0:1,2,3,255;0.333333343:4,5,6,255;0.75:7,8,9,128";
    scale->setProperty("value", bands);
    EXPECT_FALSE(panel.currentColorScale().isGradient());
    EXPECT_EQ(panel.currentColorScale().stopCount(), 3u);
    // In bands a stop's colour holds until the next stop, so 0.8, past the last stop at 0.75,
    // takes that stop's colour.
    EXPECT_EQ(panel.currentColorScale().getColorAtPos(0.8f), cvn::Color(7, 8, 9, 128));
    EXPECT_EQ(scale->property("value").toString(), bands) << "positions kept exactly";

    // Text that is not a colour or a scale leaves the value alone.
    const cvn::ColorScale kept = panel.currentColorScale();
    // In order: empty, no stops, unknown kind, position above 1, three channels, position not a
    // number, channel above 255.
    for (const char *bad : {"", "gradient", "wavy;0:1,2,3,4", "gradient;2:1,2,3,4",
                            "gradient;0:1,2,3", "gradient;x:1,2,3,4", "bands;0:1,2,3,256"})
        scale->setProperty("value", bad);
    EXPECT_EQ(panel.currentColorScale(), kept);
    for (const char *bad : {"", "1,2,3", "1,2,3,4,5", "a,b,c,d", "-1,0,0,0", "300,0,0,0"})
        ambient->setProperty("value", bad);
    EXPECT_EQ(panel.getAmbientColor(), cvn::Color(10, 20, 30, 40));
    EXPECT_EQ(modified.count(), 0) << "the host notifies once after a restore";
}
