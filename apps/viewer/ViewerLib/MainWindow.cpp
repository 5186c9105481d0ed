/*
 * Runs the viewer's main window: one graph, one view of it and the interactors made for that view,
 * with docks, a toolbar and menus around them. openFile swaps the graph under the view;
 * setViewKind tears down panel, interactors and view in that order, builds the next set and
 * carries the panel values over. Values a control does not take yet wait in pending_ and are tried
 * again when an interactor is attached or a graph is opened. checkSettings decides once which
 * settings file may be used. An event filter on the application sends navigation keys to the view.
 */
#include "MainWindow.h"

#include "ExportImageDialog.h"
#include "GraphLoading.h"
#include "Interactors.h"
#include "OutputFiles.h"
#include "PanelSettings.h"
#include "Views.h"

#include <corvena/Camera.h>
#include <corvena/GLInteractor.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/NavigationInteractor.h>
#include <corvena/NodeLocator.h>
#include <corvena/ScatterPlot2DView.h>
#include <corvena/io/GraphImport.h>

#include <GL/glew.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <sys/stat.h>

namespace cvn::viewer {

namespace {
constexpr int MAX_RECENT = 8;
const char *RECENT_KEY = "recentFiles";
// Marks a settings file as this program's; files without it are not read.
const char *FORMAT_KEY = "settingsFormat";
// settingsProblem turns down a file with another number, and ownSettingsPath puts the number in
// the file name: at 2, a file of format 1 would be left alone and corvena.format2.conf used beside
// it.
constexpr int FORMAT = 1;
const char *GEOMETRY_KEY = "window/geometry";
// The docks of each view: "window/state-node-link", "window/state-scatter-plot". Earlier
// versions kept one state for every view under "window/state", read when a view has none.
const char *STATE_KEY = "window/state";
const char *LAST_FILE_KEY = "lastFile";
const char *LAST_INTERACTOR_KEY = "lastInteractor";
// The last interactor's action and panel (carryKey), for the other view, where the same
// interactor has another name.
const char *LAST_INTERACTOR_KIND_KEY = "lastInteractorKind";
// A dock beside the view takes at most this share of the window's width after a view
// switch or a restore.
constexpr double MAX_DOCK_SHARE = 0.4;

QString stateKey(app::ViewKind kind) {
    return QLatin1String(STATE_KEY) + QLatin1Char('-') + app::viewKindArgument(kind);
}

/// A dock's content, scrolled when the window is shorter than it: the dock asks for the
/// content's width with room for the vertical scroll bar, so that it never scrolls sideways,
/// and for a few lines of height only, so that the window fits small screens.
class DockScroller : public QScrollArea {
public:
    explicit DockScroller(QWidget *parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("dockScrollArea"));
        // With the horizontal bar off, whatever is wider than the area would be cut and out of
        // reach; made resizable, the content follows the area's width down to its own minimum.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus); // the controls inside take the focus, not the area
    }
    // The width is the widest of the content's hint, its minimum and its tab bars, plus the scroll
    // bar, reserved even while it is hidden. A hint of 260 with a tab bar of 300 and a scroll bar
    // of 14 gives 300 + 8 + 14 = 322.
    QSize sizeHint() const override {
        const QWidget *w = widget();
        if (!w)
            return QScrollArea::sizeHint();
        QSize content = w->sizeHint().expandedTo(w->minimumSizeHint());
        // A tab widget with scroll buttons asks for 200 pixels at most: wide enough for
        // its tabs' titles, if the window has room, the titles are not cut.
        for (const QTabWidget *tabs : w->findChildren<QTabWidget *>())
            content.setWidth(std::max(content.width(), tabs->tabBar()->sizeHint().width() + 8));
        return {content.width() + barWidth(), content.height()};
    }
    // The width keeps the content whole; the height gives way. With a font 16 pixels high the
    // limit is 64: content with a minimum height of 500 may shrink to 64 and scroll, content of 20
    // asks for 20.
    QSize minimumSizeHint() const override {
        const QWidget *w = widget();
        const int lines = fontMetrics().height() * 4;
        if (!w)
            return {barWidth(), lines};
        const QSize content = w->minimumSizeHint();
        return {content.width() + barWidth(), std::min(content.height(), lines)};
    }

private:
    int barWidth() const { return verticalScrollBar()->sizeHint().width(); }
};

/// Takes content out of a dock's scroller without deleting it (setWidget would).
void takeScrolled(QDockWidget *dock) {
    if (auto *area = qobject_cast<QScrollArea *>(dock->widget()))
        area->takeWidget();
}

// Which network of a file of several to show: a list of them, the one read selected.
int askNetwork(QWidget *parent, const QString &file, const QStringList &names, int shown) {
    // The number in front keeps the items distinct when two networks share a name, so the indexOf
    // below finds the one picked.
    QStringList items;
    for (int i = 0; i < names.size(); ++i)
        items << (names[i].isEmpty() ? QObject::tr("%1 (unnamed)").arg(i + 1)
                                     : QStringLiteral("%1  %2").arg(i + 1).arg(names[i]));
    bool ok = false;
    // shown counts from 1 and the rows from 0: network 3 selects row 2. The result counts from 1
    // again; 0 means the dialog was cancelled, which openFile takes as keeping the network already
    // read.
    const QString picked = QInputDialog::getItem(parent, QObject::tr("Choose a network"),
                                                 QObject::tr("%1 holds %2 networks. Show:")
                                                     .arg(QFileInfo(file).fileName())
                                                     .arg(names.size()),
                                                 items, std::max(0, shown - 1), false, &ok);
    return ok ? int(items.indexOf(picked)) + 1 : 0;
}

QString stageText(const QString &stage) {
    if (stage == QLatin1String("layout"))
        return QObject::tr("Laying out the graph...");
    if (stage == QLatin1String("building"))
        return QObject::tr("Building the graph...");
    return QObject::tr("Reading the file...");
}

QString panelGroup(const Interactor &i) {
    return QStringLiteral("interactors/") + QString::fromStdString(i.name());
}

QVariantMap storedPanel(QSettings &s, const Interactor &i) {
    // childKeys lists the keys directly in the group, without the group's name. endGroup has to
    // follow, since callers pass the same s for one interactor after another and a group left open
    // would nest the next one inside it.
    s.beginGroup(panelGroup(i));
    QVariantMap stored;
    for (const QString &key : s.childKeys())
        stored.insert(key, s.value(key));
    s.endGroup();
    return stored;
}

// The file QSettings() reads and writes for this application, named without opening it.
QString applicationSettingsPath() {
    // checkSettings tests this path before a QSettings opens the file, so it must name the file
    // QSettings uses on Unix: the organization's folder, then the application's name with .conf.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
           QCoreApplication::applicationName() + QStringLiteral(".conf");
}

// This version's file beside one it does not read: corvena.conf gives corvena.format1.conf.
QString ownSettingsPath(const QString &path) {
    const QFileInfo info(path);
    // completeBaseName stops at the last dot: a.b.conf gives a.b.format1.conf, and a name without
    // a suffix just gets .format1 at its end.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".format") +
                               QString::number(FORMAT) + suffix);
}

// What path is when it exists but is not a regular file (links followed); empty otherwise.
QString notRegularFile(const QString &path) {
    struct stat st;
    // A file that does not exist makes stat fail and gives empty, so it passes here and can be
    // created by the first save.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QObject::tr("a folder");
    if (S_ISFIFO(st.st_mode))
        return QObject::tr("a named pipe");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QObject::tr("a device");
    if (S_ISSOCK(st.st_mode))
        return QObject::tr("a socket");
    return QObject::tr("of another kind");
}

// Why the settings s holds are not this version's to read; empty when they are (or there
// are none yet).
QString settingsProblem(const QSettings &s) {
    if (s.status() != QSettings::NoError)
        return QObject::tr("it cannot be read");
    // A file of an earlier version held only the recent files.
    QStringList keys = s.allKeys();
    // What is left decides: no keys, or the recent files alone, pass without a format. With other
    // keys the format must be there and equal FORMAT; a missing one leaves ok false.
    keys.removeAll(QLatin1String(RECENT_KEY));
    bool ok = false;
    const int format = s.value(QLatin1String(FORMAT_KEY)).toInt(&ok);
    if (!keys.isEmpty() && (!ok || format != FORMAT))
        return QObject::tr("it was not written by this version of corvena");
    return {};
}

