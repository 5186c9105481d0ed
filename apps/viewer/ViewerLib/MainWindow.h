#ifndef CORVENA_VIEWER_MAINWINDOW_H
#define CORVENA_VIEWER_MAINWINDOW_H

#include "CommandLine.h"

#include <corvena/Graph.h>
#include <corvena/Interactor.h>

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QAbstractSpinBox;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMenu;
class QSettings;
class QToolBar;
class QTimer;
class QToolButton;

namespace cvn {
class GlMainView;
class NodeLocator;
} // namespace cvn

namespace cvn::viewer {

/// The viewer's window: one view of one graph, a toolbar of the interactors the view offers,
/// the active interactor's panel in a dock (with a button restoring its defaults), File >
/// Open / Open Recent / Save Graph As / Export Image, View (node-link or scatter plot, fit, docks),
/// Help (shortcuts, about), graph files dropped on it opened, and a status bar with the graph's
/// size and the last frame's time.
///
/// The window owns the graph, the view and the interactors. A file that cannot be read is
/// reported (through the error reporter, a message box by default) and the graph shown
/// before stays.
///
/// Settings live in the settings file given (an INI file), else in the application's
/// QSettings. A window remembers only once restoreSettings() was called: from then on
/// closing it saves the panels' controls of every interactor (by interactor and object
/// name), the window's geometry and docks, the last interactor and the last file; keys it
/// does not know are left as they are. A file this version did not write (or cannot read)
/// is left untouched: this version's settings then go to its own file beside it
/// (corvena.conf: corvena.format1.conf). A path that is not a regular file (a pipe) is
/// neither read nor written.
///
/// Every dock's content sits in a scroll area of the dock, so that a window shorter than a
/// panel scrolls the panel instead of growing past the screen. The docks of each view are
/// remembered on their own ("window/state-VIEW"); after a view switch or a restore no dock
/// beside the view is wider than 40 % of the window, and a restored window larger than its
/// screen is made to fit it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// Reports an error to the user; tests replace the message box with their own hook.
    using ErrorReporter = std::function<void(const QString &title, const QString &message)>;

    /// Makes the view and the interactors registered so far that it offers, the host's
    /// navigation interactor active.
    explicit MainWindow(app::ViewKind kind, QWidget *parent = nullptr,
                        const QString &settingsFile = QString());
    ~MainWindow() override;

    /// Reads path (progress dialog with Cancel) and shows it. False when the file could not
    /// be read (reported) or the user cancelled; the previous graph stays shown either way.
    /// network: in a file of several networks (a Pajek project), the one shown, from 1; with
    /// 0 the first is read and the network chooser asked which one to show.
    bool openFile(const QString &path, int network = 0);
    /// Writes the graph shown, with its layout, as GraphML (app::saveGraph); false with error
    /// set. A file at path is replaced only by the complete file.
    bool saveGraph(const QString &path, QString *error);
    /// Makes the interactor registered as name the active one; false (error set, nothing
    /// changed) when the view does not offer it.
    bool activateInteractor(const QString &name, QString *error = nullptr);
    /// Writes a PNG of the view drawn again at size (GlMainWidget::renderImage), with the
    /// view's look at that size unless sameLook is false; false with error set. A file at
    /// path is replaced only by the complete picture (see app::writeOutputFile).
    bool exportImage(const QString &path, const QSize &size, QString *error, bool sameLook = true);

    /// Shows the other view of the same graph; the interactors' settings are kept, and the
    /// active interactor stays active when the new view offers it (by name or by action).
    void setViewKind(app::ViewKind kind);
    app::ViewKind viewKind() const { return kind_; }
    /// Frames the whole graph (and the scatter plot's axes).
    void fitView();
    /// The size of a window first started on a screen whose available geometry (in logical
    /// pixels) is available: 1200 x 800 where it fits, smaller screens leaving room around it.
    static QSize firstWindowSize(const QRect &available);

    /// Applies what the settings remember (panels, geometry and docks, last interactor) and
    /// makes the window remember from now on. A settings file that cannot be read or was not
    /// written by this version is ignored, with one warning (see the class's comment).
    void restoreSettings();
    /// Writes what restoreSettings() reads; closing a remembering window does it too.
    void saveSettings();
    /// The last file opened, as the settings remember it (empty when none or unusable).
    QString rememberedFile();
    /// Sets the active interactor's controls back to the values they had when it was made.
    void restoreDefaults();
    /// The button of the settings dock's title bar that calls restoreDefaults().
    QToolButton *restoreDefaultsButton() const { return restoreDefaultsButton_; }
    QMenu *viewMenu() const { return viewMenu_; }
    QMenu *helpMenu() const { return helpMenu_; }
    /// The text of Help > Keyboard Shortcuts and Help > About.
    QString shortcutsText() const;
    QString aboutText() const;

