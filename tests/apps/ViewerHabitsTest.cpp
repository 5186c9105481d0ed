// What the viewer keeps of a user's habits: remembered settings through a settings file of
// the test's own, the View and Help menus, dropped files, navigation keys from the panels,
// and the scatter plot's axes while an interactor covers the scene.
#include "AppSupport.h"
#include "MainWindow.h"
#include "PanelSettings.h"

#include <corvena/Camera.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/io/GraphImport.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

using cvn::app::ViewKind;
using cvn::viewer::MainWindow;

namespace {

const QString examples = QStringLiteral(CORVENA_SOURCE_DIR "/examples");

/// A shown window on a settings file of its own; message boxes are recorded.
struct Window {
    explicit Window(const QString &settings, ViewKind kind = ViewKind::NodeLink)
        : window(kind, nullptr, settings) {
        window.setErrorReporter(
            [this](const QString &, const QString &message) { reports << message; });
        window.resize(900, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Shortcuts and the keyboard focus need the active window (no window manager here).
        QApplication::setActiveWindow(&window);
    }
    QWidget *panel(const char *interactor) {
        QString error;
        EXPECT_TRUE(window.activateInteractor(interactor, &error)) << qPrintable(error);
        return window.currentInteractor()->configurationWidget();
    }
    template <class T> T *control(const char *interactor, const char *name) {
        QWidget *p = panel(interactor);
        T *c = p ? p->findChild<T *>(name) : nullptr;
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    MainWindow window;
    QStringList reports;
};

/// Warnings Qt's message handler receives while it lives.
struct Warnings {
    Warnings() {
        seen().clear();
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg && text.contains("settings"))
                    seen() << text;
            });
    }
    ~Warnings() { qInstallMessageHandler(previous); }
    static QStringList &seen() {
        static QStringList list;
        return list;
    }
    QtMessageHandler previous;
};

bool isAxisColour(QRgb p) {
    return std::abs(qRed(p) - 90) < 30 && std::abs(qGreen(p) - 90) < 30 &&
           std::abs(qBlue(p) - 100) < 30;
}

/// Pixels of the axes' colour in the picture's left columns, the Y axis line among them.
int axisPixelsAtTheLeft(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < std::min(image.width(), 16); ++x)
            n += isAxisColour(image.pixel(x, y));
    return n;
}

} // namespace

