/*
 * Builds the list of interactors a view offers and answers questions about it by name.
 * makeCompatibleInteractors() creates an object for each registered plug-in, keeps the compatible
 * interactors, sorts them and only then constructs them; the caller owns the result. The other
 * functions read that list without changing it, so messages name the choices in the order of the
 * list.
 */
#include "Interactors.h"

#include <corvena/NavigationInteractor.h>
#include <corvena/PluginLister.h>

#include <algorithm>

namespace cvn::app {

std::vector<std::unique_ptr<Interactor>> makeCompatibleInteractors(const std::string &viewName) {
    std::vector<std::unique_ptr<Interactor>> result;
    PluginLister *lister = PluginLister::instance();
    for (const std::string &name : lister->availablePlugins()) {
        // Owned from the start, so that an object turned down below is deleted by the continue.
        std::unique_ptr<Plugin> object(lister->getPluginObject(name, nullptr));
        // Null for a plug-in of another kind, and for a null object as well.
        auto *interactor = dynamic_cast<Interactor *>(object.get());
        if (!interactor || !interactor->isCompatible(viewName))
            continue;
        // Ownership moves to the entry in result; without the release, the object would be deleted
        // at the end of this pass.
        object.release();
        result.emplace_back(interactor);
    }
    // Priorities count only among the others: navigation at 5 with A and B at 1 gives navigation,
    // A, B.
    std::stable_sort(result.begin(), result.end(), [](const auto &a, const auto &b) {
        const bool aNav = a->name() == NavigationInteractor::NAME;
        const bool bNav = b->name() == NavigationInteractor::NAME;
        if (aNav != bNav)
            return aNav;
        return a->priority() < b->priority();
    });
    // Runs on the kept objects only, in their final order.
    for (auto &i : result)
        i->construct();
    return result;
}

QStringList interactorNames(const std::vector<std::unique_ptr<Interactor>> &interactors) {
    QStringList names;
    for (const auto &i : interactors)
        names << QString::fromStdString(i->name());
    return names;
}

// The pointer is borrowed: it is valid only as long as the list keeps that element.
Interactor *findInteractor(const std::vector<std::unique_ptr<Interactor>> &interactors,
                           const QString &name) {
    const std::string n = name.toStdString();
    for (const auto &i : interactors)
        if (i->name() == n)
            return i.get();
    return nullptr;
}

QString unknownInteractorMessage(const QString &name, const std::string &viewName,
                                 const std::vector<std::unique_ptr<Interactor>> &interactors) {
    const QString choices = interactorNames(interactors).join(QStringLiteral(", "));
    // arg() with several strings fills the markers in one pass, so a "%2" typed as part of the
    // name is not replaced.
    if (PluginLister::instance()->pluginExists(name.toStdString()))
        return QStringLiteral("interactor \"%1\" is not offered on the %2 (available: %3)")
            .arg(name, QString::fromStdString(viewName), choices);
    return QStringLiteral("unknown interactor \"%1\" (available: %2; plug-ins load from the "
                          "install's plug-in folder, CORVENA_PLUGIN_PATH and --plugins)")
        .arg(name, choices);
}

} // namespace cvn::app