/// The same interactor on another view has another name but the same action and panel.
QString carryKey(const Interactor &i) {
    // Action text and panel class joined by a bar: text Splat with a panel of class SplatPanel
    // gives Splat|SplatPanel. A missing action or panel leaves its side empty.
    QWidget *panel = i.configurationWidget();
    const QString action = i.action() ? i.action()->text() : QString();
    return action + QLatin1Char('|') +
           QString::fromLatin1(panel ? panel->metaObject()->className() : "");
}

/// The keys MouseNKeysNavigator handles.
bool isNavigationKey(const QKeyEvent *e) {
    // Shift is not tested, since many keyboards need it to type a plus. Ctrl, Alt and Meta
    // combinations are left to the shortcuts.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Home:
    case Qt::Key_F:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        return true;
    default:
        return false;
    }
}

/// The spin box w is part of (its line edit, its arrows), or null.
QAbstractSpinBox *spinBoxOf(QWidget *w) {
    // Climbs from w through its parents and stops at the first window, which is not tested itself.
    // A null w gives null, so callers can pass the focus widget as it is.
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            return spin;
    return nullptr;
}

/// Keys that type into a spin box's text: characters, and erasing them.
bool isTyping(const QKeyEvent *e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Tested by key, since the text these two produce is a control character and fails the isPrint
    // test below.
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)
        return true;
    return !e->text().isEmpty() && e->text().at(0).isPrint();
}

/// A value under the pointer as the colour bar writes its labels: two digits.
QString readoutNumber(double v) {
    // Samples: 1234.6 gives 1235, where 'g' would give 1.2e+03; 0.00456 gives 4.6e-03; 37.4 gives
    // 37. The absolute value chooses the branch, so a negative number gets the same form as its
    // positive one.
    const double a = std::abs(v);
    if (a == 0)
        return QStringLiteral("0");
    if (a >= 100)
        return QString::number(v, 'f', 0);
    if (a < 0.01)
        return QString::number(v, 'e', 1);
    return QString::number(v, 'g', 2);
}

// How near the pointer a node's centre must be, in logical pixels, for the readout.
constexpr float NODE_PICK_RADIUS = 6.f;

// Takes the first local file among the dropped URLs and ignores the others. Empty means there is
// nothing to open, and both drag handlers then leave the event unaccepted.
QString droppedFile(const QMimeData *data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

} // namespace

// The order of the calls below matters: the frame handler made in makeView uses the labels and the
// timer, buildViewMenu checks the entry of the kind makeView has set, and buildInteractorBar shows
// the first interactor's panel in the dock made by buildConfigurationDock. The docks come last, as
// their share is taken from the window's width.
MainWindow::MainWindow(app::ViewKind kind, QWidget *parent, const QString &settingsFile)
    : QMainWindow(parent), kind_(kind), settingsFile_(settingsFile) {
    setObjectName(QStringLiteral("corvenaMainWindow"));
    setWindowTitle(QStringLiteral("corvena"));
    setAcceptDrops(true);

    graphLabel_ = new QLabel(this);
    graphLabel_->setObjectName(QStringLiteral("graphSizeLabel"));
    frameLabel_ = new QLabel(this);
    frameLabel_->setObjectName(QStringLiteral("frameTimeLabel"));
    cursorLabel_ = new QLabel(this);
    cursorLabel_->setObjectName(QStringLiteral("cursorReadout"));
    cursorLabel_->setToolTip(tr("Under the pointer: the density the colour bar shows, while "
                                "splatting, and the nearest node within a few pixels"));
    statusBar()->addWidget(cursorLabel_, 1);
    statusBar()->addPermanentWidget(graphLabel_);
    statusBar()->addPermanentWidget(frameLabel_);
    // Pointer moves are read at most once a frame's time, after the events waiting.
    readoutTimer_ = new QTimer(this);
    readoutTimer_->setSingleShot(true);
    readoutTimer_->setInterval(15);
    connect(readoutTimer_, &QTimer::timeout, this, &MainWindow::updateReadout);

    buildConfigurationDock();
    makeView(kind);
    buildMenus();
    // Navigation keys reach the view from the docks and the toolbar before their controls
    // take them (see eventFilter); a spin box is edited once clicked or typed in.
    qApp->installEventFilter(this);
    // Moving the focus within the same spin box keeps it edited; focus on anything else, or on
    // nothing, ends the edit and gives the arrows back to the view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (editedSpinBox_ && spinBoxOf(now) != editedSpinBox_)
            editedSpinBox_ = nullptr;
    });
    buildInteractorBar();
    updateStatus();
    const QScreen *screen = QGuiApplication::primaryScreen();
    resize(firstWindowSize(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 900)));
    restoreDocks();
}

// Whole-number arithmetic: a screen area of 1280x720 gives 1152x612, and one of 1920x1080 reaches
// both limits, 1200x800.
QSize MainWindow::firstWindowSize(const QRect &available) {
    // Room left for the window manager's frame and a panel or two.
    return QSize(std::min(1200, available.width() * 9 / 10),
                 std::min(800, available.height() * 17 / 20));
}

MainWindow::~MainWindow() {
    // GL interactors free their GL objects with the view's context current.
    if (view_) {
        // Detached first, while both the view and its interactor exist. Then the context is made
        // current, the interactors go, and the view goes last, since its context is needed until
        // then.
        app::attachInteractor(view_.get(), nullptr);
        if (GlMainWidget *gl = view_->getGlMainWidget(); gl && gl->isValid())
            gl->makeCurrent();
    }
    if (shownConfiguration_)
        shownConfiguration_->setParent(nullptr); // the interactor deletes its own panel
    interactors_.clear();
    view_.reset();
}

