/*
 * Turns the command line of the renderer into a RenderOptions, works out the view and picture
 * sizes from it, and supplies the help text. parseRenderArguments walks the arguments once,
 * handing sizes, counts and scales to small parsers that check form and range; the first error
 * ends the walk with a message and no options. Files, interactors and controls are not looked up
 * here, just recorded by name. viewAndPictureSizes is meant for options already parsed, as it
 * relies on a size of at least one pixel a side.
 */
#include "RenderOptions.h"

#include <QRegularExpression>

#include <cmath>

namespace cvn::render {

namespace {

// Like the other parsers here, writes its result only on success and the message only on failure;
// error must not be null.
bool parseSize(const QString &text, QSize *size, QString *error) {
    // Nine digits at most keep toLongLong from overflowing, yet let a size such as 99999x10
    // through to the range message below, which says more than a complaint about the form.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,9})[xX](\\d{1,9})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) {
        *error = QStringLiteral("--size: \"%1\" is not WIDTHxHEIGHT (e.g. 1280x720)").arg(text);
        return false;
    }
    // "0x600" has the right form and is refused here for its zero width.
    const long long w = m.captured(1).toLongLong(), h = m.captured(2).toLongLong();
    if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE) {
        *error = QStringLiteral("--size: %1x%2 is out of range (each side 1 to %3 pixels)")
                     .arg(w)
                     .arg(h)
                     .arg(MAX_SIDE);
        return false;
    }
    *size = QSize(int(w), int(h));
    return true;
}

// option is there for the message alone, so that one function serves --frames, --timeout,
// --import-timeout and --network. Both limits are inclusive.
bool parseCount(const QString &option, const QString &text, int min, int max, int *value,
                QString *error) {
    bool ok = false;
    // Fails on empty text, on trailing characters and on a number beyond 64 bits. The range is
    // tested on the wide value, before the cast to int could cut it.
    const long long v = text.trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max) {
        *error = QStringLiteral("%1: \"%2\" is not a whole number from %3 to %4")
                     .arg(option, text)
                     .arg(min)
                     .arg(max);
        return false;
    }
    *value = int(v);
    return true;
}

// Accepts a factor below 1, which makes the picture smaller than the view.
bool parseScale(const QString &text, double *scale, QString *error) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0 || v > MAX_SCALE) {
        *error = QStringLiteral("--scale: \"%1\" is not a number above 0 and up to %2")
                     .arg(text)
                     .arg(MAX_SCALE);
        return false;
    }
    *scale = v;
    return true;
}

} // namespace

