#include "MainWindow.h"

#include "ExportImageDialog.h"
#include "GraphLoading.h"
#include "Interactors.h"
#include "Views.h"

#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/NavigationInteractor.h>
#include <corvena/ScatterPlot2DView.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

namespace cvn::viewer {

namespace {
constexpr int MAX_RECENT = 8;
const char *RECENT_KEY = "recentFiles";

QString stageText(const QString &stage) {
    if (stage == QLatin1String("layout"))
        return QObject::tr("Laying out the graph...");
    if (stage == QLatin1String("building"))
        return QObject::tr("Building the graph...");
    return QObject::tr("Reading the file...");
}
} // namespace

MainWindow::MainWindow(app::ViewKind kind, QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("corvenaMainWindow"));
    setWindowTitle(QStringLiteral("corvena"));
    view_ = app::makeView(kind, this);
    setCentralWidget(app::displayWidget(view_.get()));
    view_->widget()->setMinimumSize(64, 64);
    // Interactors' overlays (the splatting colour bar) show in the viewer and its exports.
    view_->getGlMainWidget()->setOverlaysShown(true);

    configDock_ = new QDockWidget(tr("Settings"), this);
    configDock_->setObjectName(QStringLiteral("configurationDock"));
    noConfiguration_ = new QLabel(tr("This interactor has no settings."), configDock_);
    noConfiguration_->setObjectName(QStringLiteral("noConfigurationLabel"));
    noConfiguration_->setAlignment(Qt::AlignCenter);
    noConfiguration_->setMargin(12);
    configDock_->setWidget(noConfiguration_);
    addDockWidget(Qt::RightDockWidgetArea, configDock_);

    if (auto *scatter = qobject_cast<ScatterPlot2DView *>(view_.get())) {
        auto *axesDock = new QDockWidget(tr("Axes"), this);
        axesDock->setObjectName(QStringLiteral("axesDock"));
        axesDock->setWidget(scatter->axesWidget());
        addDockWidget(Qt::RightDockWidgetArea, axesDock);
    }

    graphLabel_ = new QLabel(this);
    graphLabel_->setObjectName(QStringLiteral("graphSizeLabel"));
    frameLabel_ = new QLabel(this);
    frameLabel_->setObjectName(QStringLiteral("frameTimeLabel"));
    statusBar()->addPermanentWidget(graphLabel_);
    statusBar()->addPermanentWidget(frameLabel_);
    if (GlMainWidget *gl = view_->getGlMainWidget())
        connect(gl, &GlMainWidget::frameDrawn, this, [this](double ms) {
            frameLabel_->setText(tr("frame %1 ms").arg(ms, 0, 'f', ms < 10 ? 2 : 1));
        });

    buildMenus();
    buildInteractorBar();
    updateStatus();
    resize(1200, 800);
}

MainWindow::~MainWindow() {
    // GL interactors free their GL objects with the view's context current.
    if (view_) {
        app::attachInteractor(view_.get(), nullptr);
        if (GlMainWidget *gl = view_->getGlMainWidget(); gl && gl->isValid())
            gl->makeCurrent();
    }
    if (shownConfiguration_)
        shownConfiguration_->setParent(nullptr); // the interactor deletes its own panel
    interactors_.clear();
    view_.reset();
}

void MainWindow::buildMenus() {
    QMenu *file = menuBar()->addMenu(tr("&File"));
    QAction *open = file->addAction(tr("&Open..."), this, &MainWindow::openDialog);
    open->setShortcut(QKeySequence::Open);
    recentMenu_ = file->addMenu(tr("Open &Recent"));
    QAction *exportAction =
        file->addAction(tr("&Export Image..."), this, &MainWindow::exportDialog);
    exportAction->setShortcut(QKeySequence(tr("Ctrl+E")));
    file->addSeparator();
    QAction *quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    updateRecentMenu();
}

void MainWindow::buildInteractorBar() {
    interactorBar_ = addToolBar(tr("Interactors"));
    interactorBar_->setObjectName(QStringLiteral("interactorToolBar"));
    interactorBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    interactorGroup_ = new QActionGroup(this);
    interactorGroup_->setExclusive(true);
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
    if (!interactors_.empty())
        activateInteractor(QString::fromStdString(interactors_.front()->name()));
}

Interactor *MainWindow::currentInteractor() const {
    return view_->currentInteractor();
}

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
    if (QAction *a = target->action())
        a->setChecked(true);
    showConfiguration(target);
    view_->widget()->setFocus();
    return true;
}

void MainWindow::showConfiguration(Interactor *interactor) {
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
    if (panel) {
        configDock_->setWidget(panel);
        panel->show();
        shownConfiguration_ = panel;
        noConfiguration_->hide();
    } else {
        configDock_->setWidget(noConfiguration_);
        noConfiguration_->show();
    }
}

bool MainWindow::openFile(const QString &path) {
    const QString shown = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    QProgressDialog progress(tr("Opening %1").arg(shown), tr("Cancel"), 0, 1000, this);
    progress.setWindowTitle(tr("Opening graph"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    app::LoadedGraph loaded =
        app::loadGraph(path, [&progress](double fraction, const QString &stage) {
            progress.setLabelText(stageText(stage));
            progress.setValue(std::clamp(int(fraction * 1000), 0, 999));
            return !progress.wasCanceled();
        });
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
        tr("Graphs (*.graphml *.gexf *.gml *.net *.pajek *.edges *.edgelist *.el *.csv *.tsv "
           "*.txt *.dat);;All files (*)"));
    if (!path.isEmpty())
        openFile(path);
}

bool MainWindow::exportImage(const QString &path, const QSize &size, QString *error,
                             bool sameLook) {
    GlMainWidget *gl = view_->getGlMainWidget();
    if (!gl || size.width() <= 0 || size.height() <= 0) {
        *error = tr("nothing to export at %1x%2").arg(size.width()).arg(size.height());
        return false;
    }
    QString problem;
    const QImage image = gl->renderImage(size, sameLook, &problem);
    if (image.isNull()) {
        *error = tr("the view could not be drawn: %1").arg(problem);
        return false;
    }
    if (!image.save(path, "PNG")) {
        *error = tr("%1: cannot be written").arg(path);
        return false;
    }
    return true;
}

void MainWindow::exportDialog() {
    GlMainWidget *gl = view_->getGlMainWidget();
    if (!gl)
        return;
    const qreal ratio = gl->devicePixelRatioF();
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

QStringList MainWindow::recentFiles() const {
    return QSettings().value(QLatin1String(RECENT_KEY)).toStringList();
}

void MainWindow::rememberFile(const QString &path) {
    QStringList files = recentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > MAX_RECENT)
        files.removeLast();
    QSettings().setValue(QLatin1String(RECENT_KEY), files);
    updateRecentMenu();
}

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
            QSettings().remove(QLatin1String(RECENT_KEY));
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

void MainWindow::reportError(const QString &title, const QString &message) {
    if (reporter_) {
        reporter_(title, message);
        return;
    }
    QMessageBox::warning(this, title, message);
}

} // namespace cvn::viewer
