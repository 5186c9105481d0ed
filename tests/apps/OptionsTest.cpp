// Argument parsing of both programs and the panel control setter.
#include "ControlSetter.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "ViewerOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>

using cvn::app::ViewKind;

namespace {

// Cuts at spaces and drops empty pieces, so an empty argument, or one holding a space, cannot be
// written this way. A test that needs one has to pass the list itself.
QStringList split(const char *args) {
    return QString::fromUtf8(args).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(ViewerOptions, AcceptedForms) {
    QString error;
    // Both spellings of a value are taken: the next argument ("--view scatter-plot") or the text
    // after '=' ("--interactor=X"). A repeated --plugins adds a folder, and the folders keep the
    // order given.
    auto o = cvn::viewer::parseViewerArguments(
        split("--view scatter-plot --interactor=X --plugins a --plugins b g.graphml"), &error);
    // ASSERT, not EXPECT: the lines below read through o, which must not happen when parsing was
    // refused.
    ASSERT_TRUE(o) << qPrintable(error);
    EXPECT_EQ(o->view, ViewKind::ScatterPlot);
    EXPECT_EQ(o->interactor, "X");
    EXPECT_EQ(o->pluginFolders, (QStringList{"a", "b"}));
    EXPECT_EQ(o->file, "g.graphml");

    // No arguments at all is valid for the viewer: it starts with defaults and no file. Network 0
    // then means that none was asked for; it cannot clash with a request, since --network takes
    // numbers from 1 and refuses "0".
    o = cvn::viewer::parseViewerArguments({}, &error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->view, ViewKind::NodeLink);
    EXPECT_TRUE(o->file.isEmpty());
    EXPECT_EQ(o->network, 0);
    o = cvn::viewer::parseViewerArguments(split("--network 3 g.paj"), &error);
    ASSERT_TRUE(o) << qPrintable(error);
    EXPECT_EQ(o->network, 3);

    // After "--" a name starting with a dash is a file.
    o = cvn::viewer::parseViewerArguments({"--", "--odd=name"}, &error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->file, "--odd=name");
}

TEST(ViewerOptions, Errors) {
    const struct {
        const char *args;
        // A part of the expected text: the check below uses contains, so wording around it may
        // change without touching the table.
        const char *message;
    } cases[] = {
        {"--view", "--view needs a value"},
        {"--view tree", "unknown view \"tree\""},
        {"--interactor=", "--interactor needs a name"},
        {"--bogus", "unknown option \"--bogus\""},
        {"a.graphml b.graphml", "only one graph file"},
        {"--plugins", "--plugins needs a value"},
        {"--network 0 g.paj", "--network: \"0\" is not a whole number from 1 to 1000000"},
    };
    for (const auto &c : cases) {
        // A fresh string for every row, so that a message left by an earlier refusal cannot
        // satisfy a later one.
        QString error;
        EXPECT_FALSE(cvn::viewer::parseViewerArguments(split(c.args), &error)) << c.args;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message)))
            << c.args << " -> " << qPrintable(error);
    }
}

TEST(RenderOptions, AcceptedForms) {
    QString error;
    // The two literals join into one string, so the space after "b=x=y" is needed: without it
    // "--frames" would become part of that value.
    auto o = cvn::render::parseRenderArguments(
        split("g.gml -o out.png --size 640X480 --view=scatter-plot --set a=1 --set b=x=y "
              "--frames 7 --plugins p --timeout 3 --import-timeout 90 --labels"),
        &error);
    ASSERT_TRUE(o) << qPrintable(error);
    EXPECT_TRUE(o->labels);
    EXPECT_EQ(o->file, "g.gml");
    EXPECT_EQ(o->output, "out.png");
    // The capital X of "640X480" separates width from height as a small one does.
    EXPECT_EQ(o->size, QSize(640, 480));
    EXPECT_EQ(o->view, ViewKind::ScatterPlot);
    // The count is asserted because settings[1] is read next; it also shows that a repeated --set
    // adds to the list instead of replacing the first.
    ASSERT_EQ(o->settings.size(), 2);
    EXPECT_EQ(o->settings[1].first, "b");
    EXPECT_EQ(o->settings[1].second, "x=y"); // only the first '=' separates
    EXPECT_EQ(o->frames, 7);
    EXPECT_EQ(o->timeoutSeconds, 3);
    EXPECT_EQ(o->importTimeoutSeconds, 90);

    // The whole result is replaced, so nothing set by the long command line above can make these
    // checks pass.
    o = cvn::render::parseRenderArguments(
        split("g.paj -o out.png --save-graph laid-out.graphml --network 2"), &error);
    ASSERT_TRUE(o) << qPrintable(error);
    EXPECT_EQ(o->saveGraph, "laid-out.graphml");
    EXPECT_EQ(o->network, 2);

    // Accepted with neither graph file nor output, which the Errors test shows to be refused
    // otherwise.
    o = cvn::render::parseRenderArguments(split("--help"), &error);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->help);

    // --version needs no graph file or output.
    o = cvn::render::parseRenderArguments(split("--version"), &error);
    ASSERT_TRUE(o) << qPrintable(error);
    EXPECT_TRUE(o->version);
    EXPECT_FALSE(o->help);
    const auto v = cvn::viewer::parseViewerArguments(split("--version"), &error);
    ASSERT_TRUE(v) << qPrintable(error);
    EXPECT_TRUE(v->version);
    EXPECT_TRUE(v->file.isEmpty());
}