// First the size the view is drawn at, then the size of the picture. They differ when --scale is
// given or when the wanted picture does not fit the screen.
std::pair<QSize, QSize> viewAndPictureSizes(const RenderOptions &o, const QSize &screen) {
    // A scale of 0 or less stands for no --scale; parseScale lets no such value through.
    if (o.scale > 0) {
        // Each side is rounded on its own and kept at 1 or more: 640x480 at 3 gives 1920x1440, and
        // 4x400 at 0.1 gives 1x40, where the width alone would round to 0. The screen plays no
        // part in this branch.
        const QSize picture(std::max(1, int(std::lround(o.size.width() * o.scale))),
                            std::max(1, int(std::lround(o.size.height() * o.scale))));
        return {o.size, picture};
    }
    QSize view = o.size;
    // A picture of 4000x2000 on a 1920x1080 screen gets a view of 1920x960. A very flat one,
    // 8192x1 on 1024x768, would scale to a height of 0, which expandedTo lifts to 1. An empty
    // screen size means no limit, and the view is then as large as the picture.
    if (!screen.isEmpty() && (view.width() > screen.width() || view.height() > screen.height()))
        view = view.scaled(screen, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return {view, o.size};
}

// Returns nullopt with *error set on bad arguments; error must not be null. An option given twice
// keeps its last value, except --set and --plugins, which add up.
std::optional<RenderOptions> parseRenderArguments(const QStringList &arguments, QString *error) {
    RenderOptions o;
    app::ArgumentReader reader(arguments);
    bool optionsEnded = false, haveOutput = false;
    while (!reader.atEnd()) {
        const QString arg = reader.next(optionsEnded);
        // Only the first "--" ends the options. A second one is taken as the name of the graph
        // file, as is any later argument that starts with a dash.
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is not an option and becomes the file name.
        const bool isOption = !optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != "-";
        if (!isOption) {
            if (!o.file.isEmpty()) {
                *error = QStringLiteral("only one graph file can be rendered (\"%1\" and \"%2\")")
                             .arg(o.file, arg);
                return std::nullopt;
            }
            // An empty o.file stands for "no file yet" in the test above and at the end, so an
            // empty name cannot be stored.
            if (arg.isEmpty()) {
                *error = QStringLiteral("the graph file name is empty");
                return std::nullopt;
            }
            o.file = arg;
            continue;
        }
        // Does not return at once: the arguments after it are still read, and a mistake among them
        // is reported in place of the help. The switches below refuse an inline value in the same
        // way: one that has it matches none of them, is not in valued either, and ends as an
        // unknown option.
        if ((arg == QLatin1String("--help") || arg == QLatin1String("-h")) &&
            !reader.hadInlineValue()) {
            o.help = true;
            continue;
        }
        if (arg == QLatin1String("--version") && !reader.hadInlineValue()) {
            o.version = true;
            continue;
        }
        if (arg == QLatin1String("--plain-scale") && !reader.hadInlineValue()) {
            o.plainScale = true;
            continue;
        }
        if (arg == QLatin1String("--legend") && !reader.hadInlineValue()) {
            o.legend = true;
            continue;
        }
        if (arg == QLatin1String("--labels") && !reader.hadInlineValue()) {
            o.labels = true;
            continue;
        }
        if (arg == QLatin1String("--progressive") && !reader.hadInlineValue()) {
            o.progressive = true;
            continue;
        }
        if (arg == QLatin1String("--bundle") && !reader.hadInlineValue()) {
            o.bundle = true;
            continue;
        }
        // Has to agree with the branches below. A name missing here never reaches its branch, and
        // a name without a branch would have its value read and dropped without a message.
        static const QStringList valued{
            "-o",           "--output",  "--size",           "--scale",      "--view",
            "--interactor", "--set",     "--frames",         "--plugins",    "--timeout",
            "--field",      "--density", "--import-timeout", "--save-graph", "--network"};
        if (!valued.contains(arg)) {
            *error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return std::nullopt;
        }
        // Fetched in one place for all options with a value; the branches check only what it says.
        const auto value = reader.value(arg, error);
        if (!value)
            return std::nullopt;
        const QString &v = *value;
        if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            if (v.isEmpty()) {
                *error = QStringLiteral("-o needs a file name");
                return std::nullopt;
            }
            o.output = v;
            haveOutput = true;
        } else if (arg == QLatin1String("--field") || arg == QLatin1String("--density")) {
            // Both write an array file and share the check; the conditional below picks the member
            // that receives the name.
            if (v.isEmpty()) {
                *error = QStringLiteral("%1 needs a file name").arg(arg);
                return std::nullopt;
            }
            (arg == QLatin1String("--field") ? o.fieldOutput : o.densityOutput) = v;
        } else if (arg == QLatin1String("--size")) {
            if (!parseSize(v, &o.size, error))
                return std::nullopt;
        } else if (arg == QLatin1String("--scale")) {
            if (!parseScale(v, &o.scale, error))
                return std::nullopt;
        } else if (arg == QLatin1String("--view")) {
            // The names of the views are known to app::parseViewKind; the message repeats them by
            // hand.
            const auto kind = app::parseViewKind(v);
            if (!kind) {
                *error = QStringLiteral("--view: unknown view \"%1\" (node-link or scatter-plot)")
                             .arg(v);
                return std::nullopt;
            }
            o.view = *kind;
        } else if (arg == QLatin1String("--interactor")) {
            if (v.isEmpty()) {
                *error = QStringLiteral("--interactor needs a name");
                return std::nullopt;
            }
            o.interactor = v;
        } else if (arg == QLatin1String("--set")) {
            // Split at the first equals sign, so that the value may hold others: "a=b=c" gives the
            // name "a" and the value "b=c". The test refuses text without the sign (-1) and an
            // empty name (0); an empty value is allowed.
            const int eq = v.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                *error = QStringLiteral("--set: \"%1\" is not OBJECTNAME=VALUE").arg(v);
                return std::nullopt;
            }
            // Appended in the order given, repeats included, because setting one control can
            // affect what a later one accepts.
            o.settings.append({v.left(eq), v.mid(eq + 1)});
        } else if (arg == QLatin1String("--frames")) {
            if (!parseCount(arg, v, 1, MAX_FRAMES, &o.frames, error))
                return std::nullopt;
        } else if (arg == QLatin1String("--timeout")) {
            // At most an hour.
            if (!parseCount(arg, v, 1, 3600, &o.timeoutSeconds, error))
                return std::nullopt;
        } else if (arg == QLatin1String("--import-timeout")) {
            // A week, 604800 seconds, the figure shown in the help text. The product fits an int
            // with ease.
            if (!parseCount(arg, v, 1, 7 * 24 * 3600, &o.importTimeoutSeconds, error))
                return std::nullopt;
        } else if (arg == QLatin1String("--save-graph")) {
            if (v.isEmpty()) {
                *error = QStringLiteral("--save-graph needs a file name");
                return std::nullopt;
            }
            o.saveGraph = v;
        } else if (arg == QLatin1String("--network")) {
            if (!parseCount(arg, v, 1, 1000000, &o.network, error))
                return std::nullopt;
        } else if (arg == QLatin1String("--plugins")) {
            if (v.isEmpty()) {
                *error = QStringLiteral("--plugins needs a folder");
                return std::nullopt;
            }
            o.pluginFolders << v;
        }
    }
    // Before the checks for a file and an output, so that --help or --version works alone. The
    // caller has to look at these two flags first, since file and output may be empty in what it
    // gets.
    if (o.help || o.version)
        return o;
    if (o.file.isEmpty()) {
        *error = QStringLiteral("no graph file given");
        return std::nullopt;
    }
    // A flag set by -o and not a look at o.output, so the check does not depend on what that
    // member holds by default.
    if (!haveOutput) {
        *error = QStringLiteral("no output file given (-o OUT.png)");
        return std::nullopt;
    }
    return o;
}

