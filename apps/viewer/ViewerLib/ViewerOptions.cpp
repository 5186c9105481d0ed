/*
 * Turns the viewer's arguments into a ViewerOptions and supplies the help text. The arguments are
 * walked once through one reader, and the first bad one ends the parse with a one-line message and
 * no options. Nothing is acted on here: help and version only set flags, and whether the file or
 * the interactor exists is left to the caller.
 */
#include "ViewerOptions.h"

namespace cvn::viewer {

// The caller must pass a valid error pointer, as the failing branches write through it unchecked.
// When an option is repeated the last value wins, except that --plugins adds to its list.
std::optional<ViewerOptions> parseViewerArguments(const QStringList &arguments, QString *error) {
    ViewerOptions o;
    app::ArgumentReader reader(arguments);
    // Once "--" was seen, each later argument is a file name, so `corvena -- --help` opens a file
    // called "--help".
    bool optionsEnded = false;
    while (!reader.atEnd()) {
        const QString arg = reader.next(optionsEnded);
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" counts as a file name, not as an option.
        const bool isOption = !optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != "-";
        // A flag given an inline value matches neither this branch nor --version and ends as an
        // unknown option. Parsing goes on after a match, so a bad argument after --help is still
        // an error.
        if (isOption && !reader.hadInlineValue() &&
            (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            o.help = true;
        } else if (isOption && !reader.hadInlineValue() && arg == QLatin1String("--version")) {
            o.version = true;
        } else if (isOption && arg == QLatin1String("--view")) {
            // value() is handed error, so a missing value returns here without a message of its
            // own.
            const auto v = reader.value(arg, error);
            if (!v)
                return std::nullopt;
            const auto kind = app::parseViewKind(*v);
            if (!kind) {
                *error = QStringLiteral("--view: unknown view \"%1\" (node-link or scatter-plot)")
                             .arg(*v);
                return std::nullopt;
            }
            o.view = *kind;
        } else if (isOption && arg == QLatin1String("--interactor")) {
            const auto v = reader.value(arg, error);
            if (!v)
                return std::nullopt;
            // An empty name is refused because an empty interactor field already means that none
            // was asked for.
            if (v->isEmpty()) {
                *error = QStringLiteral("--interactor needs a name");
                return std::nullopt;
            }
            o.interactor = *v;
        } else if (isOption && arg == QLatin1String("--plugins")) {
            const auto v = reader.value(arg, error);
            if (!v)
                return std::nullopt;
            if (v->isEmpty()) {
                *error = QStringLiteral("--plugins needs a folder");
                return std::nullopt;
            }
            o.pluginFolders << *v;
        } else if (isOption && arg == QLatin1String("--network")) {
            const auto v = reader.value(arg, error);
            if (!v)
                return std::nullopt;
            bool ok = false;
            // Blanks around the number are accepted: " 3 " gives 3, while "0" and "2.5" are
            // refused. 0 stays free to mean that the option was not given, and the upper limit
            // keeps the conversion to int exact.
            const long long n = v->trimmed().toLongLong(&ok);
            if (!ok || n < 1 || n > 1000000) {
                *error = QStringLiteral("--network: \"%1\" is not a whole number from 1 to "
                                        "1000000")
                             .arg(*v);
                return std::nullopt;
            }
            o.network = int(n);
        } else if (isOption) {
            *error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return std::nullopt;
        } else if (!o.file.isEmpty()) {
            *error = QStringLiteral("only one graph file can be opened (\"%1\" and \"%2\")")
                         .arg(o.file, arg);
            return std::nullopt;
        } else if (arg.isEmpty()) {
            *error = QStringLiteral("the graph file name is empty");
            return std::nullopt;
        } else {
            o.file = arg;
        }
    }
    return o;
}

// The defaults and the exit statuses are written out as text, so they must be changed together
// with ViewerOptions, ExitBadArguments and ExitNoDisplay.
QString viewerUsage() {
    return QStringLiteral(
        "Usage: corvena [--view node-link|scatter-plot] [--interactor NAME] [--plugins DIR]... "
        "[--network N] [FILE]\n"
        "\n"
        "Shows a graph file (GraphML, GEXF, GML, Pajek, a CSV table or an edge list);\n"
        "without FILE the file opened last when it still exists, else the bundled default\n"
        "graph. The panels' settings, the window's layout and the last interactor are\n"
        "remembered too.\n"
        "\n"
        "  --view node-link|scatter-plot  the view to show (default node-link)\n"
        "  --interactor NAME              activate the interactor registered as NAME at start\n"
        "                                 (default the last one used, else\n"
        "                                 NavigationInteractor)\n"
        "  --plugins DIR                  also load the plug-in modules in DIR (repeatable)\n"
        "  --network N                    in a file of several networks (a Pajek project),\n"
        "                                 show the N-th (from 1) without asking\n"
        "  -h, --help                     show this text\n"
        "  --version                      show the program's version\n"
        "\n"
        "Plug-ins are also loaded from the install's plug-in folder and from the absolute\n"
        "folders in CORVENA_PLUGIN_PATH (colon-separated).\n"
        "\n"
        "Exit status:\n"
        "  0  the window was closed\n"
        "  2  bad arguments or an unknown interactor\n"
        "  4  no X display, or its connection cannot start\n");
}

} // namespace cvn::viewer