// --size alone is the picture, drawn from a view of that size or of the largest size of its
// aspect ratio that fits the screen; --scale makes the picture that many times the view.
TEST(RenderOptions, ViewAndPictureSizes) {
    const struct {
        const char *args;
        // An empty QSize as the screen means no bound to fit. With 1920x1080, the 2:1 request
        // 4000x2000 becomes a view of 1920x960, since the full height of 1080 would need a width
        // of 2160. With no screen the view stays 4000x2000. Without --size the view is 1024x768.
        QSize screen, view, picture;
        // Whether --plain-scale was given. In its row the view stays at 7680x4320, larger than the
        // screen, and the picture is three times that, 23040x12960.
        bool plain;
    } cases[] = {
        {"g.gml -o x.png", QSize(1920, 1080), QSize(1024, 768), QSize(1024, 768), false},
        {"g.gml -o x.png --size 4000x2000", QSize(1920, 1080), QSize(1920, 960), QSize(4000, 2000),
         false},
        {"g.gml -o x.png --size 4000x2000", QSize(), QSize(4000, 2000), QSize(4000, 2000), false},
        {"g.gml -o x.png --size 640x480 --scale 3", QSize(800, 600), QSize(640, 480),
         QSize(1920, 1440), false},
        {"g.gml -o x.png --size 7680x4320 --scale 3 --plain-scale", QSize(1920, 1080),
         QSize(7680, 4320), QSize(23040, 12960), true},
        {"g.gml -o x.png --size 101x51 --scale=0.5", QSize(1920, 1080), QSize(101, 51),
         QSize(51, 26), false},
    };
    for (const auto &c : cases) {
        QString error;
        const auto o = cvn::render::parseRenderArguments(split(c.args), &error);
        ASSERT_TRUE(o) << c.args << ": " << qPrintable(error);
        EXPECT_EQ(o->plainScale, c.plain) << c.args;
        // The screen size is passed in, so the results do not depend on the display the test runs
        // on. Half pixels round up: 101x51 at scale 0.5 is 50.5x25.5, giving a picture of 51x26.
        const auto [view, picture] = cvn::render::viewAndPictureSizes(*o, c.screen);
        EXPECT_EQ(view, c.view) << c.args;
        EXPECT_EQ(picture, c.picture) << c.args;
    }
}