// The controls of a panel the viewer knows nothing of, and the splatting panel's colours and
// scale, come back in a new window from the settings file; so do the interactor, the file
// and the window's size. Restoring notifies each panel once.
TEST(ViewerHabits, SettingsComeBackInTheNextWindow) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("corvena.conf");
    const QString graph = examples + "/sample.gml";
    {
        Window a(file);
        a.window.restoreSettings();
        ASSERT_TRUE(a.window.openFile(graph));
        a.control<QSpinBox>("GraphSplattingInteractor", "diffuseRadiusSP")->setValue(9);
        a.control<QRadioButton>("GraphSplattingInteractor", "nodeSplattingRB")->setChecked(true);
        QWidget *splat = a.panel("GraphSplattingInteractor");
        splat->findChild<QObject *>("ambientColor")->setProperty("value", "1,2,3,255");
        splat->findChild<QObject *>("colorScale")->setProperty("value", "bands;0:9,9,9,255");
        a.control<QSpinBox>("TestSettingsInteractor", "marginSP")->setValue(42);
        a.control<QDoubleSpinBox>("TestSettingsInteractor", "alphaSP")->setValue(0.25);
        a.control<QComboBox>("TestSettingsInteractor", "colorCB")->setCurrentText("Blue");
        a.control<QCheckBox>("TestSettingsInteractor", "fillCB")->setChecked(true);
        a.control<QGroupBox>("TestSettingsInteractor", "frameGB")->setChecked(true);
        a.control<QRadioButton>("TestSettingsInteractor", "narrowRB")->setChecked(true);
        a.window.resize(820, 640);
        a.window.close();
    }
    Window b(file);
    QWidget *splat = b.panel("GraphSplattingInteractor");
    QSignalSpy modified(splat, SIGNAL(configModified()));
    b.window.activateInteractor("NavigationInteractor");
    b.window.restoreSettings();
    EXPECT_EQ(modified.count(), 1) << "one notification after the values are set";
    EXPECT_EQ(b.window.currentInteractor()->name(), "TestSettingsInteractor");
    EXPECT_EQ(b.window.rememberedFile(), QFileInfo(graph).absoluteFilePath());
    EXPECT_EQ(b.window.size(), QSize(820, 640));
    const QVariantMap test = cvn::app::readPanel(b.panel("TestSettingsInteractor"));
    EXPECT_EQ(test.value("marginSP").toInt(), 42);
    EXPECT_DOUBLE_EQ(test.value("alphaSP").toDouble(), 0.25);
    EXPECT_EQ(test.value("colorCB").toString(), "Blue");
    EXPECT_TRUE(test.value("fillCB").toBool());
    EXPECT_TRUE(test.value("frameGB").toBool());
    EXPECT_TRUE(test.value("narrowRB").toBool());
    EXPECT_FALSE(test.value("wideRB").toBool());
    const QVariantMap s = cvn::app::readPanel(b.panel("GraphSplattingInteractor"));
    EXPECT_EQ(s.value("diffuseRadiusSP").toInt(), 9);
    EXPECT_TRUE(s.value("nodeSplattingRB").toBool());
    EXPECT_FALSE(s.value("edgeSplattingRB").toBool());
    EXPECT_EQ(s.value("ambientColor").toString(), "1,2,3,255");
    EXPECT_EQ(s.value("colorScale").toString(), "bands;0:9,9,9,255");

    // Restore defaults gives the values of the panel as it was made, not the remembered ones.
    QToolButton *restore = b.window.restoreDefaultsButton();
    ASSERT_TRUE(restore->isEnabled());
    EXPECT_TRUE(b.window.configurationDock()->isAncestorOf(restore));
    restore->click();
    EXPECT_EQ(modified.count(), 2);
    const QVariantMap d = cvn::app::readPanel(splat);
    EXPECT_EQ(d.value("diffuseRadiusSP").toInt(), 5);
    EXPECT_TRUE(d.value("edgeSplattingRB").toBool());
    EXPECT_EQ(d.value("ambientColor").toString(), "255,255,255,255");
    EXPECT_TRUE(d.value("colorScale").toString().startsWith("gradient;0:0,255,0,255"));
    EXPECT_EQ(cvn::app::readPanel(b.panel("TestSettingsInteractor")).value("marginSP").toInt(), 42)
        << "only the shown panel";
    b.window.activateInteractor("NavigationInteractor");
    EXPECT_FALSE(restore->isEnabled());
}

// The panel's tab chosen last and the extras' groups folded away come back in the next
// window; the first start shows the tab the form selects. "Restore defaults" sets the
// controls back and leaves the tab and the folds as the user left them.
TEST(ViewerHabits, PanelTabAndFoldedGroupsComeBack) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("corvena.conf");
    {
        Window a(file);
        a.window.restoreSettings();
        auto *tabs = a.control<QTabWidget>("GraphSplattingInteractor", "tabWidget");
        EXPECT_EQ(tabs->currentIndex(), 1) << "the form's own";
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                          tabs->tabBar()->tabRect(0).center());
        EXPECT_EQ(tabs->currentIndex(), 0);
        auto *fold = a.control<QToolButton>("GraphSplattingInteractor", "quickFramesGroupOpenCB");
        QWidget *group =
            a.panel("GraphSplattingInteractor")->findChild<QWidget *>("quickFramesGroup");
        ASSERT_TRUE(fold && group);
        EXPECT_TRUE(group->isVisible());
        QTest::mouseClick(fold, Qt::LeftButton);
        EXPECT_FALSE(group->isVisible());
        a.window.close();
    }
    Window b(file);
    b.window.restoreSettings();
    QWidget *panel = b.panel("GraphSplattingInteractor");
    auto *tabs = panel->findChild<QTabWidget *>("tabWidget");
    auto *fold = panel->findChild<QToolButton *>("quickFramesGroupOpenCB");
    QWidget *group = panel->findChild<QWidget *>("quickFramesGroup");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(fold->isChecked());
    EXPECT_TRUE(group->isHidden());
    EXPECT_FALSE(panel->findChild<QWidget *>("readingGroup")->isHidden());
    panel->findChild<QSpinBox *>("diffuseRadiusSP")->setValue(9);
    b.window.restoreDefaultsButton()->click();
    EXPECT_EQ(panel->findChild<QSpinBox *>("diffuseRadiusSP")->value(), 5);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(group->isHidden());
    QTest::mouseClick(fold, Qt::LeftButton);
    EXPECT_TRUE(group->isVisible());
}