    void setErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }
    /// Asked which network of a file of several to show: the networks' names, the number of
    /// the one read (from 1); returns the number chosen, or 0 to keep it. The default lists
    /// them in a dialog; tests replace it.
    using NetworkChooser =
        std::function<int(const QString &file, const QStringList &names, int shown)>;
    void setNetworkChooser(NetworkChooser chooser) { networkChooser_ = std::move(chooser); }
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
    /// What the status bar tells about the view's point at (logical pixels of the view's GL
    /// widget, from its top left): the density there in the colour bar's unit while an
    /// interactor shows a field ("3.2 edges per pixel, smoothed"), and the nearest node
    /// within a few pixels, by its label ("node \u201cAlice\u201d", or "node 12" without one);
    /// empty when there is neither. The status bar shows it for the pointer as it moves.
    QString readoutAt(const QPointF &at);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildViewMenu();
    void buildHelpMenu();
    /// View > Interactor: the view's interactors, Ctrl+Tab and Ctrl+Shift+Tab through them.
    void buildInteractorMenu();
    /// Activates the interactor by places after the current one in the toolbar's order.
    void stepInteractor(int by);
    /// Whether w is a control of the window's docks or toolbar (not the view, not a dialog).
    bool inWindowControls(const QWidget *w) const;
    /// Whether the focused control is a text being edited: a line edit, an editable combo
    /// box, or a spin box the user clicked or typed in since it got the focus.
    bool editingText() const;
    void buildConfigurationDock();
    void buildInteractorBar();
    void makeView(app::ViewKind kind);
    void releaseViewAndInteractors();
    /// Defaults of each new interactor's panel, then its remembered values.
    void setUpPanels(const QHash<QString, QVariantMap> &carried);
    /// Remembers the values of notSet (restored values that did not fit their control yet)
    /// for interactor i, to be tried again once a graph is shown.
    void keepPending(const Interactor &i, const QVariantMap &notSet);
    /// Sets what is pending for i where its controls now take it and the user has not
    /// changed them meanwhile.
    void applyPending(Interactor *i);
    /// What i's panel holds, with the values still pending where the user left the control.
    QVariantMap panelValues(const Interactor &i) const;
    /// The settings to read from or write to; null when the file is unusable.
    std::unique_ptr<QSettings> settings();
    std::unique_ptr<QSettings> openSettings() const;
    /// Decides once, with one warning, which file is used: the one given (or the
    /// application's), this version's own beside it when that one is another version's or
    /// unreadable, or none when it is not a regular file.
    void checkSettings() const;
    void openDialog();
    void exportDialog();
    void saveDialog();
    void rememberFile(const QString &path);
    void updateRecentMenu();
    void updateStatus();
    void showConfiguration(Interactor *interactor);
    /// The docks of this view as last seen (or remembered), then keepDocksNarrow().
    void restoreDocks();
    /// Narrows a dock beside the view that is wider than 40 % of the window.
    void keepDocksNarrow();
    /// A restored geometry larger than the screen (saved on a larger one, or grown by docks
    /// an earlier version could not scroll) is made to fit the available geometry.
    void fitIntoScreen();
    void reportError(const QString &title, const QString &message);
    void updateReadout();

    // Declared so that they are destroyed in this order: interactors, view, graph.
    app::ViewKind kind_;
    std::unique_ptr<Graph> graph_;
    std::unique_ptr<GlMainView> view_;
    std::vector<std::unique_ptr<Interactor>> interactors_;

    QString currentFile_;
    QString settingsFile_;
    // Found on first use (checkSettings).
    mutable enum class SettingsState {
        Unchecked,
        Usable,
        Ignored
    } settingsState_ = SettingsState::Unchecked;
    mutable QString settingsPath_;
    mutable bool ownSettingsFile_ = false;
    bool remembering_ = false;
    QHash<QString, QVariantMap> defaults_;  // by interactor name
    QHash<QString, QByteArray> dockStates_; // saveState() by view (viewKindArgument)
    // A remembered value that its control did not take when restored (a combo box that lists
    // the graph's properties has no graph yet), and the control's value then.
    struct Pending {
        QVariant wanted, shown;
    };
    QHash<QString, QHash<QString, Pending>> pending_; // by interactor name, then control
    QToolButton *restoreDefaultsButton_ = nullptr;
    QLabel *configTitle_ = nullptr;
    QDockWidget *axesDock_ = nullptr;
    QMenu *viewMenu_ = nullptr;
    QAction *colorBarAction_ = nullptr;
    QAction *nodeLabelsAction_ = nullptr;
    QMenu *helpMenu_ = nullptr;
    QMenu *docksMenu_ = nullptr;
    QActionGroup *viewGroup_ = nullptr;
    bool forwardingKey_ = false;
    QPointer<QAbstractSpinBox> editedSpinBox_;
    QMenu *interactorMenu_ = nullptr;
    ErrorReporter reporter_;
    NetworkChooser networkChooser_;
    QToolBar *interactorBar_ = nullptr;
    QActionGroup *interactorGroup_ = nullptr;
    QDockWidget *configDock_ = nullptr;
    QLabel *noConfiguration_ = nullptr;
    QPointer<QWidget> shownConfiguration_;
    QMenu *recentMenu_ = nullptr;
    QLabel *graphLabel_ = nullptr;
    QLabel *frameLabel_ = nullptr;
    QLabel *cursorLabel_ = nullptr;
    QTimer *readoutTimer_ = nullptr;
    QPointF pointer_;
    bool pointerInView_ = false;
    std::unique_ptr<NodeLocator> nodeLocator_;
};

} // namespace cvn::viewer

#endif