void MainWindow::buildConfigurationDock() {
    configDock_ = new QDockWidget(tr("Settings"), this);
    configDock_->setObjectName(QStringLiteral("configurationDock"));
    noConfiguration_ = new QLabel(tr("This interactor has no settings."), configDock_);
    noConfiguration_->setObjectName(QStringLiteral("noConfigurationLabel"));
    noConfiguration_->setAlignment(Qt::AlignCenter);
    noConfiguration_->setMargin(12);
    auto *scroller = new DockScroller(configDock_);
    scroller->setObjectName(QStringLiteral("configurationScrollArea"));
    scroller->setWidget(noConfiguration_);
    configDock_->setWidget(scroller);

    // A title bar of its own, to hold the button that restores the panel's defaults; mouse
    // events it leaves alone still move and float the dock.
    auto *bar = new QWidget(configDock_);
    bar->setObjectName(QStringLiteral("configurationTitleBar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->setSpacing(2);
    configTitle_ = new QLabel(configDock_->windowTitle(), bar);
    layout->addWidget(configTitle_, 1);
    restoreDefaultsButton_ = new QToolButton(bar);
    restoreDefaultsButton_->setObjectName(QStringLiteral("restoreDefaultsButton"));
    restoreDefaultsButton_->setText(tr("Restore defaults"));
    restoreDefaultsButton_->setToolTip(
        tr("Set every control of this panel back to its value at start, before remembered "
           "settings were applied"));
    restoreDefaultsButton_->setEnabled(false);
    connect(restoreDefaultsButton_, &QToolButton::clicked, this, &MainWindow::restoreDefaults);
    layout->addWidget(restoreDefaultsButton_);
    // A title bar widget replaces the one Qt draws, buttons included, so floating and closing need
    // buttons of their own here.
    const auto titleButton = [&](QStyle::StandardPixmap icon, const QString &tip) {
        auto *b = new QToolButton(bar);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    connect(titleButton(QStyle::SP_TitleBarNormalButton, tr("Float or dock the settings")),
            &QToolButton::clicked, configDock_,
            [this] { configDock_->setFloating(!configDock_->isFloating()); });
    connect(titleButton(QStyle::SP_TitleBarCloseButton, tr("Hide the settings")),
            &QToolButton::clicked, configDock_, &QDockWidget::close);
    // The custom bar does not draw the dock's title, so the label follows it; showConfiguration
    // renames the dock for each panel.
    connect(configDock_, &QDockWidget::windowTitleChanged, configTitle_, &QLabel::setText);
    configDock_->setTitleBarWidget(bar);
    addDockWidget(Qt::RightDockWidgetArea, configDock_);
}

// Builds the view and what hangs on it, for the constructor and setViewKind. A previous view must
// have gone through releaseViewAndInteractors first, since view_ and axesDock_ are overwritten
// here. The interactors come afterwards, in buildInteractorBar, which needs the view's name.
void MainWindow::makeView(app::ViewKind kind) {
    kind_ = kind;
    view_ = app::makeView(kind, this);
    setCentralWidget(app::displayWidget(view_.get()));
    // Shown now, not when the window gets round to it: a layout pass while the new central
    // widget is still hidden gives the docks the whole width, and after restoreState() the
    // docks keep the width they had instead of going back to their size hints, which left
    // the view a strip of 64 pixels after the first view switch of a restarted window.
    centralWidget()->show();
    view_->widget()->setMinimumSize(64, 64);
    // Interactors' overlays (the splatting colour bar) show in the viewer and its exports.
    view_->getGlMainWidget()->setOverlaysShown(!colorBarAction_ || colorBarAction_->isChecked());
    // The menus are built after the first view, so both actions may still be null: a missing
    // colour bar action counts as on and a missing label action as off, the states the actions
    // start in.
    view_->getGlMainWidget()->setNodeLabelsShown(nodeLabelsAction_ &&
                                                 nodeLabelsAction_->isChecked());
    if (auto *scatter = qobject_cast<ScatterPlot2DView *>(view_.get())) {
        axesDock_ = new QDockWidget(tr("Axes"), this);
        axesDock_->setObjectName(QStringLiteral("axesDock"));
        auto *scroller = new DockScroller(axesDock_);
        scroller->setObjectName(QStringLiteral("axesScrollArea"));
        scroller->setWidget(scatter->axesWidget()); // the view deletes it, before the dock
        axesDock_->setWidget(scroller);
        addDockWidget(Qt::RightDockWidgetArea, axesDock_);
        axesDock_->show(); // as the central widget, for the layout passes before the window's
    }
    if (GlMainWidget *gl = view_->getGlMainWidget()) {
        // Two decimals under 10 ms, one from there on: 3.456 shows as 3.46 and 16.67 as 16.7. The
        // readout is read again through the timer and not inside the frame's signal.
        connect(gl, &GlMainWidget::frameDrawn, this, [this](double ms) {
            frameLabel_->setText(tr("frame %1 ms").arg(ms, 0, 'f', ms < 10 ? 2 : 1));
            if (pointerInView_) // the picture under the pointer changed
                readoutTimer_->start();
        });
        // The values under the pointer follow it without a button pressed.
        gl->setMouseTracking(true);
        gl->installEventFilter(this);
    }
    pointerInView_ = false;
    nodeLocator_ = std::make_unique<NodeLocator>(); // the grid of another drawing
    if (cursorLabel_)
        cursorLabel_->clear();
    // After a view switch the window's graph goes into the new view; at the first call there is
    // none yet. The window owns the graph and the view gets a plain pointer.
    if (graph_)
        view_->setGraph(graph_.get());
}

// Takes the view apart in an order the steps depend on: the panel leaves the dock, so that its
// interactor deletes it; the interactor is detached; the context is made current for the GL
// objects the interactors free; the axes' dock goes after the view that owns its content. pending_
// is emptied too, so setViewKind reads panelValues before calling this.
void MainWindow::releaseViewAndInteractors() {
    showConfiguration(nullptr);
    app::attachInteractor(view_.get(), nullptr);
    if (GlMainWidget *gl = view_->getGlMainWidget(); gl && gl->isValid())
        gl->makeCurrent();
    interactors_.clear(); // their actions leave the toolbar and the group with them
    defaults_.clear();
    pending_.clear();
    takeCentralWidget(); // the view deletes it
    view_.reset();       // with the axes' widget
    delete axesDock_;
    axesDock_ = nullptr;
}

void MainWindow::buildMenus() {
    QMenu *file = menuBar()->addMenu(tr("&File"));
    QAction *open = file->addAction(tr("&Open..."), this, &MainWindow::openDialog);
    open->setShortcut(QKeySequence::Open);
    recentMenu_ = file->addMenu(tr("Open &Recent"));
    QAction *save = file->addAction(tr("&Save Graph As..."), this, &MainWindow::saveDialog);
    save->setObjectName(QStringLiteral("saveGraphAction"));
    save->setShortcut(QKeySequence::SaveAs);
    QAction *exportAction =
        file->addAction(tr("&Export Image..."), this, &MainWindow::exportDialog);
    exportAction->setShortcut(QKeySequence(tr("Ctrl+E")));
    file->addSeparator();
    QAction *quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    // Reads the recent files, so the check of the settings file, with its warnings, already
    // happens during construction, before restoreSettings.
    updateRecentMenu();
    buildViewMenu();
    buildHelpMenu();
}

void MainWindow::buildViewMenu() {
    viewMenu_ = menuBar()->addMenu(tr("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    viewGroup_ = new QActionGroup(this);
    const std::pair<app::ViewKind, QString> kinds[] = {
        {app::ViewKind::NodeLink, tr("&Node-Link Diagram")},
        {app::ViewKind::ScatterPlot, tr("&Scatter Plot")}};
    int n = 0;
    for (const auto &[kind, text] : kinds) {
        QAction *a = viewMenu_->addAction(text);
        a->setObjectName(QStringLiteral("view-") + app::viewKindArgument(kind));
        a->setCheckable(true);
        a->setChecked(kind == kind_);
        // The table's order gives the keys: the first kind gets Ctrl+1, the second Ctrl+2.
        // shortcutsText lists them as fixed text, so a new order or kind needs a change there too.
        a->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_1 + n++));
        viewGroup_->addAction(a);
        // triggered comes from the user's choice and not from setChecked, so the setChecked calls
        // in setViewKind do not lead back here. kind is a structured binding, which a C++17 lambda
        // cannot capture by its bare name, hence the copy.
        connect(a, &QAction::triggered, this, [this, kind = kind] { setViewKind(kind); });
    }
    viewMenu_->addSeparator();
    QAction *fit = viewMenu_->addAction(tr("&Fit Graph"), this, &MainWindow::fitView);
    fit->setObjectName(QStringLiteral("fitAction"));
    // The interactors' overlays over the picture: the splatting colour bar.
    colorBarAction_ = viewMenu_->addAction(tr("&Colour Bar"));
    colorBarAction_->setObjectName(QStringLiteral("colorBarAction"));
    colorBarAction_->setCheckable(true);
    colorBarAction_->setChecked(true);
    connect(colorBarAction_, &QAction::toggled, this, [this](bool shown) {
        if (view_ && view_->getGlMainWidget()) {
            view_->getGlMainWidget()->setOverlaysShown(shown);
            view_->getGlMainWidget()->scheduleRedraw(false);
        }
    });
    // Node labels where they fit, over whatever the view shows; remembered with the window.
    nodeLabelsAction_ = viewMenu_->addAction(tr("Node &Labels"));
    nodeLabelsAction_->setObjectName(QStringLiteral("nodeLabelsAction"));
    nodeLabelsAction_->setCheckable(true);
    connect(nodeLabelsAction_, &QAction::toggled, this, [this](bool shown) {
        if (view_ && view_->getGlMainWidget())
            view_->getGlMainWidget()->setNodeLabelsShown(shown);
    });
    viewMenu_->addSeparator();
    // The docks differ between the views: listed when the menu opens.
    docksMenu_ = viewMenu_->addMenu(tr("&Panels"));
    docksMenu_->setObjectName(QStringLiteral("panelsMenu"));
    // clear() deletes the Status Bar action, which the menu owns, and merely takes out the others,
    // which belong to their docks and toolbar. Made anew at each opening, the status entry shows
    // whether the bar is visible now.
    connect(docksMenu_, &QMenu::aboutToShow, this, [this] {
        docksMenu_->clear();
        docksMenu_->addAction(configDock_->toggleViewAction());
        if (axesDock_)
            docksMenu_->addAction(axesDock_->toggleViewAction());
        if (interactorBar_)
            docksMenu_->addAction(interactorBar_->toggleViewAction());
        QAction *status = docksMenu_->addAction(tr("Status Bar"));
        status->setCheckable(true);
        status->setChecked(statusBar()->isVisible());
        connect(status, &QAction::toggled, statusBar(), &QWidget::setVisible);
    });
    buildInteractorMenu();
}

void MainWindow::buildInteractorMenu() {
    // The view's interactors change with the view: listed when the menu opens, after the
    // keys that step through them.
    interactorMenu_ = viewMenu_->addMenu(tr("&Interactor"));
    interactorMenu_->setObjectName(QStringLiteral("interactorMenu"));
    const auto step = [this](const QString &text, const QKeySequence &keys, const char *name,
                             int by) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, [this, by] { stepInteractor(by); });
        addAction(a); // its keys work with the menu closed and the toolbar hidden
        return a;
    };
    QAction *next = step(tr("&Next Interactor"), QKeySequence(Qt::CTRL + Qt::Key_Tab),
                         "nextInteractorAction", 1);
    QAction *previous =
        step(tr("&Previous Interactor"), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Backtab),
             "previousInteractorAction", -1);
    // Qt reports Tab with Shift as Backtab on many platforms and as Tab on others, so both
    // spellings are set; this replaces the single shortcut given by step.
    previous->setShortcuts({QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Backtab),
                            QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Tab)});
    connect(interactorMenu_, &QMenu::aboutToShow, this, [this, next, previous] {
        interactorMenu_->clear();
        interactorMenu_->addAction(next);
        interactorMenu_->addAction(previous);
        interactorMenu_->addSeparator();
        for (const auto &i : interactors_)
            if (QAction *a = i->action())
                interactorMenu_->addAction(a);
    });
}