// The relief's and the lighting's controls are enabled only while the relief is on (the
// specular ones only with specular light): after a click, after a restore of remembered
// settings and after Restore defaults.
TEST(ViewerHabits, LightingControlsFollowTheRelief) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("corvena.conf");
    const char *lighting[] = {"ambientButton",      "diffuseButton",     "specularButton",
                              "specularExponentSP", "normalMapFilterCB", "scaleFactorSP",
                              "graphColorsRB"};
    const auto enabled = [&](QWidget *panel) {
        QStringList on;
        for (const char *name : lighting)
            if (panel->findChild<QWidget *>(name)->isEnabled())
                on << name;
        return on;
    };
    {
        Window a(file);
        a.window.restoreSettings();
        QWidget *panel = a.panel("GraphSplattingInteractor");
        EXPECT_EQ(enabled(panel).size(), int(std::size(lighting))) << "the relief is on";
        panel->findChild<QCheckBox *>("specularCB")->click();
        EXPECT_EQ(enabled(panel).size(), int(std::size(lighting)) - 2);
        panel->findChild<QCheckBox *>("specularCB")->click();
        auto *relief = panel->findChild<QGroupBox *>("bumpmapGB");
        relief->setChecked(false); // as a click on its check does
        EXPECT_EQ(enabled(panel), QStringList());
        a.window.close();
    }
    Window b(file);
    b.window.restoreSettings();
    QWidget *panel = b.panel("GraphSplattingInteractor");
    EXPECT_FALSE(panel->findChild<QGroupBox *>("bumpmapGB")->isChecked());
    EXPECT_EQ(enabled(panel), QStringList()) << "restored with signals blocked";
    b.window.restoreDefaultsButton()->click();
    EXPECT_EQ(enabled(panel).size(), int(std::size(lighting)));
}

// The splatting weight lists the graph's properties only once a graph is shown: the
// remembered one is set then, as at a start with the last interactor and file, and kept
// through a session whose graph does not have it; the user's own choice wins over it.
TEST(ViewerHabits, RememberedWeightPropertyComesBackWithTheGraph) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("corvena.conf");
    const QString clustered = examples + "/default.graphml", scored = examples + "/sample.gml";
    // A session as the viewer's start makes it: settings, then the file.
    const auto session = [&](const QString &graph, const std::function<void(QComboBox *)> &use) {
        Window w(file);
        w.window.restoreSettings();
        EXPECT_TRUE(w.window.openFile(graph));
        use(w.control<QComboBox>("GraphSplattingInteractor", "weightPropertyCB"));
        w.window.close();
    };
    session(clustered, [](QComboBox *weight) { weight->setCurrentText("cluster"); });
    session(clustered, [](QComboBox *weight) { EXPECT_EQ(weight->currentText(), "cluster"); });
    session(scored, [](QComboBox *weight) { EXPECT_EQ(weight->currentIndex(), 0); });
    session(clustered, [](QComboBox *weight) { EXPECT_EQ(weight->currentText(), "cluster"); });
    session(scored, [](QComboBox *weight) { weight->setCurrentText("score"); });
    session(scored, [](QComboBox *weight) { EXPECT_EQ(weight->currentText(), "score"); });
}

