#ifndef CORVENA_VIEWER_MAINWINDOW_H
#define CORVENA_VIEWER_MAINWINDOW_H

#include "CommandLine.h"

#include <corvena/Graph.h>
#include <corvena/Interactor.h>

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QActionGroup;
class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;

namespace cvn {
class GlMainView;
}

namespace cvn::viewer {

/// The viewer's window: one view of one graph, a toolbar of the interactors the view offers,
/// the active interactor's panel in a dock, File > Open / Open Recent / Export Image, and a
/// status bar with the graph's size and the last frame's time.
///
/// The window owns the graph, the view and the interactors. A file that cannot be read is
/// reported (through the error reporter, a message box by default) and the graph shown
/// before stays.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// Reports an error to the user; tests replace the message box with their own hook.
    using ErrorReporter = std::function<void(const QString &title, const QString &message)>;

    /// Makes the view and the interactors registered so far that it offers, the host's
    /// navigation interactor active.
    explicit MainWindow(app::ViewKind kind, QWidget *parent = nullptr);
    ~MainWindow() override;

    /// Reads path (progress dialog with Cancel) and shows it. False when the file could not
    /// be read (reported) or the user cancelled; the previous graph stays shown either way.
    bool openFile(const QString &path);
    /// Makes the interactor registered as name the active one; false (error set, nothing
    /// changed) when the view does not offer it.
    bool activateInteractor(const QString &name, QString *error = nullptr);
    /// Writes a PNG of the view drawn again at size (GlMainWidget::renderImage), with the
    /// view's look at that size unless sameLook is false; false with error set (and no file
    /// written when the picture could not be drawn).
    bool exportImage(const QString &path, const QSize &size, QString *error, bool sameLook = true);

    void setErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }
    /// Problems met at start (plug-in loading): shown in the status bar.
    void showStartupProblems(const QStringList &problems);

    GlMainView *view() const { return view_.get(); }
    Graph *graph() const { return graph_.get(); }
    QString currentFile() const { return currentFile_; }
    Interactor *currentInteractor() const;
    const std::vector<std::unique_ptr<Interactor>> &interactors() const { return interactors_; }
    QToolBar *interactorToolBar() const { return interactorBar_; }
    QDockWidget *configurationDock() const { return configDock_; }
    QStringList recentFiles() const;

private:
    void buildMenus();
    void buildInteractorBar();
    void openDialog();
    void exportDialog();
    void rememberFile(const QString &path);
    void updateRecentMenu();
    void updateStatus();
    void showConfiguration(Interactor *interactor);
    void reportError(const QString &title, const QString &message);

    // Declared so that they are destroyed in this order: interactors, view, graph.
    std::unique_ptr<Graph> graph_;
    std::unique_ptr<GlMainView> view_;
    std::vector<std::unique_ptr<Interactor>> interactors_;

    QString currentFile_;
    ErrorReporter reporter_;
    QToolBar *interactorBar_ = nullptr;
    QActionGroup *interactorGroup_ = nullptr;
    QDockWidget *configDock_ = nullptr;
    QLabel *noConfiguration_ = nullptr;
    QPointer<QWidget> shownConfiguration_;
    QMenu *recentMenu_ = nullptr;
    QLabel *graphLabel_ = nullptr;
    QLabel *frameLabel_ = nullptr;
};

} // namespace cvn::viewer

#endif