// Steps through the interactors that have an action and wraps at both ends. With 3 of them, from
// index 2 by 1: (3 % 3 + 3) % 3 = 0; from index 0 by -1: (-1 % 3 + 3) % 3 = 2. The added n is
// needed because % keeps the minus sign in C++.
void MainWindow::stepInteractor(int by) {
    std::vector<QString> names;
    // Stays -1 when the current interactor is none of those listed; the step then goes to the
    // first, whichever way it was asked for.
    int at = -1;
    for (const auto &i : interactors_)
        if (i->action()) {
            if (i.get() == currentInteractor())
                at = int(names.size());
            names.push_back(QString::fromStdString(i->name()));
        }
    if (names.empty())
        return;
    const int n = int(names.size());
    const QString name = names[std::size_t(((at < 0 ? 0 : at + by) % n + n) % n)];
    QString error;
    if (!activateInteractor(name, &error))
        reportError(tr("Cannot use the interactor"), error);
}

void MainWindow::buildHelpMenu() {
    helpMenu_ = menuBar()->addMenu(tr("&Help"));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    QAction *keys = helpMenu_->addAction(tr("&Keyboard Shortcuts"), this, [this] {
        // Shown and not run with exec, so the window stays usable while the list is open. No
        // pointer is kept, as the box deletes itself when closed.
        auto *box = new QMessageBox(QMessageBox::NoIcon, tr("Keyboard Shortcuts"), shortcutsText(),
                                    QMessageBox::Close, this);
        box->setObjectName(QStringLiteral("shortcutsBox"));
        box->setTextFormat(Qt::RichText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    });
    keys->setObjectName(QStringLiteral("shortcutsAction"));
    keys->setShortcut(QKeySequence::HelpContents);
    // Application-wide, so the key also works while another window of the viewer, such as a
    // floating dock or the About box, is active.
    keys->setShortcutContext(Qt::ApplicationShortcut);
    QAction *about = helpMenu_->addAction(tr("&About corvena"), this, [this] {
        auto *box = new QMessageBox(QMessageBox::Information, tr("About corvena"), aboutText(),
                                    QMessageBox::Close, this);
        box->setObjectName(QStringLiteral("aboutBox"));
        box->setTextFormat(Qt::RichText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    });
    about->setObjectName(QStringLiteral("aboutAction"));
}

// The rows are text, not read from the actions: apart from Open, this list and Quit, which use
// Qt's standard keys, a shortcut changed in the menu code has to be changed here by hand.
QString MainWindow::shortcutsText() const {
    const std::pair<QString, QString> rows[] = {
        {QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText), tr("Open a graph")},
        {tr("Ctrl+E"), tr("Export the view as a PNG image")},
        {tr("Ctrl+1 / Ctrl+2"), tr("Node-link diagram / scatter plot")},
        {tr("Ctrl+Tab / Ctrl+Shift+Tab"), tr("Next / previous interactor")},
        {tr("Home or F"), tr("Fit the graph into the view")},
        {tr("Arrow keys"), tr("Look left, right, up and down")},
        {tr("+ / -"), tr("Zoom in / out about the centre")},
        {tr("Drag, wheel"), tr("Pan, zoom about the pointer")},
        {QKeySequence(QKeySequence::HelpContents).toString(QKeySequence::NativeText),
         tr("This list")},
        {QKeySequence(QKeySequence::Quit).toString(QKeySequence::NativeText), tr("Quit")}};
    QString html = QStringLiteral("<table cellspacing='4'>");
    for (const auto &[keys, what] : rows)
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(keys.toHtmlEscaped(), what.toHtmlEscaped());
    html += QStringLiteral("</table><p>%1</p>")
                .arg(tr("The view keys work while a settings control has the focus, unless "
                        "a text is being edited: a spin box you clicked or typed in takes "
                        "its arrows until you leave it.")
                         .toHtmlEscaped());
    return html;
}

QString MainWindow::aboutText() const {
    QString renderer = tr("unknown"), glVersion = tr("unknown");
    // glGetString answers for the current context, so a view without a valid one is skipped and
    // both texts stay unknown, as they do when it returns null.
    if (GlMainWidget *gl = view_->getGlMainWidget(); gl && gl->isValid()) {
        gl->makeCurrent();
        if (const GLubyte *r = glGetString(GL_RENDERER))
            renderer = QString::fromLatin1(reinterpret_cast<const char *>(r));
        if (const GLubyte *v = glGetString(GL_VERSION))
            glVersion = QString::fromLatin1(reinterpret_cast<const char *>(v));
    }
    // The five texts go into one arg call, which fills the markers in a single pass, so a percent
    // sign in the renderer's name is not taken for a marker.
    const QString rows = QStringLiteral("<tr><td>corvena</td><td>%5</td></tr>"
                                        "<tr><td>Qt</td><td>%1</td></tr>"
                                        "<tr><td>OpenGL renderer</td><td>%2</td></tr>"
                                        "<tr><td>OpenGL version</td><td>%3</td></tr>"
                                        "<tr><td>igraph</td><td>%4</td></tr>")
                             .arg(QString::fromLatin1(qVersion()), renderer.toHtmlEscaped(),
                                  glVersion.toHtmlEscaped(),
                                  QString::fromStdString(graphLibraryVersion()).toHtmlEscaped(),
                                  QStringLiteral(CORVENA_VERSION));
    return tr("<p><b>corvena</b>: graphs drawn as node-link diagrams or scatter plots, and "
              "their density splatted on the GPU.</p>") +
           QStringLiteral("<table cellspacing='4'>") + rows + QStringLiteral("</table>");
}

// Runs at the start and again for each new view: the toolbar and its group are made the first time
// and refilled after that, as the old actions left with their interactors.
void MainWindow::buildInteractorBar() {
    if (!interactorBar_) {
        interactorBar_ = addToolBar(tr("Interactors"));
        interactorBar_->setObjectName(QStringLiteral("interactorToolBar"));
        interactorBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        interactorGroup_ = new QActionGroup(this);
        interactorGroup_->setExclusive(true);
    }
    interactors_ = app::makeCompatibleInteractors(view_->name());
    for (const auto &i : interactors_) {
        QAction *action = i->action();
        if (!action)
            continue;
        if (action->icon().isNull())
            action->setIcon(QIcon(QString::fromStdString(i->icon())));
        action->setCheckable(true);
        action->setToolTip(QString::fromStdString(i->info()));
        interactorGroup_->addAction(action);
        interactorBar_->addAction(action);
        const QString name = QString::fromStdString(i->name());
        connect(action, &QAction::triggered, this, [this, name] {
            QString error;
            if (!activateInteractor(name, &error))
                reportError(tr("Cannot use the interactor"), error);
        });
    }
    // The panels are filled before activation shows one. The first interactor is a starting
    // choice: setViewKind and restoreSettings activate the earlier one instead when they find it.
    setUpPanels({});
    if (!interactors_.empty())
        activateInteractor(QString::fromStdString(interactors_.front()->name()));
}

// Fills the panels from the settings file and then from the values carried over from another view,
// found by name or else by carryKey. remembering_ is false until restoreSettings is called, so the
// constructor's call reads no settings here. Listeners are notified once per panel, after both
// writes, and not at all when nothing was set.
void MainWindow::setUpPanels(const QHash<QString, QVariantMap> &carried) {
    std::unique_ptr<QSettings> s = remembering_ ? settings() : nullptr;
    for (const auto &i : interactors_) {
        QWidget *panel = i->configurationWidget();
        if (!panel)
            continue;
        const QString name = QString::fromStdString(i->name());
        defaults_.insert(name, app::readPanel(panel));
        int set = 0;
        QVariantMap notSet;
        if (s)
            set += app::writePanel(panel, storedPanel(*s, *i), &notSet);
        auto it = carried.find(name);
        if (it == carried.end())
            it = carried.find(carryKey(*i));
        if (it != carried.end()) {
            // What the other view's panel held wins over the file.
            for (auto v = it->begin(); v != it->end(); ++v)
                notSet.remove(v.key());
            // Without the removals above, a file value the panel refused could wait in pending_
            // and later replace the carried one.
            set += app::writePanel(panel, *it, &notSet);
        }
        keepPending(*i, notSet);
        if (set > 0)
            app::notifyPanelChanged(panel);
    }
}

void MainWindow::keepPending(const Interactor &i, const QVariantMap &notSet) {
    if (notSet.isEmpty())
        return;
    // What the control shows now is kept with the wanted value, so that applyPending and
    // panelValues can tell later whether the user has chosen something else since. A box that
    // shows none while weight is wanted is stored as weight, none.
    const QVariantMap shown = app::readPanel(i.configurationWidget());
    QHash<QString, Pending> &pending = pending_[QString::fromStdString(i.name())];
    for (auto it = notSet.begin(); it != notSet.end(); ++it)
        pending.insert(it.key(), Pending{it.value(), shown.value(it.key())});
}

// Tries the waiting values again once the controls may offer more. If weight waits and the box
// still shows none, weight is written; if it shows degree by now, the user chose that and weight
// is dropped. Values still refused stay for the next try. A null interactor, or one without a
// panel, is ignored.
void MainWindow::applyPending(Interactor *i) {
    QWidget *panel = i ? i->configurationWidget() : nullptr;
    const auto found = panel ? pending_.find(QString::fromStdString(i->name())) : pending_.end();
    if (found == pending_.end())
        return;
    const QVariantMap shown = app::readPanel(panel);
    QVariantMap retry;
    for (auto it = found->begin(); it != found->end();) {
        if (shown.value(it.key()) != it->shown) {
            it = found->erase(it); // the user chose another value meanwhile
            continue;
        }
        retry.insert(it.key(), it->wanted);
        ++it;
    }
    QVariantMap still;
    const int set = app::writePanel(panel, retry, &still);
    // The loop walks retry and not found, since entries are removed from found inside it.
    for (auto it = retry.begin(); it != retry.end(); ++it)
        if (!still.contains(it.key()))
            found->remove(it.key());
    if (found->isEmpty())
        pending_.erase(found);
    if (set > 0)
        app::notifyPanelChanged(panel);
}

// Gives the values to remember or carry over: what the panel shows, except where a wanted value
// still waits and the control is untouched. Saving the shown value there would lose the wanted
// one: with weight waiting behind none, weight is returned.
QVariantMap MainWindow::panelValues(const Interactor &i) const {
    QVariantMap values = app::readPanel(i.configurationWidget());
    const auto pending = pending_.find(QString::fromStdString(i.name()));
    if (pending != pending_.end())
        for (auto it = pending->begin(); it != pending->end(); ++it)
            if (values.value(it.key()) == it->shown)
                values.insert(it.key(), it->wanted);
    return values;
}

Interactor *MainWindow::currentInteractor() const {
    return view_->currentInteractor();
}

// error may be null. The interactor already current gives true at once, without touching panel or
// focus, and a failure leaves the panel shown as it is.
bool MainWindow::activateInteractor(const QString &name, QString *error) {
    Interactor *target = app::findInteractor(interactors_, name);
    if (!target) {
        if (error)
            *error = app::unknownInteractorMessage(name, view_->name(), interactors_);
        return false;
    }
    if (target == view_->currentInteractor())
        return true;
    if (!app::attachInteractor(view_.get(), target)) {
        if (error)
            *error = tr("the view refused the interactor \"%1\"").arg(name);
        return false;
    }
    // Needed when the choice came from a key, the settings or a view switch and not from a click.
    // setChecked does not emit triggered, so the toolbar's handler does not run again.
    if (QAction *a = target->action())
        a->setChecked(true);
    applyPending(target); // attached, it offers what the graph has
    showConfiguration(target);
    view_->widget()->setFocus();
    return true;
}

void MainWindow::showConfiguration(Interactor *interactor) {
    // The content is taken out before setWidget below, which would delete what the scroller still
    // holds: a panel its interactor owns, or the label used again later.
    takeScrolled(configDock_);
    if (shownConfiguration_) {
        // Handed back to its interactor, which owns and deletes it.
        shownConfiguration_->hide();
        shownConfiguration_->setParent(nullptr);
        shownConfiguration_ = nullptr;
    }
    QWidget *panel = interactor ? interactor->configurationWidget() : nullptr;
    const QString text =
        interactor && interactor->action() ? interactor->action()->text() : QString();
    configDock_->setWindowTitle(text.isEmpty() ? tr("Settings") : tr("%1 settings").arg(text));
    auto *scroller = static_cast<QScrollArea *>(configDock_->widget());
    if (panel) {
        scroller->setWidget(panel);
        panel->show();
        shownConfiguration_ = panel;
        noConfiguration_->hide();
        // Taken out of the scroller, the label has no parent; as a child of the dock it is deleted
        // with it.
        noConfiguration_->setParent(configDock_);
    } else {
        scroller->setWidget(noConfiguration_);
        noConfiguration_->show();
    }
    scroller->updateGeometry(); // its size hint is the new content's
    // The dock keeps its width once sized (restored or resized): a panel wider than it gets
    // its width, up to the share a dock may take, instead of a cut tab bar and a scroll.
    if (panel && !configDock_->isHidden() && !configDock_->isFloating()) {
        // In a window 1200 wide the limit is 480: a panel that wants 520 gets 480, one that wants
        // 300 in a dock of 250 gets 300, and a dock already wider than wanted is not narrowed.
        const int wanted = std::min(configDock_->sizeHint().width(), int(width() * MAX_DOCK_SHARE));
        if (configDock_->width() < wanted)
            resizeDocks({configDock_}, {wanted}, Qt::Horizontal);
    }
    restoreDefaultsButton_->setEnabled(panel != nullptr);
}

void MainWindow::restoreDefaults() {
    Interactor *i = currentInteractor();
    QWidget *panel = i ? i->configurationWidget() : nullptr;
    if (!panel)
        return;
    // The tab shown and the groups folded stay as the user left them.
    app::writePanel(panel, app::withoutLayoutControls(
                               panel, defaults_.value(QString::fromStdString(i->name()))));
    // Otherwise a waiting value could be written over the restored one when the next graph is
    // opened.
    pending_.remove(QString::fromStdString(i->name()));
    app::notifyPanelChanged(panel);
    if (GlMainWidget *gl = view_->getGlMainWidget())
        gl->scheduleRedraw();
}

// What is needed from the old interactors is copied before releaseViewAndInteractors destroys
// them: the panel values and the active one's name and key. After the rebuild the interactor with
// the same name or key is activated again; if there is none, the first one stays active.
void MainWindow::setViewKind(app::ViewKind kind) {
    if (kind != kind_) {
        QHash<QString, QVariantMap> carried;
        for (const auto &i : interactors_)
            if (i->configurationWidget()) {
                const QVariantMap values = panelValues(*i);
                carried.insert(QString::fromStdString(i->name()), values);
                carried.insert(carryKey(*i), values);
            }
        Interactor *active = currentInteractor();
        const QString activeName = active ? QString::fromStdString(active->name()) : QString();
        const QString activeKey = active ? carryKey(*active) : QString();
        if (remembering_)
            saveSettings(); // what the panels of this view hold stays remembered for it
        // Kept in memory whether or not settings are remembered, so switching back brings this
        // view's docks back as they were.
        dockStates_.insert(app::viewKindArgument(kind_), saveState());

        releaseViewAndInteractors();
        makeView(kind);
        buildInteractorBar();
        setUpPanels(carried);
        for (const auto &i : interactors_)
            if (QString::fromStdString(i->name()) == activeName || carryKey(*i) == activeKey) {
                activateInteractor(QString::fromStdString(i->name()));
                break;
            }
        restoreDocks();
        updateStatus();
    }
    // Outside the test, so the check marks match kind_ even when the view already shown was chosen
    // again.
    for (QAction *a : viewGroup_->actions())
        a->setChecked(a->objectName() == QStringLiteral("view-") + app::viewKindArgument(kind_));
}

void MainWindow::fitView() {
    GlMainWidget *gl = view_->getGlMainWidget();
    if (!gl)
        return;
    if (auto *scatter = qobject_cast<ScatterPlot2DView *>(view_.get()))
        scatter->fitView();
    else
        gl->getScene()->fitGraph();
    gl->draw(false);
}

void MainWindow::restoreDocks() {
    const QByteArray state = dockStates_.value(app::viewKindArgument(kind_));
    // An empty state, when this view has none stored, or one Qt turns down leads to the default
    // sizes below.
    if (!state.isEmpty() && restoreState(state)) {
        keepDocksNarrow();
        return;
    }
    keepDocksNarrow();
    // Until the user sizes them: the axes' few controls whole, the panel above them scrolls.
    if (axesDock_)
        resizeDocks({axesDock_},
                    {axesDock_->sizeHint().height() +
                     style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this)},
                    Qt::Vertical);
}