TEST(RenderOptions, Errors) {
    // Sizes are refused in two ways. Text that does not read as two plain numbers is "not
    // WIDTHxHEIGHT", which includes a sign and 99999999999, too large for a 32-bit int. Numbers
    // that read well but break the limits, such as 0 or 8193, are "out of range". Switches such as
    // --labels take no value, so "--labels=on" counts as an unknown option.
    const struct {
        const char *args;
        const char *message;
    } cases[] = {
        {"-o out.png", "no graph file"},
        {"g.gml", "no output file"},
        {"g.gml -o", "-o needs a value"},
        {"g.gml -o x.png --size 0x0", "out of range"},
        {"g.gml -o x.png --size 100000x100000", "out of range"},
        {"g.gml -o x.png --size 8193x10", "out of range"},
        {"g.gml -o x.png --size 640", "not WIDTHxHEIGHT"},
        {"g.paj -o x.png --network x", "--network: \"x\" is not a whole number from 1 to"},
        {"g.gml -o x.png --save-graph=", "--save-graph needs a file name"},
        {"g.gml -o x.png --size -5x5", "not WIDTHxHEIGHT"},
        {"g.gml -o x.png --size 99999999999x5", "not WIDTHxHEIGHT"},
        {"g.gml -o x.png --frames 0", "--frames: \"0\" is not a whole number from 1"},
        {"g.gml -o x.png --frames lots", "--frames"},
        {"g.gml -o x.png --set novalue", "not OBJECTNAME=VALUE"},
        {"g.gml -o x.png --set =3", "not OBJECTNAME=VALUE"},
        {"g.gml -o x.png --view 3d", "unknown view"},
        {"g.gml -o x.png --zoom 3", "unknown option \"--zoom\""},
        {"g.gml -o x.png --labels=on", "unknown option \"--labels\""},
        {"g.gml h.gml -o x.png", "only one graph file"},
        {"g.gml -o x.png --timeout 0", "--timeout"},
        {"g.gml -o x.png --import-timeout 0", "--import-timeout"},
        {"g.gml -o x.png --import-timeout soon", "--import-timeout"},
        {"g.gml -o x.png --scale 0", "--scale: \"0\" is not a number above 0"},
        {"g.gml -o x.png --scale 17", "up to 16"},
        {"g.gml -o x.png --scale nan", "--scale"},
        {"g.gml -o x.png --plain-scale=1", "unknown option"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(cvn::render::parseRenderArguments(split(c.args), &error)) << c.args;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message)))
            << c.args << " -> " << qPrintable(error);
    }
}

namespace {

/// One control of each kind, with spies on the signals a user's change emits.
struct Panel {
    // Must stay the first member: members are built in order of declaration and the controls below
    // take it as parent. It also owns them, so its destructor deletes them and the plain pointers
    // need no delete.
    QWidget root;
    QCheckBox *check = new QCheckBox(&root);
    QSpinBox *spin = new QSpinBox(&root);
    QDoubleSpinBox *dspin = new QDoubleSpinBox(&root);
    QComboBox *combo = new QComboBox(&root);
    QGroupBox *group = new QGroupBox(&root);
    // The group box is the parent of both radio buttons, which makes them exclude each other and
    // disables them when the box is unchecked.
    QRadioButton *r1 = new QRadioButton(group);
    QRadioButton *r2 = new QRadioButton(group);
    QLabel *label = new QLabel(&root);
    QSpinBox *locked = new QSpinBox(&root);
    // Two controls that get the same object name below, so that a lookup by that name is
    // ambiguous.
    QSpinBox *twinA = new QSpinBox(&root);
    QSpinBox *twinB = new QSpinBox(&root);
    Panel() {
        check->setObjectName("checkCB");
        spin->setObjectName("countSP");
        // A spin box starts at 0, so this range moves its value to 1. Both ends are allowed: 50 is
        // accepted below, while 0 and 51 are refused.
        spin->setRange(1, 50);
        dspin->setObjectName("sigmaSP");
        dspin->setRange(0.5, 10.0);
        combo->setObjectName("modeCB");
        combo->addItems({"Sobel 3x3", "9x9"});
        group->setObjectName("lightGB");
        group->setCheckable(true);
        group->setChecked(true);
        r1->setObjectName("firstRB");
        r2->setObjectName("secondRB");
        // Starting with the first one on lets the tests see it go off when the second is chosen,
        // and stay on when a setting is refused.
        r1->setChecked(true);
        label->setObjectName("infoLabel");
        locked->setObjectName("lockedSP");
        locked->setEnabled(false);
        twinA->setObjectName("twinSP");
        twinB->setObjectName("twinSP");
    }
};

} // namespace

