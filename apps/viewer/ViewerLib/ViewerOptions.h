#ifndef CORVENA_VIEWER_VIEWEROPTIONS_H
#define CORVENA_VIEWER_VIEWEROPTIONS_H

#include "CommandLine.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cvn::viewer {

/// What `corvena [--view node-link|scatter-plot] [--interactor NAME] [--plugins DIR]...
/// [--network N] [FILE]` asks for.
struct ViewerOptions {
    app::ViewKind view = app::ViewKind::NodeLink;
    QString interactor;        ///< empty: the host's navigation interactor
    QStringList pluginFolders; ///< as given; relative ones are taken from the current directory
    QString file;              ///< empty: the default graph
    int network = 0;           ///< in a file of several networks, the one shown (from 1)
    bool help = false;
    bool version = false;
};

/// Nothing, and error set to a one-line message, for bad arguments.
std::optional<ViewerOptions> parseViewerArguments(const QStringList &arguments, QString *error);
QString viewerUsage();

/// Exit status for bad arguments, the same as the renderer's.
inline constexpr int ExitBadArguments = 2;
/// Exit status when no display can be used, the same as the renderer's.
inline constexpr int ExitNoDisplay = 4;

} // namespace cvn::viewer

#endif
