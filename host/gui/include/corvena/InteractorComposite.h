#ifndef CORVENA_INTERACTORCOMPOSITE_H
#define CORVENA_INTERACTORCOMPOSITE_H

#include <corvena/Interactor.h>
#include <corvena/View.h>

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace cvn {

/// One piece of an interactor's behaviour, usually an event filter on the view's widget
/// (override QObject::eventFilter; returning true stops the later components from seeing
/// the event).
class InteractorComponent : public QObject {
    Q_OBJECT
public:
    InteractorComponent();
    ~InteractorComponent() override;

    /// Called by the owning composite's install(), once this component filters the target.
    virtual void init();
    /// Called by the owning composite's uninstall(), before the filter is removed.
    virtual void clear();
    /// Called by setView() with the new view, which may be null.
    virtual void viewChanged(View *view);

    /// Null once the view is destroyed.
    View *view() const { return view_; }
    void setView(View *view);

private:
    QPointer<View> view_;
};

/// An interactor made of components: it owns them, keeps them in push_back order and passes
/// the view and the events of its install target to each in that order.
class InteractorComposite : public Interactor {
    Q_OBJECT
public:
    InteractorComposite(const QIcon &icon, const QString &text);
    /// Uninstalls, then deletes the components in push_back order.
    ~InteractorComposite() override;

    /// Takes ownership of component and appends it; a component added after setView() or
    /// install() gets the view and the events at once. Null is ignored with a warning.
    void push_back(InteractorComponent *component);
    /// The components in push_back order, still owned by the composite.
    std::vector<InteractorComponent *> components() const;

    QAction *action() const override { return action_; }
    View *view() const override { return view_; }
    /// Stores view and passes it to each component (InteractorComponent::setView).
    void setView(View *view) override;
    /// Uninstalls from any previous target, installs each component as an event filter on
    /// target (so that they see its events in push_back order) and calls their init(). A
    /// widget target shows cursor(). Null just uninstalls.
    void install(QObject *target) override;
    /// Calls each component's clear(), removes the filters and the cursor; nothing when not
    /// installed.
    void uninstall() override;
    /// The current install target; null when not installed or once the target is destroyed.
    QObject *installTarget() const { return target_; }

private:
    void addFilters();
    void removeFilters();

    QAction *action_; // child of this composite
    QPointer<View> view_;
    QPointer<QObject> target_;
    std::vector<std::unique_ptr<InteractorComponent>> components_;
};

} // namespace cvn

#endif