namespace {

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A file that cannot be read or was written by something else (another version's) is
// ignored with one warning and left as it is, byte for byte: this version remembers in its
// own file beside it, read back in the next window. Values that do not fit their control
// are skipped without a warning.
TEST(ViewerHabits, UnusableSettingsFilesAreIgnoredAndKept) {
    struct Case {
        const char *what;
        QByteArray content;
        int warnings;
    };
    const Case cases[] = {
        {"binary", QByteArray("\x00\xff\xfe[General\x01\n=\x00\x00zz", 17), 1},
        {"foreign", "[General]\ntheme=dark\n[Editor]\nfont=mono\n", 1},
        {"another version's",
         "[General]\nsettingsFormat=2\nlastFile=/elsewhere.graphml\n[interactors]\n"
         "TestSettingsInteractor\\marginSP=55\n",
         1},
        {"wrong values",
         "[General]\nsettingsFormat=1\nlastInteractor=NoSuchInteractor\nwindow/geometry=junk\n"
         "window/state=@ByteArray(xyz)\n[interactors]\nTestSettingsInteractor\\marginSP=lots\n"
         "TestSettingsInteractor\\alphaSP=7\nTestSettingsInteractor\\colorCB=Purple\n"
         "TestSettingsInteractor\\fillCB=perhaps\nTestSettingsInteractor\\nosuchCB=true\n"
         "GraphSplattingInteractor\\colorScale=wavy\n",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString file = tmp.filePath("corvena.conf");
        const QString own = tmp.filePath("corvena.format1.conf");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        {
            Warnings warnings;
            Window w(file);
            const QVariantMap before = cvn::app::readPanel(w.panel("TestSettingsInteractor"));
            const QVariantMap splat = cvn::app::readPanel(w.panel("GraphSplattingInteractor"));
            w.window.activateInteractor("NavigationInteractor");
            w.window.restoreSettings();
            EXPECT_TRUE(w.window.rememberedFile().isEmpty());
            EXPECT_TRUE(w.window.recentFiles().isEmpty());
            EXPECT_EQ(Warnings::seen().size(), c.warnings)
                << qPrintable(Warnings::seen().join('\n'));
            if (c.warnings > 0) {
                EXPECT_TRUE(Warnings::seen().value(0).contains(own)) << "names where it goes";
            }
            EXPECT_EQ(w.window.currentInteractor()->name(), "NavigationInteractor");
            EXPECT_EQ(cvn::app::readPanel(w.panel("TestSettingsInteractor")), before);
            EXPECT_EQ(cvn::app::readPanel(w.panel("GraphSplattingInteractor")), splat);
            ASSERT_TRUE(w.window.openFile(examples + "/sample.gml"));
            w.window.close();
        }
        if (c.warnings > 0) {
            EXPECT_EQ(contents(file), c.content) << "left as it was";
        } else {
            EXPECT_FALSE(QFile::exists(own));
            EXPECT_TRUE(contents(file).contains("TestSettingsInteractor\\nosuchCB=true"))
                << "a key this version does not know stays";
        }
        Warnings warnings;
        Window again(file);
        again.window.restoreSettings();
        EXPECT_EQ(Warnings::seen().size(), c.warnings) << qPrintable(Warnings::seen().join('\n'));
        EXPECT_EQ(again.window.rememberedFile(),
                  QFileInfo(examples + "/sample.gml").absoluteFilePath());
    }
}

// A file of this version's format written by another version keeps what this version does
// not know: keys and groups of its own, controls of a newer panel, panels of plug-ins not
// loaded now.
TEST(ViewerHabits, SettingsKeysThisVersionDoesNotKnowAreKept) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("corvena.conf");
    {
        QSettings newer(file, QSettings::IniFormat);
        newer.setValue("settingsFormat", 1);
        newer.setValue("futureKey", "kept");
        newer.setValue("futureGroup/value", 7);
        newer.setValue("interactors/TestSettingsInteractor/futureCB", true);
        newer.setValue("interactors/TestSettingsInteractor/marginSP", 12);
        newer.setValue("interactors/UnloadedPluginInteractor/sizeSP", 3);
    }
    {
        Window w(file);
        w.window.restoreSettings();
        EXPECT_EQ(w.control<QSpinBox>("TestSettingsInteractor", "marginSP")->value(), 12);
        w.control<QSpinBox>("TestSettingsInteractor", "marginSP")->setValue(13);
        w.window.close();
    }
    QSettings after(file, QSettings::IniFormat);
    EXPECT_EQ(after.value("futureKey").toString(), "kept");
    EXPECT_EQ(after.value("futureGroup/value").toInt(), 7);
    EXPECT_EQ(after.value("interactors/TestSettingsInteractor/futureCB").toBool(), true);
    EXPECT_EQ(after.value("interactors/UnloadedPluginInteractor/sizeSP").toInt(), 3);
    EXPECT_EQ(after.value("interactors/TestSettingsInteractor/marginSP").toInt(), 13);
}

// A settings path that is not a regular file is neither read (a pipe would block the start
// until something writes to it) nor replaced on closing; one warning says so.
TEST(ViewerHabits, SettingsPathThatIsNotARegularFileIsLeftAlone) {
    QTemporaryDir tmp;
    // The viewer itself, on its application settings path: it must get to the refusal of
    // the unknown interactor instead of waiting on the pipe.
    const QString config = tmp.filePath("config");
    ASSERT_TRUE(QDir().mkpath(config + "/Corvena"));
    const QString pipe = config + "/Corvena/corvena.conf";
    ASSERT_EQ(::mkfifo(qPrintable(pipe), 0600), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    QProcess viewer;
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(VIEWER_PROGRAM), {"--interactor", "Nope"});
    const bool finished = viewer.waitForFinished(60000);
    if (!finished)
        viewer.kill();
    viewer.waitForFinished();
    ASSERT_TRUE(finished) << "blocked on the pipe";
    const QString err = QString::fromLocal8Bit(viewer.readAllStandardError());
    EXPECT_EQ(viewer.exitCode(), 2) << qPrintable(err);
    EXPECT_EQ(err.count("named pipe"), 1) << qPrintable(err);

    // A socket in a window of the test's own, through a remembering session.
    const QString socketPath = tmp.filePath("corvena.conf");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, qPrintable(socketPath), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    {
        Warnings warnings;
        Window w(socketPath);
        w.window.restoreSettings();
        ASSERT_TRUE(w.window.openFile(examples + "/sample.gml"));
        w.window.close();
        EXPECT_EQ(Warnings::seen().size(), 1) << qPrintable(Warnings::seen().join('\n'));
        EXPECT_TRUE(Warnings::seen().value(0).contains("a socket"));
    }
    ::close(fd);
    struct stat st;
    ASSERT_EQ(::stat(qPrintable(socketPath), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "not replaced";
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList{"corvena.conf"});
}

// A dropped graph file opens as File > Open would, errors reported the same way; what is
// not a local file is refused at the door.
TEST(ViewerHabits, DroppedFilesAreOpened) {
    QTemporaryDir tmp;
    Window w(tmp.filePath("corvena.conf"));
    const auto drop = [&w](const QString &path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = w.window.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w.window, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w.window, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
    };
    const QString good = examples + "/sample.gexf";
    drop(good);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.window.currentFile() == QFileInfo(good).absoluteFilePath(); }, 5000));
    ASSERT_NE(w.window.graph(), nullptr);
    cvn::Graph *shown = w.window.graph();