TEST(ControlSetter, SetsLikeAUser) {
    Panel p;
    // These signals tell a user's action from a change made by code: setChecked, setValue and
    // setCurrentIndex do not emit clicked, editingFinished or activated. The counts below
    // therefore fail if setControl merely stores the value.
    QSignalSpy checkClicked(p.check, &QCheckBox::clicked);
    QSignalSpy groupClicked(p.group, &QGroupBox::clicked);
    QSignalSpy spinEdited(p.spin, &QSpinBox::editingFinished);
    QSignalSpy comboActivated(p.combo, qOverload<int>(&QComboBox::activated));
    QSignalSpy radioClicked(p.r2, &QRadioButton::clicked);

    // setControl returns the error text, so an empty string means success. Truth values come as
    // words or digits, in either case: "on", "TRUE" and "0" here, "off" and "1" further down.
    EXPECT_EQ(cvn::app::setControl(&p.root, "checkCB", "on"), QString());
    EXPECT_TRUE(p.check->isChecked());
    EXPECT_EQ(checkClicked.count(), 1);
    EXPECT_EQ(cvn::app::setControl(&p.root, "checkCB", "TRUE"), QString());
    EXPECT_EQ(checkClicked.count(), 1); // already on: no click
    EXPECT_EQ(cvn::app::setControl(&p.root, "checkCB", "0"), QString());
    EXPECT_FALSE(p.check->isChecked());

    // Has to come before the group box is switched off below, which disables the buttons inside
    // it.
    EXPECT_EQ(cvn::app::setControl(&p.root, "secondRB", "1"), QString());
    EXPECT_TRUE(p.r2->isChecked());
    EXPECT_FALSE(p.r1->isChecked());
    EXPECT_EQ(radioClicked.count(), 1);

    EXPECT_EQ(cvn::app::setControl(&p.root, "lightGB", "off"), QString());
    EXPECT_FALSE(p.group->isChecked());
    EXPECT_EQ(groupClicked.count(), 1);
    // What an unchecked group box holds is disabled, for a user as for --set.
    EXPECT_TRUE(cvn::app::setControl(&p.root, "firstRB", "1").contains("disabled"));
    // The refused setting left the earlier choice in place.
    EXPECT_TRUE(p.r2->isChecked());

    EXPECT_EQ(cvn::app::setControl(&p.root, "countSP", "50"), QString());
    EXPECT_EQ(p.spin->value(), 50);
    EXPECT_EQ(spinEdited.count(), 1);
    EXPECT_EQ(cvn::app::setControl(&p.root, "sigmaSP", "2.5"), QString());
    EXPECT_DOUBLE_EQ(p.dspin->value(), 2.5);

    // An item is chosen by its text, not its index, and the case must match: the Errors test has
    // "sobel 3x3" refused where the item is "Sobel 3x3".
    EXPECT_EQ(cvn::app::setControl(&p.root, "modeCB", "9x9"), QString());
    EXPECT_EQ(p.combo->currentIndex(), 1);
    EXPECT_EQ(comboActivated.count(), 1);
}

// Each refusal, and whether checkControl, run before a graph is shown, tells it already (with
// the same words) or leaves it to setControl: ranges, items and enabled states may change.
TEST(ControlSetter, Errors) {
    const struct {
        const char *name;
        const char *value;
        const char *message;
        // True when checkControl must already give the error. "2.5" for countSP can never be a
        // whole number, so it is told early, whereas "51" depends on the range and is left to
        // setControl. In the same way "nan" is refused early, but 1e308, a finite number, fails
        // late on the range.
        bool early;
    } cases[] = {
        {"nosuchCB", "1", "unknown control \"nosuchCB\"", true},
        {"", "1", "unknown control", true},
        {"checkCB", "maybe", "not a truth value", true},
        {"lightGB", "2", "not a truth value", true},
        {"countSP", "51", "out of range (min 1, max 50)", false},
        {"countSP", "0", "out of range (min 1, max 50)", false},
        {"countSP", "2.5", "not a whole number", true},
        {"countSP", "99999999999999", "not a whole number", true},
        {"sigmaSP", "1e308", "out of range (min 0.5, max 10)", false},
        {"sigmaSP", "nan", "not a number", true},
        {"sigmaSP", "inf", "not a number", true},
        {"modeCB", "sobel 3x3", "no item \"sobel 3x3\" (items: \"Sobel 3x3\", \"9x9\")", false},
        {"infoLabel", "x", "is a QLabel, which cannot be set", true},
        {"lockedSP", "3", "control \"lockedSP\" is disabled", false},
        {"twinSP", "3", "ambiguous", true},
        {"firstRB", "false", "switching on another one of its group", false},
    };
    for (const auto &c : cases) {
        // A new panel for every row, so no row sees what another did to the controls.
        Panel p;
        const int before = p.spin->value();
        // Runs on the same panel just before setControl, so the two answers can be compared for
        // the same state.
        const QString early = cvn::app::checkControl(&p.root, c.name, c.value);
        const QString error = cvn::app::setControl(&p.root, c.name, c.value);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message)))
            << c.name << "=" << c.value << " -> " << qPrintable(error);
        // For a late error the early answer must be empty, not merely different: checkControl may
        // not refuse what could still become valid.
        EXPECT_EQ(early, c.early ? error : QString()) << c.name << "=" << c.value;
        EXPECT_EQ(p.spin->value(), before) << "a refused value changed nothing";
        // Covers the row "firstRB=false" in particular: a radio button cannot be switched off by
        // itself, so the refusal leaves it on.
        EXPECT_TRUE(p.r1->isChecked());
    }
    Panel p;
    // With no panel at all the two functions must agree word for word; the wording itself is not
    // fixed here.
    EXPECT_EQ(cvn::app::checkControl(nullptr, "checkCB", "1"),
              cvn::app::setControl(nullptr, "checkCB", "1"));
    // Valid settings for five kinds of control pass the early check. None of the values holds a
    // '=', so splitting at it gives exactly a name and a value.
    for (const char *good :
         {"checkCB=on", "lightGB=off", "countSP=7", "sigmaSP=2.5", "modeCB=9x9"}) {
        const QStringList nameValue = QString::fromLatin1(good).split('=');
        EXPECT_EQ(cvn::app::checkControl(&p.root, nameValue[0], nameValue[1]), QString()) << good;
    }
}

