#ifndef CORVENA_RENDER_RENDEROPTIONS_H
#define CORVENA_RENDER_RENDEROPTIONS_H

#include "CommandLine.h"

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace cvn::render {

/// Exit status of corvena-render.
enum ExitCode {
    ExitOk = 0,
    ExitBadArguments = 2, ///< bad or missing options, unknown interactor, bad --set
    ExitBadInput = 3,     ///< the graph file cannot be read (and drawn within --import-timeout)
    ExitRenderFailure = 4 ///< no display or GL context, interactor never drew, output not written
};

inline constexpr int MAX_SIDE = 8192;
inline constexpr int MAX_FRAMES = 100000;
inline constexpr double MAX_SCALE = 16;

/// What `corvena-render FILE -o OUT.png [--size WxH] [--scale F] [--plain-scale]
/// [--view node-link|scatter-plot] [--interactor NAME] [--set OBJECTNAME=VALUE ...]
/// [--frames N] [--plugins DIR]... [--timeout SECONDS] [--legend] [--labels] [--field OUT.npy]
/// [--density OUT.npy] [--import-timeout SECONDS] [--progressive] [--bundle]
/// [--save-graph FILE] [--network N]` asks for.
struct RenderOptions {
    QString file;
    QString output;
    QSize size{1024, 768};   ///< the picture's size; with scale, the view's
    double scale = 0;        ///< > 0: the picture is the view's size times this
    bool plainScale = false; ///< a picture larger than the view keeps pixel sizes, not the look
    app::ViewKind view = app::ViewKind::NodeLink;
    QString interactor;                      ///< empty: the host's navigation interactor
    QList<QPair<QString, QString>> settings; ///< --set, in command-line order
    int frames = 0;
    QStringList pluginFolders;
    int timeoutSeconds = 20;      ///< how long to wait for the interactor's first drawing
    int importTimeoutSeconds = 0; ///< > 0: how long reading, laying out and drawing may take
    bool legend = false;          ///< the interactor's overlay (a colour bar) in the picture
    bool labels = false;          ///< node labels where they fit, over whatever the view shows
    QString fieldOutput;          ///< the interactor's field as .npy, when it keeps one
    QString densityOutput;        ///< its unblurred counts as .npy
    bool progressive = false;     ///< drawn in pieces over frames, saved once complete
    bool bundle = false;          ///< the edges bundled, the picture taken once they are
    QString saveGraph;            ///< the graph as read (and laid out) written as GraphML
    int network = 0;              ///< in a file of several networks, the one read (from 1)
    bool help = false;
    bool version = false;
};

/// Nothing, and error set to a one-line message, for bad arguments.
std::optional<RenderOptions> parseRenderArguments(const QStringList &arguments, QString *error);
QString renderUsage();

/// The view's size and the picture's for options on a screen of screen pixels (empty: no
/// limit). With --scale the view is --size and the picture that times larger; otherwise the
/// picture is --size and the view is as well, or, when it does not fit the screen, the
/// largest size of its aspect ratio that does.
std::pair<QSize, QSize> viewAndPictureSizes(const RenderOptions &options, const QSize &screen);

} // namespace cvn::render

#endif