    const QString missing = tmp.filePath("missing.graphml");
    drop(missing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.reports.isEmpty(); }, 5000));
    ASSERT_EQ(w.reports.size(), 1);
    EXPECT_TRUE(w.reports[0].contains(missing));
    EXPECT_EQ(w.window.graph(), shown);

    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&w.window, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// View > Scatter Plot and back: the same graph, the same interactor and the panels'
// settings, for the splatting panel too although the scatter plot's interactor has another
// name.
TEST(ViewerHabits, ViewSwitchKeepsGraphInteractorAndSettings) {
    QTemporaryDir tmp;
    Window w(tmp.filePath("corvena.conf"));
    ASSERT_TRUE(w.window.openFile(cvn::app::defaultGraphPath()));
    cvn::Graph *graph = w.window.graph();
    w.control<QSpinBox>("TestSettingsInteractor", "marginSP")->setValue(33);
    w.control<QSpinBox>("GraphSplattingInteractor", "diffuseRadiusSP")->setValue(7);
    w.control<QCheckBox>("GraphSplattingInteractor", "adjustSplattingToZoomCB")->setChecked(false);

    QAction *scatter = w.window.viewMenu()->findChild<QAction *>("view-scatter-plot");
    ASSERT_NE(scatter, nullptr);
    scatter->trigger();
    EXPECT_EQ(w.window.viewKind(), ViewKind::ScatterPlot);
    EXPECT_TRUE(scatter->isChecked());
    EXPECT_EQ(w.window.view()->name(), "Scatter Plot 2D view");
    EXPECT_EQ(w.window.graph(), graph);
    EXPECT_EQ(w.window.view()->graph(), graph);
    EXPECT_NE(w.window.findChild<QDockWidget *>("axesDock"), nullptr);
    ASSERT_EQ(w.window.currentInteractor()->name(), "ScatterPlotSplatting");
    QWidget *panel = w.window.currentInteractor()->configurationWidget();
    EXPECT_TRUE(w.window.configurationDock()->isAncestorOf(panel));
    EXPECT_EQ(panel->findChild<QSpinBox *>("diffuseRadiusSP")->value(), 7);
    EXPECT_FALSE(panel->findChild<QCheckBox *>("adjustSplattingToZoomCB")->isChecked());
    cvn::GlMainWidget *gl = w.window.view()->getGlMainWidget();
    EXPECT_TRUE(QTest::qWaitFor([gl] { return gl->interactorDrewLastFrame(); }, 5000))
        << "the splat draws in the new view";
    EXPECT_EQ(w.control<QSpinBox>("TestSettingsInteractor", "marginSP")->value(), 33);

    w.window.setViewKind(ViewKind::NodeLink);
    EXPECT_EQ(w.window.findChild<QDockWidget *>("axesDock"), nullptr);
    EXPECT_EQ(w.window.graph(), graph);
    EXPECT_EQ(w.window.currentInteractor()->name(), "TestSettingsInteractor");
    EXPECT_EQ(w.control<QSpinBox>("TestSettingsInteractor", "marginSP")->value(), 33);
    EXPECT_EQ(w.control<QSpinBox>("GraphSplattingInteractor", "diffuseRadiusSP")->value(), 7);
    gl = w.window.view()->getGlMainWidget();
    EXPECT_TRUE(QTest::qWaitFor([gl] { return gl->interactorDrewLastFrame(); }, 5000));
}