void MainWindow::keepDocksNarrow() {
    // The dock widths as the layout gives them now, not as they were before the change.
    if (QLayout *l = layout())
        l->activate();
    // For a window 1200 wide, 480. Docks at the top or bottom run along the window's width and are
    // left out below, as are hidden and floating ones.
    const int limit = int(width() * MAX_DOCK_SHARE);
    QList<QDockWidget *> wide;
    QList<int> widths;
    for (QDockWidget *dock : {configDock_, axesDock_}) {
        const Qt::DockWidgetArea area = dock ? dockWidgetArea(dock) : Qt::NoDockWidgetArea;
        if (!dock || dock->isHidden() || dock->isFloating() ||
            (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea) ||
            dock->width() <= limit)
            continue;
        wide << dock;
        // A dock is not asked to go below its minimum: with a limit of 240 and a minimum of 300 it
        // gets 300, more than its share.
        widths << std::max(limit, dock->minimumSizeHint().width());
    }
    if (!wide.isEmpty()) {
        resizeDocks(wide, widths, Qt::Horizontal);
        if (QLayout *l = layout())
            l->activate();
    }
}

// Brings a restored geometry back onto a screen, for a window saved on a larger or since removed
// one. The screen is the one holding the window's centre, or the primary one when the centre lies
// on none.
void MainWindow::fitIntoScreen() {
    const QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager's title bar comes on top of the saved height.
    const QRect available = screen->availableGeometry().adjusted(
        0, style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    if (!available.isValid())
        return;
    // The size is cut before the position is clamped: std::clamp needs its upper bound not below
    // its lower one, which holds once the window fits the area. With the area from 0 to 1919 and a
    // width of 1200, x may go up to 1919 - 1200 + 1 = 720.
    const QSize size = this->size().boundedTo(available.size());
    if (size != this->size())
        resize(size);
    QPoint at = pos();
    at.setX(std::clamp(at.x(), available.left(), available.right() - size.width() + 1));
    at.setY(std::clamp(at.y(), available.top(), available.bottom() - size.height() + 1));
    if (at != pos())
        move(at);
}

// network counts from 1; 0 means no choice yet, so a file with several networks asks and may call
// openFile again with the number picked, which does not ask a second time. The graph shown is
// replaced once loading has succeeded; a cancelled or failed load leaves it in place.
bool MainWindow::openFile(const QString &path, int network) {
    const QString shown = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    QProgressDialog progress(tr("Opening %1").arg(shown), tr("Cancel"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("openProgress"));
    progress.setWindowTitle(tr("Opening graph"));
    // Wide enough for the title with the window manager's buttons beside it.
    progress.setMinimumWidth(
        std::max(360, progress.fontMetrics().horizontalAdvance(progress.windowTitle()) * 2 + 160));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    // In a modal progress dialog setValue handles waiting events, which is how a click on Cancel
    // gets in; returning false then tells the loader of it. A fraction of 0.5 sets 500, and 1.0 is
    // held at 999, so the bar is not full before loading returns.
    app::LoadedGraph loaded = app::loadGraph(
        path,
        [&progress](double fraction, const QString &stage) {
            progress.setLabelText(stageText(stage));
            progress.setValue(std::clamp(int(fraction * 1000), 0, 999));
            return !progress.wasCanceled();
        },
        unsigned(std::max(0, network)));
    progress.close();
    if (loaded.cancelled) {
        statusBar()->showMessage(tr("Opening %1 cancelled").arg(shown), 5000);
        return false;
    }
    if (!loaded.ok()) {
        reportError(tr("Cannot open graph"),
                    tr("The file %1 could not be opened.\n\n%2").arg(path, loaded.error));
        return false;
    }

    if (network == 0 && loaded.networks.size() > 1) {
        // networkChooser_, when set, answers in place of the dialog. An answer of 0, or the
        // network already read, goes on with what was loaded and spares a second read.
        const int chosen = networkChooser_
                               ? networkChooser_(path, loaded.networks, loaded.network)
                               : askNetwork(this, path, loaded.networks, loaded.network);
        if (chosen > 0 && chosen != loaded.network)
            return openFile(path, chosen);
    }

    // The old graph is held here until the view and the interactor have the new one; assigning
    // over graph_ directly would delete it while both still use it.
    std::unique_ptr<Graph> previous = std::move(graph_);
    graph_ = std::move(loaded.graph);
    Interactor *active = view_->currentInteractor();
    GlMainWidget *gl = view_->getGlMainWidget();
    if (gl && gl->isValid())
        gl->makeCurrent();
    // The interactor lets go of the previous graph before it is deleted.
    app::attachInteractor(view_.get(), nullptr);
    view_->setGraph(graph_.get());
    app::attachInteractor(view_.get(), active);
    previous.reset();
    applyPending(active); // the graph's properties are offered now

    currentFile_ = QFileInfo(path).absoluteFilePath();
    setWindowTitle(QStringLiteral("%1 - corvena").arg(QFileInfo(path).fileName()));
    rememberFile(currentFile_);
    updateStatus();
    if (!loaded.warnings.isEmpty())
        statusBar()->showMessage(loaded.warnings.join(QStringLiteral("; ")), 10000);
    return true;
}

void MainWindow::openDialog() {
    const QString start = currentFile_.isEmpty() ? QString() : QFileInfo(currentFile_).path();
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Graph"), start,
        tr("Graphs (*.graphml *.gexf *.gml *.net *.pajek *.paj *.edges *.edgelist *.el *.csv *.tsv "
           "*.txt *.dat);;All files (*)"));
    if (!path.isEmpty())
        openFile(path);
}

// error must not be null: each failure writes to it. The file is written last, after drawing and
// encoding have worked, so a failed drawing does not replace an existing picture.
bool MainWindow::exportImage(const QString &path, const QSize &size, QString *error,
                             bool sameLook) {
    GlMainWidget *gl = view_->getGlMainWidget();
    if (!gl || size.width() <= 0 || size.height() <= 0) {
        *error = tr("nothing to export at %1x%2").arg(size.width()).arg(size.height());
        return false;
    }
    // Found before a large picture is drawn for nothing.
    if (const QString problem = app::outputProblem(path); !problem.isEmpty()) {
        *error = tr("%1 cannot be written: %2").arg(path, problem);
        return false;
    }
    QString problem;
    const QImage image = gl->renderImage(size, sameLook, &problem);
    if (image.isNull()) {
        *error = tr("the view could not be drawn: %1").arg(problem);
        return false;
    }
    const QByteArray png = app::encodePng(image, -1, &problem);
    if (png.isEmpty() || !app::writeOutputFile(path, png, &problem)) {
        *error = tr("%1 cannot be written: %2").arg(path, problem);
        return false;
    }
    return true;
}

void MainWindow::exportDialog() {
    GlMainWidget *gl = view_->getGlMainWidget();
    if (!gl)
        return;
    const qreal ratio = gl->devicePixelRatioF();
    // The dialog wants device pixels: 800 logical pixels at a ratio of 1.5 make 1200.
    ExportImageDialog dialog(QSize(int(gl->width() * ratio), int(gl->height() * ratio)), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString base = currentFile_.isEmpty()
                             ? QStringLiteral("graph.png")
                             : QFileInfo(currentFile_).completeBaseName() + QStringLiteral(".png");
    QString path =
        QFileDialog::getSaveFileName(this, tr("Export Image"), base, tr("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    QString error;
    if (exportImage(path, dialog.chosenSize(), &error, dialog.sameLook()))
        statusBar()->showMessage(tr("Image written to %1").arg(path), 5000);
    else
        reportError(tr("Cannot export image"), error);
}

bool MainWindow::saveGraph(const QString &path, QString *error) {
    if (!graph_) {
        *error = tr("no graph is shown");
        return false;
    }
    QString problem;
    if (!app::saveGraph(*graph_, path, &problem)) {
        *error = tr("%1 cannot be written: %2").arg(path, problem);
        return false;
    }
    return true;
}

void MainWindow::saveDialog() {
    if (!graph_)
        return;
    // Proposes the opened file's own folder and base name, so net.gml gives net.graphml beside it.
    const QString base = currentFile_.isEmpty()
                             ? QStringLiteral("graph.graphml")
                             : QFileInfo(currentFile_).path() + QLatin1Char('/') +
                                   QFileInfo(currentFile_).completeBaseName() +
                                   QStringLiteral(".graphml");
    QString path = QFileDialog::getSaveFileName(this, tr("Save Graph As"), base,
                                                tr("GraphML with the layout (*.graphml)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".graphml");
    QString error;
    if (saveGraph(path, &error))
        statusBar()->showMessage(tr("Graph saved to %1").arg(path), 5000);
    else
        reportError(tr("Cannot save graph"), error);
}

// Callers test for SettingsState::Usable first, as settings() and recentFiles do, since
// settingsPath_ is filled for that state alone. The application's default file goes through
// QSettings' own constructor; a given file, or this version's own beside a foreign one, is opened
// by path as an INI file.
std::unique_ptr<QSettings> MainWindow::openSettings() const {
    checkSettings();
    if (settingsFile_.isEmpty() && !ownSettingsFile_)
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(settingsPath_, QSettings::IniFormat);
}

// Runs its tests once and keeps the answer in members that a const method may change, so the const
// recentFiles can call it too. A regular or absent file that settingsProblem accepts is used as it
// is; for a foreign one, a file beside it is tried under the same two tests.
void MainWindow::checkSettings() const {
    if (settingsState_ != SettingsState::Unchecked)
        return;
    // Set first, so that a return which finds no file to use leaves the settings ignored; the two
    // good outcomes overwrite it.
    settingsState_ = SettingsState::Ignored;
    const QString given = settingsFile_.isEmpty() ? applicationSettingsPath() : settingsFile_;
    // Reading a pipe would wait for a writer, and a save would replace it.
    if (const QString type = notRegularFile(given); !type.isEmpty()) {
        qWarning("corvena: the settings file %s is %s, not a regular file: it is neither read "
                 "nor written, and the defaults are used",
                 qPrintable(given), qPrintable(type));
        return;
    }
    const QString problem = settingsProblem(
        settingsFile_.isEmpty() ? QSettings() : QSettings(given, QSettings::IniFormat));
    if (problem.isEmpty()) {
        settingsState_ = SettingsState::Usable;
        settingsPath_ = given;
        return;
    }
    // Left as it is (another version's settings), with this version's beside it.
    const QString own = ownSettingsPath(given);
    QString ownProblem = notRegularFile(own);
    if (ownProblem.isEmpty())
        ownProblem = settingsProblem(QSettings(own, QSettings::IniFormat));
    if (!ownProblem.isEmpty()) {
        qWarning("corvena: the settings file %s is ignored, %s, and so is %s; the defaults are "
                 "used and nothing is remembered",
                 qPrintable(given), qPrintable(problem), qPrintable(own));
        return;
    }
    settingsState_ = SettingsState::Usable;
    settingsPath_ = own;
    ownSettingsFile_ = true;
    qWarning("corvena: the settings file %s is ignored and left as it is, %s; this version "
             "keeps its settings in %s",
             qPrintable(given), qPrintable(problem), qPrintable(own));
}

// Null when there is no file to use; callers then skip reading or saving.
std::unique_ptr<QSettings> MainWindow::settings() {
    checkSettings();
    return settingsState_ == SettingsState::Usable ? openSettings() : nullptr;
}

void MainWindow::restoreSettings() {
    // Set before the file is tested: from here on a new view's panels are filled from the
    // settings, and closing the window saves them.
    remembering_ = true;
    std::unique_ptr<QSettings> s = settings();
    if (!s)
        return;
    nodeLabelsAction_->setChecked(s->value(QStringLiteral("view/nodeLabels"), false).toBool());
    for (const auto &i : interactors_) {
        QWidget *panel = i->configurationWidget();
        if (!panel)
            continue;
        QVariantMap notSet;
        const int set = app::writePanel(panel, storedPanel(*s, *i), &notSet);
        // Before a graph is open, controls that offer its properties may refuse a stored value;
        // these wait until openFile or an activation tries them again.
        keepPending(*i, notSet);
        if (set > 0)
            app::notifyPanelChanged(panel);
    }
    // With no stored geometry the call fails and the size set by the constructor stays.
    if (restoreGeometry(s->value(QLatin1String(GEOMETRY_KEY)).toByteArray()))
        fitIntoScreen();
    for (app::ViewKind kind : {app::ViewKind::NodeLink, app::ViewKind::ScatterPlot})
        if (const QByteArray state = s->value(stateKey(kind)).toByteArray(); !state.isEmpty())
            dockStates_.insert(app::viewKindArgument(kind), state);
    // The older single state serves just this view. If that is missing too, an empty array goes
    // in, which restoreDocks treats as no state.
    if (!dockStates_.contains(app::viewKindArgument(kind_)))
        dockStates_.insert(app::viewKindArgument(kind_),
                           s->value(QLatin1String(STATE_KEY)).toByteArray());
    const QString last = s->value(QLatin1String(LAST_INTERACTOR_KEY)).toString();
    const QString lastKind = s->value(QLatin1String(LAST_INTERACTOR_KIND_KEY)).toString();
    if (!last.isEmpty() && !activateInteractor(last)) {
        // One this view does not offer is left alone, unless it is the same interactor under
        // this view's name.
        for (const auto &i : interactors_)
            if (!lastKind.isEmpty() && carryKey(*i) == lastKind) {
                activateInteractor(QString::fromStdString(i->name()));
                break;
            }
    }
    restoreDocks(); // with the last interactor's panel in its dock
    updateRecentMenu();
}

// Writes what restoreSettings reads. It also runs before a view switch, since the panels written
// are those of the current view and are about to go.
void MainWindow::saveSettings() {
    std::unique_ptr<QSettings> s = settings();
    if (!s)
        return;
    s->setValue(QLatin1String(FORMAT_KEY), FORMAT);
    s->setValue(QStringLiteral("view/nodeLabels"), nodeLabelsAction_->isChecked());
    for (const auto &i : interactors_) {
        if (!i->configurationWidget())
            continue;
        // Keys of controls this version does not have (another version's) stay.
        s->beginGroup(panelGroup(*i));
        // Waiting values are included, so closing without the graph that offers them does not
        // forget them.
        const QVariantMap values = panelValues(*i);
        for (auto it = values.begin(); it != values.end(); ++it)
            s->setValue(it.key(), it.value());
        s->endGroup();
    }
    s->setValue(QLatin1String(GEOMETRY_KEY), saveGeometry());
    // The current layout is taken now; the other view's entry dates from the last switch or from
    // the file.
    dockStates_.insert(app::viewKindArgument(kind_), saveState());
    for (app::ViewKind kind : {app::ViewKind::NodeLink, app::ViewKind::ScatterPlot})
        if (const QByteArray state = dockStates_.value(app::viewKindArgument(kind));
            !state.isEmpty())
            s->setValue(stateKey(kind), state);
    if (Interactor *i = currentInteractor()) {
        s->setValue(QLatin1String(LAST_INTERACTOR_KEY), QString::fromStdString(i->name()));
        s->setValue(QLatin1String(LAST_INTERACTOR_KIND_KEY), carryKey(*i));
    }
    // Without a file opened in this window, the one remembered earlier stays.
    if (!currentFile_.isEmpty())
        s->setValue(QLatin1String(LAST_FILE_KEY), currentFile_);
    s->sync();
}

QString MainWindow::rememberedFile() {
    std::unique_ptr<QSettings> s = settings();
    return s ? s->value(QLatin1String(LAST_FILE_KEY)).toString() : QString();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (remembering_)
        saveSettings();
    QMainWindow::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event) {
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: the drag's source is not kept waiting by the progress
    // dialog or an error message.
    QTimer::singleShot(0, this, [this, path] { openFile(path); });
}

// Walks up from w and the first match decides: the view's widget gives false, this window true,
// another window false. A floating dock is a window too, but the walk goes on through it to its
// parent. A null w gives false.
bool MainWindow::inWindowControls(const QWidget *w) const {
    // The docks (floating ones too) and the toolbar, not the view and not a dialog.
    if (!view_ || !view_->widget())
        return false;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (p == view_->widget())
            return false;
        if (p == this)
            return true;
        if (p->isWindow() && !qobject_cast<const QDockWidget *>(p))
            return false;
    }
    return false;
}

bool MainWindow::editingText() const {
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // A spin box that merely has the focus does not count, so the arrows still reach the view; it
    // counts once eventFilter has marked it as edited. Other text fields count as soon as they
    // have the focus.
    if (QAbstractSpinBox *spin = spinBoxOf(focus))
        return spin == editedSpinBox_;
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->isEditable();
    return qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
           qobject_cast<QPlainTextEdit *>(focus);
}

// Sees the events of the whole application, so it soon passes on what it has no use for. Pointer
// moves over the GL widget feed the readout and go on as usual; mouse presses in the controls mark
// a spin box as edited; navigation keys there are offered to the view first. Returning true ends a
// key event here.
bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (view_ && watched == view_->getGlMainWidget()) {
        if (type == QEvent::MouseMove) {
            pointer_ = static_cast<QMouseEvent *>(event)->localPos();
            pointerInView_ = true;
            // start() would restart a running timer, and steady movement would put the readout off
            // until the pointer rests.
            if (!readoutTimer_->isActive())
                readoutTimer_->start();
        } else if (type == QEvent::Leave) {
            pointerInView_ = false;
            readoutTimer_->stop();
            cursorLabel_->clear();
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // forwardingKey_ is set while the copy made below is on its way. A key event the view does not
    // accept travels up to its parents, this window among them, which counts as controls; without
    // the flag it would be forwarded again, without end.
    if ((type != QEvent::KeyPress && type != QEvent::MouseButtonPress) || forwardingKey_ ||
        !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    auto *w = static_cast<QWidget *>(watched);
    if (!inWindowControls(w))
        return QMainWindow::eventFilter(watched, event);
    // A spin box clicked, or typed in, is being edited: its text takes every key then, until
    // the focus leaves it.
    if (type == QEvent::MouseButtonPress) {
        if (QAbstractSpinBox *spin = spinBoxOf(w))
            editedSpinBox_ = spin;
        return QMainWindow::eventFilter(watched, event);
    }
    auto *key = static_cast<QKeyEvent *>(event);
    // The first character typed into a focused spin box starts the edit. A navigation key does
    // not: a minus typed into a spin box not yet edited goes to the view, and after a digit it
    // belongs to the box.
    QAbstractSpinBox *spin = spinBoxOf(QApplication::focusWidget());
    if (spin && !isNavigationKey(key) && isTyping(key))
        editedSpinBox_ = spin;
    // The navigation keys go to the view, before a control moves the focus with an arrow or
    // a spin box steps its value, unless a text is being edited or a popup is open.
    if (isNavigationKey(key) && !editingText() && !QApplication::activePopupWidget()) {
        // A copy is sent, so the original goes on to the control untouched when the view does not
        // take the key.
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(),
                       key->isAutoRepeat(), ushort(key->count()));
        forwardingKey_ = true;
        const bool used = QCoreApplication::sendEvent(view_->widget(), &copy);
        forwardingKey_ = false;
        if (used && copy.isAccepted())
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// at is in logical pixels of the GL widget. Builds up to two parts, the density and the nearest
// node; with neither, the text is empty and the label goes blank.
QString MainWindow::readoutAt(const QPointF &at) {
    GlMainWidget *gl = view_ ? view_->getGlMainWidget() : nullptr;
    if (!gl || !graph_ || !gl->isValid())
        return {};
    const qreal ratio = gl->devicePixelRatioF();
    const QPointF device = at * ratio;
    QStringList parts;
    // The density, from the component that keeps the field of the frame shown.
    if (GLInteractorComposite *installed = gl->getInteractor();
        installed && gl->interactorDrewLastFrame())
        for (InteractorComponent *c : installed->components()) {
            // Found by method name through the meta-object, so the component's type is not needed
            // here, but the signatures must stay as spelled: fieldValueAt takes a QPointF and
            // returns a QVariant, fieldUnit returns a QString. If a call fails, value stays
            // invalid or unit empty and no density is shown.
            if (c->metaObject()->indexOfMethod("fieldValueAt(QPointF)") < 0)
                continue;
            QVariant value;
            QString unit;
            QMetaObject::invokeMethod(c, "fieldValueAt", Qt::DirectConnection,
                                      Q_RETURN_ARG(QVariant, value), Q_ARG(QPointF, device));
            QMetaObject::invokeMethod(c, "fieldUnit", Qt::DirectConnection,
                                      Q_RETURN_ARG(QString, unit));
            if (value.isValid() && !unit.isEmpty())
                parts << tr("%1 %2").arg(readoutNumber(value.toDouble()), unit);
            break;
        }
    // The nearest node, through the camera of the drawing (window pixels from the bottom).
    GlScene *scene = gl->getScene();
    GlGraphComposite *composite = scene ? scene->getGlGraphComposite() : nullptr;
    GlLayer *layer = scene ? scene->getLayer("Main") : nullptr;
    if (composite && composite->getInputData() && layer && layer->getCamera()) {
        const GlGraphInputData &input = *composite->getInputData();
        // Qt counts y from the top, the camera from the bottom: in a widget 600 high at ratio 2, y
        // 100 becomes 200 device pixels, then 1200 - 200 = 1000. The pick radius scales too, from
        // 6 to 12.
        const Coord pixel(float(device.x()), float(gl->height() * ratio - device.y()), 0.f);
        const node n = nodeLocator_->nearest(input, *layer->getCamera(), pixel,
                                             float(NODE_PICK_RADIUS * ratio));
        if (n.isValid()) {
            // The scatter plot draws a copy of the graph: its labels are the graph's.
            node shown = n;
            const StringProperty *labels = input.getElementLabel();
            if (auto *scatter = qobject_cast<ScatterPlot2DView *>(view_.get())) {
                // labels is looked up again in the window's graph, as shown is now one of its
                // nodes and not one of the copy's.
                shown = scatter->sourceNode(n);
                labels = graph_->findProperty<StringProperty>(viewprop::Label);
            }
            const QString label =
                labels && shown.isValid()
                    ? QString::fromStdString(labels->getNodeValue(shown)).trimmed()
                    : QString();
            // Without a label the node's id is shown, the graph's own where known, else that of
            // the node drawn.
            parts << (label.isEmpty() ? tr("node %1").arg(shown.isValid() ? shown.id : n.id)
                                      : tr("node \u201c%1\u201d").arg(label));
        }
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

void MainWindow::updateReadout() {
    cursorLabel_->setText(pointerInView_ ? readoutAt(pointer_) : QString());
}

QStringList MainWindow::recentFiles() const {
    checkSettings();
    if (settingsState_ != SettingsState::Usable)
        return {};
    return openSettings()->value(QLatin1String(RECENT_KEY)).toStringList();
}

// Puts path first, without a duplicate: a, b, c with c opened again gives c, a, b. A ninth file
// pushes the last one out. This does not depend on remembering_: the list is saved whenever the
// settings file is usable.
void MainWindow::rememberFile(const QString &path) {
    QStringList files = recentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > MAX_RECENT)
        files.removeLast();
    if (std::unique_ptr<QSettings> s = settings()) {
        s->setValue(QLatin1String(FORMAT_KEY), FORMAT);
        s->setValue(QLatin1String(RECENT_KEY), files);
    }
    updateRecentMenu();
}

// Rebuilds the menu from the settings, with the entry's number as its mnemonic. The path is filled
// in last, so a percent sign in it is not taken for a marker.
void MainWindow::updateRecentMenu() {
    recentMenu_->clear();
    const QStringList files = recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        QAction *a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
        connect(a, &QAction::triggered, this, [this, path] { openFile(path); });
    }
    if (!files.isEmpty()) {
        recentMenu_->addSeparator();
        recentMenu_->addAction(tr("Clear list"), this, [this] {
            if (std::unique_ptr<QSettings> s = settings())
                s->remove(QLatin1String(RECENT_KEY));
            updateRecentMenu();
        });
    }
    recentMenu_->setEnabled(!files.isEmpty());
}

void MainWindow::updateStatus() {
    if (!graph_) {
        graphLabel_->setText(tr("no graph"));
        return;
    }
    graphLabel_->setText(
        tr("%1 nodes, %2 edges").arg(graph_->numberOfNodes()).arg(graph_->numberOfEdges()));
}

void MainWindow::showStartupProblems(const QStringList &problems) {
    if (!problems.isEmpty())
        statusBar()->showMessage(problems.join(QStringLiteral("; ")), 15000);
}

// reporter_, when set, takes the message in place of the box, which would block until the user
// closes it.
void MainWindow::reportError(const QString &title, const QString &message) {
    if (reporter_) {
        reporter_(title, message);
        return;
    }
    QMessageBox::warning(this, title, message);
}

} // namespace cvn::viewer