// The limits are written out as figures here, while the parsers and their messages take them from
// MAX_SIDE, MAX_SCALE and MAX_FRAMES; a change to one of those, or to a range given in
// parseRenderArguments, needs the same change in this text.
QString renderUsage() {
    return QStringLiteral(
        "Usage: corvena-render FILE -o OUT.png [--size WxH] [--scale F] [--plain-scale]\n"
        "                      [--view node-link|scatter-plot] [--interactor NAME]\n"
        "                      [--set OBJECTNAME=VALUE]... [--frames N] [--plugins DIR]...\n"
        "                      [--timeout SECONDS] [--legend] [--labels] [--field OUT.npy]\n"
        "                      [--density OUT.npy] [--import-timeout SECONDS]\n"
        "                      [--progressive] [--bundle] [--save-graph FILE]\n"
        "                      [--network N]\n"
        "\n"
        "Draws a graph file through the viewer's GL widget, view and interactor, off screen,\n"
        "and writes the picture as PNG. Needs an X display with GLX (headless: xvfb-run -a).\n"
        "\n"
        "  -o, --output OUT.png     the PNG to write (always PNG, whatever the extension)\n"
        "  --size WxH               picture size in pixels, each side 1 to 8192 (default\n"
        "                           1024x768); the view is drawn at this size too, or at the\n"
        "                           largest size of this aspect ratio that fits the screen\n"
        "  --scale F                the view at --size, the picture F times larger (F above 0,\n"
        "                           up to 16; e.g. --size 640x480 --scale 3 gives 1920x1440)\n"
        "  --plain-scale            a picture larger than its view keeps line widths and the\n"
        "                           interactor's radii in pixels (thinner, finer); by default\n"
        "                           they grow with the picture so that it looks like the view\n"
        "  --view node-link|scatter-plot   the view (default node-link)\n"
        "  --interactor NAME        the interactor registered as NAME (default\n"
        "                           NavigationInteractor)\n"
        "  --set OBJECTNAME=VALUE   set a control of the interactor's panel, in order, as a user\n"
        "                           would once the graph is shown: check boxes, radio buttons,\n"
        "                           checkable group boxes (true/false/1/0/on/off), spin boxes\n"
        "                           (a number in range), combo boxes (an item's text, such as\n"
        "                           a property of the graph for weightPropertyCB)\n"
        "  --frames N               then draw N more frames (1 to 100000) and print the median\n"
        "                           and the slowest frame time\n"
        "  --plugins DIR            also load the plug-in modules in DIR (repeatable)\n"
        "  --timeout SECONDS        how long to wait for an interactor that holds its drawing\n"
        "                           back at start (default 20)\n"
        "  --legend                 paint the interactor's overlay (the splatting colour bar\n"
        "                           with values) over the picture\n"
        "  --labels                 draw node labels where they fit, the largest nodes' first,\n"
        "                           over whatever the view shows (the graph, or the\n"
        "                           interactor's picture); a box big enough holds its label\n"
        "  --field OUT.npy          write the interactor's splat field as a NumPy array of\n"
        "                           little-endian float32, shape (height, width), row 0 at the\n"
        "                           top, and print its extremes\n"
        "  --density OUT.npy        the same for the counts before the blur\n"
        "  --import-timeout SECONDS give up reading, laying out and drawing FILE after this\n"
        "                           long (1 to 604800; default: no limit); stages that run\n"
        "                           longer than a second say so on standard error\n"
        "  --progressive            draw as the viewer draws big graphs: the splatting\n"
        "                           interactor counts the edges in pieces over frames (as\n"
        "                           with --set refinementModeCB=On --set previewModeCB=Off\n"
        "                           before the others); the picture is written once it is\n"
        "                           complete (within --timeout) and is the one drawn without\n"
        "                           it; --frames then times frames drawn the same way\n"
        "  --bundle                 draw the edges along bundles: the splatting interactor\n"
        "                           bundles them as its \"Bundle edges\" does (as with --set\n"
        "                           bundleGB=true before the others) and the picture is\n"
        "                           taken once they are made (within --timeout); other\n"
        "                           interactors cannot bundle (exit 2)\n"
        "  --save-graph FILE        also write the graph as read, with its layout, as GraphML\n"
        "                           (positions, sizes, colours, labels and the file's\n"
        "                           properties), so that a file without coordinates is laid\n"
        "                           out once; written before the picture is drawn\n"
        "  --network N              in a file of several networks (a Pajek project), read\n"
        "                           the N-th (from 1; default the first, with a warning\n"
        "                           naming the others)\n"
        "  -h, --help               show this text\n"
        "  --version                show the program's version\n"
        "\n"
        "The picture is taken once the interactor has drawn: an interactor that holds its\n"
        "drawing back after it is installed (a start-up timer) is waited for; with\n"
        "--progressive, until its picture is complete; with --bundle, until the bundles are made.\n"
        "\n"
        "Exit status:\n"
        "  0  the PNG was written\n"
        "  2  bad arguments: unknown option, bad size, scale or count, a picture above this\n"
        "     GPU's largest (the message names it), no FILE or -o, an output that cannot\n"
        "     be written (the message says why) or two outputs naming one file, unknown\n"
        "     interactor, unknown control or bad value for --set\n"
        "  3  bad input: the graph file is missing, unreadable, empty or malformed, or it\n"
        "     was not read, laid out and drawn within --import-timeout\n"
        "  4  rendering failed: no X display or OpenGL context, the interactor never drew\n"
        "     (or, with --progressive, never completed its picture) within the timeout, or\n"
        "     an output could not be written\n"
        "\n"
        "Each output is written to a new file beside it that replaces it once complete: a\n"
        "failed or interrupted run leaves the file that was there as it was.\n");
}

} // namespace cvn::render