// View > Colour Bar shows and hides the interactors' overlays, in both views.
TEST(ViewerHabits, TheColourBarIsShownUntilTurnedOff) {
    QTemporaryDir tmp;
    Window w(tmp.filePath("corvena.conf"));
    QAction *bar = w.window.viewMenu()->findChild<QAction *>("colorBarAction");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isChecked());
    EXPECT_TRUE(w.window.view()->getGlMainWidget()->overlaysShown());
    bar->trigger();
    EXPECT_FALSE(w.window.view()->getGlMainWidget()->overlaysShown());
    w.window.setViewKind(ViewKind::ScatterPlot);
    EXPECT_FALSE(w.window.view()->getGlMainWidget()->overlaysShown()) << "the choice stays";
    bar->trigger();
    EXPECT_TRUE(w.window.view()->getGlMainWidget()->overlaysShown());
}

// View > Node Labels is off at first, draws the labels when on, in both views, and the next
// window that restores the settings has it as it was left.
TEST(ViewerHabits, NodeLabelsAreOffUntilTurnedOnAndRemembered) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("corvena.conf");
    {
        Window a(file);
        a.window.restoreSettings();
        ASSERT_TRUE(a.window.openFile(examples + "/yed.graphml"));
        QAction *labels = a.window.viewMenu()->findChild<QAction *>("nodeLabelsAction");
        ASSERT_NE(labels, nullptr);
        EXPECT_TRUE(labels->isCheckable());
        EXPECT_FALSE(labels->isChecked());
        cvn::GlMainWidget *gl = a.window.view()->getGlMainWidget();
        EXPECT_FALSE(gl->nodeLabelsShown());
        labels->trigger();
        EXPECT_TRUE(gl->nodeLabelsShown());
        gl->grabImage(gl->width(), gl->height());
        EXPECT_EQ(gl->drawnNodeLabels().size(), 3u) << "Start, Decide and End";
        a.window.setViewKind(ViewKind::ScatterPlot);
        EXPECT_TRUE(a.window.view()->getGlMainWidget()->nodeLabelsShown()) << "the choice stays";
        a.window.setViewKind(ViewKind::NodeLink);
        EXPECT_TRUE(a.window.view()->getGlMainWidget()->nodeLabelsShown());
        a.window.close();
    }
    Window b(file);
    QAction *labels = b.window.viewMenu()->findChild<QAction *>("nodeLabelsAction");
    EXPECT_FALSE(labels->isChecked()) << "nothing is read before the settings are restored";
    b.window.restoreSettings();
    EXPECT_TRUE(labels->isChecked());
    EXPECT_TRUE(b.window.view()->getGlMainWidget()->nodeLabelsShown());
    labels->trigger();
    b.window.close();
    Window c(file);
    c.window.restoreSettings();
    EXPECT_FALSE(c.window.view()->getGlMainWidget()->nodeLabelsShown());
}

