/*
 * Supplies the default behaviour of interactors and their components, and the composite that turns
 * its components into event filters on one target object. install() hooks the components to the
 * target, sets its cursor and then calls init() on them; uninstall() undoes this, with clear()
 * called first. The view travels separately: setView() hands it to the components present, and
 * push_back() passes it to later ones. A component that joins after installation is therefore
 * brought to the same state as the others.
 */
#include <corvena/Interactor.h>
#include <corvena/InteractorComposite.h>

#include <QAction>
#include <QWidget>
#include <QtGlobal>

namespace cvn {

Interactor::Interactor(QObject *parent) : QObject(parent) {}
Interactor::~Interactor() = default;

std::string Interactor::category() const {
    return CATEGORY;
}
std::string Interactor::icon() const {
    return ICON;
}
QWidget *Interactor::configurationWidget() const {
    return nullptr;
}
unsigned Interactor::priority() const {
    return 0;
}
QCursor Interactor::cursor() const {
    return QCursor(Qt::ArrowCursor);
}
void Interactor::construct() {}
void Interactor::undoIsDone() {}

InteractorComponent::InteractorComponent() = default;
InteractorComponent::~InteractorComponent() = default;

void InteractorComponent::init() {}
void InteractorComponent::clear() {}
void InteractorComponent::viewChanged(View *) {}

void InteractorComponent::setView(View *view) {
    view_ = view;
    viewChanged(view);
}

InteractorComposite::InteractorComposite(const QIcon &icon, const QString &text)
    : action_(new QAction(icon, text, this)) {
    action_->setCheckable(true);
}

InteractorComposite::~InteractorComposite() {
    // Components must get clear() and leave the target while they still exist, so this precedes
    // their deletion below.
    InteractorComposite::uninstall();
    for (auto &component : components_)
        component.reset();
}

void InteractorComposite::push_back(InteractorComponent *component) {
    if (!component) {
        qWarning("InteractorComposite::push_back: null component ignored");
        return;
    }
    // Qt calls the filter installed last first: reinstall all so the order stays push_back's.
    const bool installed = !target_.isNull();
    if (installed)
        removeFilters();
    // The composite owns the component from here on and deletes it in its destructor.
    components_.emplace_back(component);
    if (view_)
        component->setView(view_);
    if (installed) {
        addFilters();
        // Only the newcomer needs init(); the others had theirs in install() or in their own
        // push_back().
        component->init();
    }
}

std::vector<InteractorComponent *> InteractorComposite::components() const {
    std::vector<InteractorComponent *> out;
    out.reserve(components_.size());
    for (const auto &component : components_)
        out.push_back(component.get());
    return out;
}

void InteractorComposite::setView(View *view) {
    view_ = view;
    for (auto &component : components_)
        component->setView(view);
}

void InteractorComposite::addFilters() {
    // With components A and B, B is installed first and A last, so A sees an event before B and
    // can stop it by returning true.
    for (auto it = components_.rbegin(); it != components_.rend(); ++it)
        target_->installEventFilter(it->get());
}

void InteractorComposite::removeFilters() {
    if (!target_)
        return;
    for (auto &component : components_)
        target_->removeEventFilter(component.get());
}

void InteractorComposite::install(QObject *target) {
    // Whatever the old target was, it is released first, so install(nullptr) amounts to
    // uninstall().
    uninstall();
    if (!target)
        return;
    target_ = target;
    addFilters();
    if (auto *widget = qobject_cast<QWidget *>(target))
        widget->setCursor(cursor());
    for (auto &component : components_)
        component->init();
}

void InteractorComposite::uninstall() {
    if (!target_)
        return;
    // clear() runs while the filters are still in place and target_ is still set.
    for (auto &component : components_)
        component->clear();
    removeFilters();
    if (auto *widget = qobject_cast<QWidget *>(target_.data()))
        widget->unsetCursor();
    target_ = nullptr;
}

} // namespace cvn