// --legend, --field and --density are read; the arrays are written as .npy files that any
// reader takes: magic, version 1.0, a header padded to 64 bytes naming little-endian float32
// in C order of shape (height, width), then the values as given.
TEST(RenderOptions, ArraysForAnalysis) {
    QString error;
    const auto o = cvn::render::parseRenderArguments(
        {"g.gml", "-o", "a.png", "--legend", "--field", "f.npy", "--density=d.npy"}, &error);
    ASSERT_TRUE(o) << qPrintable(error);
    EXPECT_TRUE(o->legend);
    EXPECT_FALSE(o->labels);
    EXPECT_EQ(o->fieldOutput, "f.npy");
    EXPECT_EQ(o->densityOutput, "d.npy");
    // --field as the last argument has no value to take and is refused.
    EXPECT_FALSE(cvn::render::parseRenderArguments({"g.gml", "-o", "a.png", "--field"}, &error));

    QTemporaryDir tmp;
    const QString path = tmp.filePath("f.npy");
    const float values[6] = {0.f, 1.5f, -2.f, 3.25f, 1e-7f, 65536.f}; // 2 rows of 3
    QByteArray data;
    // Builds the expected bytes lowest first by shifting, so they are little-endian whatever the
    // machine's own order. For example 1.5f has the bits 0x3FC00000 and is appended as 00 00 C0
    // 3F. memcpy reads the bits without breaking the aliasing rules.
    for (float v : values) {
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int k = 0; k < 4; ++k)
            data.append(char((bits >> (8 * k)) & 0xff));
    }
    // Width comes before height in the call, but the header names the shape as (height, width): 3,
    // 2 here becomes (2, 3).
    ASSERT_TRUE(cvn::render::writeNpy(path, 3, 2, data, &error)) << qPrintable(error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Asserted because bytes 8 and 9, the header's length, are read below.
    ASSERT_GE(bytes.size(), 10);
    // The length 8 is given because the text ends in a zero byte, which a plain C string would
    // lose.
    EXPECT_EQ(bytes.left(8), QByteArray("\x93NUMPY\x01\x00", 8));
    // A 16-bit length, low byte first. The casts to uchar matter where char is signed: a byte of
    // 0x80 or more would otherwise turn negative. The padding counts the 10 bytes before the
    // header too, so a header of 118 bytes would fit: 10 + 118 = 128.
    const int headerLength = uchar(bytes[8]) | (uchar(bytes[9]) << 8);
    EXPECT_EQ((10 + headerLength) % 64, 0);
    const QByteArray header = bytes.mid(10, headerLength);
    EXPECT_TRUE(header.endsWith('\n'));
    EXPECT_TRUE(header.contains("'descr': '<f4'"));
    EXPECT_TRUE(header.contains("'fortran_order': False"));
    EXPECT_TRUE(header.contains("'shape': (2, 3)")) << header.toStdString();
    // Compares everything up to the end of the file, so bytes after the values would fail as well.
    EXPECT_EQ(bytes.mid(10 + headerLength), data);
    // 3 x 3 floats need 36 bytes and data holds 24, so the size must be checked against the shape.
    EXPECT_FALSE(cvn::render::writeNpy(path, 3, 3, data, &error)) << "6 values are not 3 x 3";
    // A folder that does not exist is an error returned to the caller; it is not created.
    EXPECT_FALSE(cvn::render::writeNpy(tmp.filePath("no/such/f.npy"), 3, 2, data, &error));
}