TEST(ViewerHabits, HelpMenuShortcutsAndVersions) {
    QTemporaryDir tmp;
    Window w(tmp.filePath("corvena.conf"));
    QAction *keys = w.window.helpMenu()->findChild<QAction *>("shortcutsAction");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->shortcut(), QKeySequence(Qt::Key_F1));
    QTest::keyClick(&w.window, Qt::Key_F1);
    auto *box = w.window.findChild<QMessageBox *>("shortcutsBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    for (const char *key : {"Home", "Arrow keys", "Ctrl+1"})
        EXPECT_TRUE(box->text().contains(key)) << key;
    box->close();

    const QString about = w.window.aboutText();
    EXPECT_TRUE(about.contains(qVersion()));
    EXPECT_TRUE(about.contains(QStringLiteral("<td>corvena</td><td>" CORVENA_VERSION "</td>")))
        << qPrintable(about);
    // The version the top-level CMakeLists.txt gives the project.
    const QByteArray lists = contents(CORVENA_SOURCE_DIR "/CMakeLists.txt");
    const int at = lists.indexOf("project(Corvena VERSION ");
    ASSERT_GE(at, 0);
    const QByteArray version = lists.mid(at + 24).split(' ').value(0);
    EXPECT_EQ(version, QByteArray(CORVENA_VERSION));
    EXPECT_TRUE(about.contains(QString::fromStdString(cvn::graphLibraryVersion())));
    EXPECT_FALSE(cvn::graphLibraryVersion().empty());
    EXPECT_TRUE(about.contains("OpenGL renderer"));
    EXPECT_FALSE(about.contains("unknown")) << qPrintable(about);

    QStringList view;
    for (QAction *a : w.window.viewMenu()->actions())
        view << a->text();
    EXPECT_TRUE(view.contains("&Fit Graph"));
    EXPECT_TRUE(view.contains("&Panels"));
}

// The navigation keys act on the view while a panel control or the toolbar has the focus:
// an arrow neither moves the focus to the next control nor steps a spin box reached with Tab.
// A spin box clicked or typed in is being edited and takes its keys until the focus leaves
// it; so does a line edit.
TEST(ViewerHabits, NavigationKeysFromThePanel) {
    QTemporaryDir tmp;
    Window w(tmp.filePath("corvena.conf"));
    ASSERT_TRUE(w.window.openFile(cvn::app::defaultGraphPath()));
    auto *check = w.control<QCheckBox>("GraphSplattingInteractor", "adjustSplattingToZoomCB");
    auto *spin = w.control<QSpinBox>("GraphSplattingInteractor", "diffuseRadiusSP");
    auto *other = w.control<QDoubleSpinBox>("GraphSplattingInteractor", "edgesSplattingSigmaSP");
    auto *tabs = w.control<QTabWidget>("GraphSplattingInteractor", "tabWidget");
    tabs->setCurrentIndex(0);
    cvn::Camera *camera =
        w.window.view()->getGlMainWidget()->getScene()->getLayer("Main")->getCamera();
    const float zoom = camera->getZoomFactor();
    // The window's focus widget: hasFocus() also needs the window active, which a loaded
    // display without a window manager does not always grant in time.
    const auto focused = [&w] { return w.window.focusWidget(); };

    check->setFocus();
    QTest::keyClick(check, Qt::Key_Plus);
    EXPECT_GT(camera->getZoomFactor(), zoom * 1.1f);
    EXPECT_EQ(focused(), check) << "the focus stays in the panel";
    QTest::keyClick(check, Qt::Key_Home);
    EXPECT_NEAR(camera->getZoomFactor(), zoom, zoom * 1e-3f);
    cvn::Coord centre = camera->getCenter();
    QTest::keyClick(check, Qt::Key_Down);
    EXPECT_NE(camera->getCenter(), centre) << "the arrow looked down";
    EXPECT_EQ(focused(), check) << "the arrow did not move the focus on";

    // Reached with Tab: the spin box's arrows are the view's.
    spin->setFocus(Qt::TabFocusReason);
    const int radius = spin->value();
    centre = camera->getCenter();
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->value(), radius);
    EXPECT_NE(camera->getCenter(), centre);
    // Clicked in: being edited, it takes them.
    QLineEdit *text = spin->findChild<QLineEdit *>();
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text, Qt::LeftButton);
    centre = camera->getCenter();
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->value(), radius + 1);
    QTest::keyClick(spin, Qt::Key_Home);
    EXPECT_EQ(camera->getCenter(), centre);
    // Leaving it ends the editing; typing in another starts it there.
    other->setFocus(Qt::TabFocusReason);
    const double sigma = other->value();
    QTest::keyClick(other, Qt::Key_Up);
    EXPECT_EQ(other->value(), sigma);
    QTest::keyClick(other, Qt::Key_End);
    QTest::keyClicks(other, "5");
    QTest::keyClick(other, Qt::Key_Up);
    EXPECT_GT(other->value(), sigma);
    spin->setFocus(Qt::TabFocusReason);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->value(), radius + 1) << "no longer edited";
}

