// The colour-scale dialog driven through its controls, as a user would.
#include <corvena/ColorScaleConfigDialog.h>
#include <corvena/ColorScalePresets.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

using namespace cvn;

namespace {

using Stops = std::vector<std::pair<float, Color>>;

const Color red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255), black(0, 0, 0);

// The pairs come out in the order the map iterates, which lets expectStops compare them by index.
// Both iterators must belong to one container, so getColorMap() has to hand out a reference, not a
// fresh copy.
Stops stopsOf(const ColorScale &s) {
    return Stops(s.getColorMap().begin(), s.getColorMap().end());
}

// Sets each stop at its stated position, whereas the list constructor used for `five` spreads its
// colours evenly over 0 to 1.
ColorScale custom(const Stops &stops, bool gradient) {
    ColorScale s(gradient);
    for (const auto &stop : stops)
        s.setColorAtPos(stop.first, stop.second);
    return s;
}

// A wrong count returns from this helper before the loop can index past the end of `expected`; the
// calling test still carries on. Positions get a small tolerance because values such as 1/3 are
// not exact floats, while colours must match exactly.
void expectStops(const ColorScale &scale, const Stops &expected) {
    const Stops got = stopsOf(scale);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].first, expected[i].first, 1e-5f);
        EXPECT_EQ(got[i].second, expected[i].second);
    }
}

// Alpha counts as a channel here, so two colours with equal red, green and blue still differ if
// their opacity does. The casts keep the subtraction signed.
int maxChannelDifference(const Color &a, const Color &b) {
    int d = 0;
    for (unsigned k = 0; k < 4; ++k)
        d = std::max(d, std::abs(int(a[k]) - int(b[k])));
    return d;
}

// `dialog` is null until open() is called. A test may call open() again, which destroys the
// previous dialog, so control pointers obtained before that must not be used afterwards.
class DialogTest : public ::testing::Test {
protected:
    void open(const ColorScale &scale) { dialog = std::make_unique<ColorScaleConfigDialog>(scale); }
    template <class T> T *control(const char *name) {
        // Looks the control up by object name and type together, so renaming a widget or changing
        // its class in the dialog fails here. ASSERT_NE cannot be used because the function
        // returns a value.
        T *c = dialog->findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(const char *button) {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }
    QPushButton *okButton() {
        return control<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok);
    }
    void selectStop(int row) { control<QListWidget>("stopList")->setCurrentRow(row); }
    // Runs the dialog modally, doing `whileOpen` from inside its event loop.
    int execWith(std::function<void()> whileOpen) {
        // exec() blocks, so the callback is queued first and runs once the dialog's own event loop
        // starts. It has to close the dialog, or exec() does not return.
        QTimer::singleShot(0, dialog.get(), std::move(whileOpen));
        return dialog->exec();
    }
    // Answers the next colour dialog with color (or cancels it).
    static void answerColorDialog(const QColor &color, bool accept = true) {
        // Call this before the click that opens the colour dialog, since that click blocks in a
        // nested event loop where this timer fires. The arguments are captured by value because
        // this function has returned by then.
        QTimer::singleShot(0, [color, accept] {
            auto *d = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr) << "a colour dialog is open";
            // The colour is set even when the answer is a cancel, so a dialog that wrongly took
            // over a rejected colour would be caught.
            d->setCurrentColor(color);
            accept ? d->accept() : d->reject();
        });
    }

    const ColorScale five{{red, green, blue, white, black}, true};
    std::unique_ptr<ColorScaleConfigDialog> dialog;
};

} // namespace

TEST_F(DialogTest, OpensOnTheScaleGiven) {
    open(five);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(control<QListWidget>("stopList")->count(), 5);
    EXPECT_TRUE(control<QCheckBox>("gradientCB")->isChecked());
    EXPECT_EQ(dialog->getColorScale(), five);
    EXPECT_EQ(dialog->currentStop(), 0);
    EXPECT_FALSE(control<QPushButton>("moveUpButton")->isEnabled()) << "first row selected";
}

