#ifndef CORVENA_INTERACTOR_H
#define CORVENA_INTERACTOR_H

#include <corvena/Plugin.h>

#include <QCursor>
#include <QObject>

#include <string>

class QAction;
class QWidget;

namespace cvn {

class View;

/// A plug-in that gives a view its behaviour under mouse and keyboard (and, for GL
/// interactors, extra drawing), offered to the user through its action.
///
/// The host makes it through a factory, calls construct() once, then setView() and
/// install() on the view's widget; uninstall() before another interactor takes over.
class Interactor : public QObject, public Plugin {
    Q_OBJECT
public:
    static constexpr const char *CATEGORY = "Interactor";
    static constexpr const char *ICON = ":/corvena/gui/icons/32/plugin_interactor.png";

    explicit Interactor(QObject *parent = nullptr);
    ~Interactor() override;

    /// "Interactor".
    virtual std::string category() const;
    /// A resource path of the interactor's icon; the generic interactor icon by default.
    virtual std::string icon() const;
    virtual bool isCompatible(const std::string &viewName) const = 0;
    /// The panel the host shows beside the view; null (the default) for none. Owned by the
    /// interactor.
    virtual QWidget *configurationWidget() const;
    /// Ordering among interactors of a view, lower first; 0 by default.
    virtual unsigned priority() const;
    /// The checkable action that selects the interactor; owned by the interactor.
    virtual QAction *action() const = 0;
    virtual View *view() const = 0;
    /// The cursor shown over the install target; the arrow by default.
    virtual QCursor cursor() const;
    /// Builds the parts of the interactor; called once by the host after creation.
    virtual void construct();
    virtual void setView(View *view) = 0;
    /// Starts handling the events of target (the view's widget).
    virtual void install(QObject *target) = 0;
    virtual void uninstall() = 0;
    /// Told after the graph's last change was undone; nothing by default.
    virtual void undoIsDone();
};

} // namespace cvn

#endif