// Ctrl+Tab and Ctrl+Shift+Tab go through the view's interactors in the toolbar's order,
// from any control; View > Interactor lists the keys and the interactors.
TEST(ViewerHabits, KeysAndTheViewMenuSwitchTheInteractor) {
    QTemporaryDir tmp;
    Window w(tmp.filePath("corvena.conf"));
    ASSERT_TRUE(w.window.openFile(examples + "/sample.gml"));
    const auto &all = w.window.interactors();
    ASSERT_GE(all.size(), 3u);
    ASSERT_EQ(w.window.currentInteractor(), all[0].get());
    QWidget *view = w.window.view()->widget();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.window.currentInteractor(), all[1].get());
    EXPECT_TRUE(all[1]->action()->isChecked());
    QWidget *focus = w.window.focusWidget();
    QTest::keyClick(focus ? focus : view, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.window.currentInteractor(), all[0].get());
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.window.currentInteractor(), all.back().get()) << "round to the last";

    auto *menu = w.window.viewMenu()->findChild<QMenu *>("interactorMenu");
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text() + QLatin1Char('\t') + a->shortcut().toString();
    EXPECT_TRUE(texts.contains("&Next Interactor\tCtrl+Tab")) << qPrintable(texts.join(", "));
    ASSERT_TRUE(menu->actions().contains(all[1]->action()));
    all[1]->action()->trigger();
    EXPECT_EQ(w.window.currentInteractor(), all[1].get());
}

// While the splat covers the scene the axis lines stay drawn, at the picture's left edge
// beside the Y ruler's labels, on screen and in an export.
// The axis at the left spans the plot's height: a third of the view's at least, whatever
// the dock beside it leaves of the window's width.
TEST(ViewerHabits, ScatterPlotAxesStayOverTheSplat) {
    QTemporaryDir tmp;
    Window w(tmp.filePath("corvena.conf"), ViewKind::ScatterPlot);
    ASSERT_TRUE(w.window.openFile(cvn::app::defaultGraphPath()));
    cvn::GlMainWidget *gl = w.window.view()->getGlMainWidget();
    EXPECT_GT(axisPixelsAtTheLeft(gl->grabImage(gl->width(), gl->height())), gl->height() / 3);
    w.panel("ScatterPlotSplatting");
    ASSERT_TRUE(QTest::qWaitFor([gl] { return gl->interactorDrewLastFrame(); }, 5000));
    gl->redraw();
    const QImage shown = gl->grabImage(gl->width(), gl->height());
    EXPECT_GT(axisPixelsAtTheLeft(shown), gl->height() / 3);
    QString error;
    const QString path = tmp.filePath("scatter.png");
    ASSERT_TRUE(w.window.exportImage(path, QSize(gl->width(), gl->height()), &error))
        << qPrintable(error);
    EXPECT_GT(axisPixelsAtTheLeft(QImage(path)), gl->height() / 3);
}