TEST_F(DialogTest, CancelLeavesTheScaleUnchanged) {
    open(five);
    const int result = execWith([this] {
        selectStop(2);
        click("removeStopButton");
        click("addStopButton");
        control<QCheckBox>("gradientCB")->click();
        // Shows that the edits really changed the scale; without it, the equality after the cancel
        // could hold simply because nothing had happened.
        EXPECT_NE(dialog->getColorScale(), five);
        QTest::mouseClick(control<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialog->getColorScale(), five);
}

TEST_F(DialogTest, AcceptReturnsTheColourPickedForAStop) {
    open(five);
    const int result = execWith([this] {
        // Row 1 is the stop at 0.25. Its new colour has alpha 40, so the test also covers opacity
        // surviving the pick.
        selectStop(1);
        answerColorDialog(QColor(10, 20, 30, 40));
        click("colorButton");
        selectStop(3);
        answerColorDialog(QColor(1, 2, 3), false); // a cancelled pick changes nothing
        click("colorButton");
        QTest::mouseClick(okButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    expectStops(
        dialog->getColorScale(),
        {{0.f, red}, {0.25f, Color(10, 20, 30, 40)}, {0.5f, blue}, {0.75f, white}, {1.f, black}});
    EXPECT_TRUE(dialog->getColorScale().isGradient());
}

TEST_F(DialogTest, StopEditsKeepEvenStopsEven) {
    struct Case {
        const char *what;
        ColorScale start;
        int row;
        const char *button;
        // The selection follows the stop being edited: an added stop becomes current, a moved one
        // keeps the selection, and reversing three stops takes row 0 to row 2. After a removal the
        // same row number is expected, now holding the next stop.
        int currentAfter;
        Stops expected;
    };
    // These stops lie at 0, 0.5 and 1. Adding after row 0 takes the colour halfway between red and
    // green, 127.5 rounded to 128 per channel, and then respaces the four stops in steps of 1/3.
    const ColorScale three({red, green, blue}, true);
    // In bands a stop marks where its band begins, so n even bands start at multiples of 1/n and
    // none starts at 1. Splitting one of three gives four bands, at 0, 0.25, 0.5 and 0.75.
    const ColorScale threeBands({red, green, blue}, false);
    // Binary-exact positions, so the halfway colour is exact too.
    const ColorScale uneven = custom({{0.f, red}, {0.25f, green}, {1.f, blue}}, true);
    // clang-format off
    const Case cases[] = {
        {"add between stops takes the colour there and spreads evenly", three, 0, "addStopButton", 1,
         {{0.f, red}, {1 / 3.f, Color(128, 128, 0)}, {2 / 3.f, green}, {1.f, blue}}},
        {"add after the last copies it", three, 2, "addStopButton", 3,
         {{0.f, red}, {1 / 3.f, green}, {2 / 3.f, blue}, {1.f, blue}}},
        {"add in bands splits a band", threeBands, 1, "addStopButton", 2,
         {{0.f, red}, {0.25f, green}, {0.5f, green}, {0.75f, blue}}},
        {"remove spreads the rest", three, 1, "removeStopButton", 1,
         {{0.f, red}, {1.f, blue}}},
        {"move up swaps colours", three, 2, "moveUpButton", 1,
         {{0.f, red}, {0.5f, blue}, {1.f, green}}},
        {"move down swaps colours", three, 0, "moveDownButton", 1,
         {{0.f, green}, {0.5f, red}, {1.f, blue}}},
        {"reverse", three, 0, "reverseButton", 2,
         {{0.f, blue}, {0.5f, green}, {1.f, red}}},
        {"add on custom positions goes halfway", uneven, 1, "addStopButton", 2,
         {{0.f, red}, {0.25f, green}, {0.625f, Color(0, 128, 128)}, {1.f, blue}}},
        {"remove on custom positions keeps them", uneven, 0, "removeStopButton", 0,
         {{0.25f, green}, {1.f, blue}}},
        {"spread evenly", uneven, 1, "spreadButton", 1,
         {{0.f, red}, {0.5f, green}, {1.f, blue}}},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog for each case keeps one edit from affecting the next.
        open(c.start);
        selectStop(c.row);
        click(c.button);
        expectStops(dialog->getColorScale(), c.expected);
        EXPECT_EQ(dialog->currentStop(), c.currentAfter);
        EXPECT_EQ(control<QListWidget>("stopList")->count(), int(c.expected.size()));
        EXPECT_EQ(dialog->getColorScale().isGradient(), c.start.isGradient());
    }
}

TEST_F(DialogTest, LastStopCannotBeRemovedAndAnEmptyScaleCannotBeAccepted) {
    open(ColorScale({red}, true));
    EXPECT_FALSE(control<QPushButton>("removeStopButton")->isEnabled());
    // Calls the method directly, past the disabled button, to check that it refuses to drop the
    // last stop by itself.
    dialog->removeStop();
    EXPECT_EQ(dialog->getColorScale().stopCount(), 1u);

    open(ColorScale(true));
    EXPECT_EQ(control<QListWidget>("stopList")->count(), 0);
    EXPECT_FALSE(okButton()->isEnabled());
    EXPECT_FALSE(control<QPushButton>("colorButton")->isEnabled());
    // Adding must work with no current stop to copy or blend from, and the first stop makes the
    // scale acceptable again.
    click("addStopButton");
    EXPECT_EQ(dialog->getColorScale().stopCount(), 1u);
    EXPECT_TRUE(okButton()->isEnabled());
}

TEST_F(DialogTest, GradientToggleTurnsEvenStopsIntoEqualBandsAndBack) {
    open(five);
    auto *gradient = control<QCheckBox>("gradientCB");
    gradient->click();
    const ColorScale &bands = dialog->getColorScale();
    EXPECT_FALSE(bands.isGradient());
    // Five even stops have four gaps of 0.25, but five equal bands need a width of 0.2, so the
    // stops after the first move down.
    expectStops(bands, {{0.f, red}, {0.2f, green}, {0.4f, blue}, {0.6f, white}, {0.8f, black}});
    // 0.3 lies midway in the band from 0.2 to 0.4; interpolation would give an even mix of green
    // and blue instead.
    EXPECT_EQ(bands.getColorAtPos(0.3f), green) << "a solid band, no interpolation";
    gradient->click();
    EXPECT_EQ(dialog->getColorScale(), five);

    // Custom positions are the user's: the toggle keeps them.
    const ColorScale uneven = custom({{0.f, red}, {0.1f, green}, {1.f, blue}}, true);
    open(uneven);
    control<QCheckBox>("gradientCB")->click();
    expectStops(dialog->getColorScale(), stopsOf(uneven));
    EXPECT_FALSE(dialog->getColorScale().isGradient());
}

TEST_F(DialogTest, PresetsGiveTheirPublishedColours) {
    for (const std::string &name : colorScalePresetNames()) {
        SCOPED_TRACE(name);
        // Starts from bands, not a gradient, so the gradient checks below can only pass if
        // choosing the preset switched the mode.
        open(ColorScale({red, green}, false));
        auto *presets = control<QComboBox>("presetCB");
        const int index = presets->findText(QString::fromStdString(name));
        // findText() gives -1 for a missing name, and index 0 is the entry for a custom scale, so
        // a preset must come after it.
        ASSERT_GT(index, 0);
        presets->setCurrentIndex(index);
        const ColorScale &scale = dialog->getColorScale();
        EXPECT_EQ(scale, colorScalePreset(name));
        EXPECT_TRUE(scale.isGradient());
        EXPECT_TRUE(control<QCheckBox>("gradientCB")->isChecked());
        EXPECT_EQ(control<QListWidget>("stopList")->count(), int(scale.stopCount()));

        Color entry;
        if (!colorScalePresetTableEntry(name, 0, entry)) { // the grey ramp
            EXPECT_EQ(scale.getColorAtPos(0.f), black);
            EXPECT_EQ(scale.getColorAtPos(1.f), white);
            EXPECT_LE(maxChannelDifference(scale.getColorAtPos(0.5f), Color(128, 128, 128)), 1);
            continue;
        }
        // Every entry of the published table is met within the documented bound.
        const int bound = name == "cividis" ? 6 : 3;
        // Keeps only the largest deviation, so a poor fit is reported once instead of up to 256
        // times.
        int worst = 0;
        for (unsigned i = 0; i < 256; ++i) {
            ASSERT_TRUE(colorScalePresetTableEntry(name, i, entry));
            // Dividing by 255 puts entry 0 at position 0 and entry 255 at exactly 1; entry 51, for
            // example, is compared at 0.2.
            worst = std::max(worst, maxChannelDifference(scale.getColorAtPos(i / 255.f), entry));
        }
        EXPECT_LE(worst, bound);
        // The loop left the last entry in `entry`, so the first one has to be read again.
        colorScalePresetTableEntry(name, 0, entry);
        EXPECT_EQ(scale.getColorAtPos(0.f), entry) << "ends exactly on the table's ends";
        colorScalePresetTableEntry(name, 255, entry);
        EXPECT_EQ(scale.getColorAtPos(1.f), entry);

        // Editing makes it the user's own scale again.
        selectStop(0);
        click("removeStopButton");
        EXPECT_EQ(presets->currentIndex(), 0);
    }
}

TEST(ColorScalePresets, KnownValuesAndUnknownNames) {
    struct Case {
        const char *name;
        unsigned entry;
        Color expected; // as published, 8-bit
    };
    const Case cases[] = {
        {"viridis", 0, Color(68, 1, 84)},      {"viridis", 128, Color(33, 145, 140)},
        {"viridis", 255, Color(253, 231, 37)}, {"magma", 255, Color(252, 253, 191)},
        {"inferno", 0, Color(0, 0, 4)},        {"plasma", 0, Color(13, 8, 135)},
        {"cividis", 0, Color(0, 34, 78)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.entry));
        Color got;
        ASSERT_TRUE(colorScalePresetTableEntry(c.name, c.entry, got));
        EXPECT_EQ(got, c.expected);
    }
    Color unused;
    // Valid entries are 0 to 255, so 256 is the first index past the table. The next check shows
    // that names are case-sensitive.
    EXPECT_FALSE(colorScalePresetTableEntry("viridis", 256, unused));
    EXPECT_FALSE(colorScalePresetTableEntry("Viridis", 0, unused));
    // An unknown name gives a scale without stops.
    EXPECT_EQ(colorScalePreset("no such preset").stopCount(), 0u);
    EXPECT_EQ(colorScalePreset("viridis").stopCount(), PERCEPTUAL_PRESET_STOPS);
}

TEST_F(DialogTest, PreviewShowsTheEditedScale) {
    open(colorScalePreset("magma"));
    EXPECT_EQ(control<QComboBox>("presetCB")->currentText(), "magma") << "a preset is named";
    // Changing one stop's colour is enough for the scale to stop counting as the preset.
    dialog->setStopColor(2, Color(255, 255, 255, 96)); // a translucent stop shows the checkers
    EXPECT_EQ(control<QComboBox>("presetCB")->currentText(), "Custom");
    dialog->resize(460, 420);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    selectStop(8);
    auto *preview = control<QWidget>("preview");
    const QImage picture = preview->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // Across the strip, at mid height (above the stop ticks), the scale's colours.
    for (float pos : {0.1f, 0.5f, 0.9f}) {
        SCOPED_TRACE(pos);
        // The strip leaves 6 pixels on each side for the end ticks.
        const int x = 6 + int(pos * float(preview->width() - 13) + 0.5f);
        // Position 0 maps to x = 6 and position 1 to width - 7, the strip's last pixel. In a
        // preview 113 pixels wide, 0.5 maps to 6 + 50 = 56.
        const QColor shown = picture.pixelColor(x, (preview->height() - 8) / 2);
        const Color expected = dialog->getColorScale().getColorAtPos(pos);
        // A translucent stretch is blended with the checkers and would not match the plain scale
        // colour, so the sampled positions have to stay clear of the stop changed above.
        EXPECT_LE(maxChannelDifference(Color(std::uint8_t(shown.red()), std::uint8_t(shown.green()),
                                             std::uint8_t(shown.blue())),
                                       expected),
                  3);
    }
    // For looking at: the whole dialog.
    dialog->grab().save(QStringLiteral(CORVENA_BINARY_DIR "/tests/gui/colorscale-dialog.png"));
}
