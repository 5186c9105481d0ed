// corvena-render: the headless renderer.
#include "AppSupport.h"
#include "CommandLine.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <corvena/NavigationInteractor.h>

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <optional>

// Arguments are parsed and --help and --version answered before the Qt application starts, so none
// of these depends on startGuiApplication succeeding. Errors go to stderr with an exit code of
// their own, results to stdout.
int main(int argc, char **argv) {
    using namespace cvn::render;
    QStringList args;
    // argv[0], the program's name, is left out: the parser gets the user's arguments and nothing
    // else.
    for (int i = 1; i < argc; ++i)
        args << cvn::app::argumentText(argv[i]);
    QString error;
    const auto options = parseRenderArguments(args, &error);
    if (!options) {
        std::fprintf(stderr, "corvena-render: %s\nTry 'corvena-render --help'.\n",
                     qPrintable(error));
        return ExitBadArguments;
    }
    if (options->help) {
        std::fputs(qPrintable(renderUsage()), stdout);
        return ExitOk;
    }
    if (options->version) {
        std::printf("corvena-render %s\n", CORVENA_VERSION);
        return ExitOk;
    }
    // Without a session bus, Qt's accessibility bridge would fork a bus launcher from this
    // already threaded process (the graph is read meanwhile); a batch renderer needs no bus.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Held in a local until main returns, so that it outlives the rendering and the printing of
    // its results.
    const auto app =
        cvn::app::startGuiApplication("corvena-render", int(ExitRenderFailure), argc, argv);
    if (!app)
        return ExitRenderFailure;
    cvn::registerHostInteractors();
    const RenderOutcome outcome = renderGraph(*options);
    // Printed before the exit code is tested, so that a failed render shows its warnings as well
    // as its error.
    for (const QString &w : outcome.warnings)
        std::fprintf(stderr, "corvena-render: warning: %s\n", qPrintable(w));
    if (outcome.exitCode != ExitOk) {
        std::fprintf(stderr, "corvena-render: %s\n", qPrintable(outcome.error));
        return outcome.exitCode;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(QFileInfo(options->output).absoluteFilePath()),
                outcome.image.width(), outcome.image.height());
    if (!options->saveGraph.isEmpty())
        std::printf("wrote %s (GraphML)\n",
                    qPrintable(QFileInfo(options->saveGraph).absoluteFilePath()));
    for (const QString &note : outcome.notes)
        std::printf("%s\n", qPrintable(note));
    // A median needs at least one frame time; with none, the line is left out.
    if (!outcome.frameTimes.empty()) {
        const auto [median, slowest] = medianAndMax(outcome.frameTimes);
        std::printf("frames: %zu, median %.2f ms, slowest %.2f ms\n", outcome.frameTimes.size(),
                    median, slowest);
    }
    return ExitOk;
}
