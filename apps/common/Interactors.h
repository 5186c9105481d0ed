#ifndef CORVENA_APPS_INTERACTORS_H
#define CORVENA_APPS_INTERACTORS_H

#include <corvena/Interactor.h>

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace cvn::app {

/// The interactors a program offers on a view named viewName, made from every factory of
/// PluginLister whose object is an Interactor answering isCompatible(viewName): the host's
/// NavigationInteractor first, then the others by priority() (lower first; ties in
/// registration order). Each one is constructed (construct()). Objects that are not
/// interactors are deleted at once.
std::vector<std::unique_ptr<Interactor>> makeCompatibleInteractors(const std::string &viewName);

/// Names of the registered interactors compatible with viewName, in the order above, for
/// messages listing the choices.
QStringList interactorNames(const std::vector<std::unique_ptr<Interactor>> &interactors);

/// The interactor named name in interactors; null when there is none.
Interactor *findInteractor(const std::vector<std::unique_ptr<Interactor>> &interactors,
                           const QString &name);

/// A one-line message for an --interactor name the view does not offer: unknown to the
/// registry, or registered but not an interactor of this view; lists the choices.
QString unknownInteractorMessage(const QString &name, const std::string &viewName,
                                 const std::vector<std::unique_ptr<Interactor>> &interactors);

} // namespace cvn::app

#endif
