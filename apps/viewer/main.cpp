// corvena: the desktop viewer.
#include "AppSupport.h"
#include "CommandLine.h"
#include "MainWindow.h"
#include "ViewerOptions.h"

#include <corvena/NavigationInteractor.h>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

// The arguments are parsed before the GUI application is started, so the help, the version and
// argument errors need no display.
int main(int argc, char **argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << cvn::app::argumentText(argv[i]);
    QString error;
    const auto options = cvn::viewer::parseViewerArguments(args, &error);
    if (!options) {
        std::fprintf(stderr, "corvena: %s\nTry 'corvena --help'.\n", qPrintable(error));
        return cvn::viewer::ExitBadArguments;
    }
    // Help wins when --version is given too.
    if (options->help) {
        std::fputs(qPrintable(cvn::viewer::viewerUsage()), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("corvena %s\n", CORVENA_VERSION);
        return 0;
    }
    // Declared before the window, so that it is destroyed after it.
    const auto app =
        cvn::app::startGuiApplication("corvena", cvn::viewer::ExitNoDisplay, argc, argv);
    if (!app)
        return cvn::viewer::ExitNoDisplay;
    // Set before the window is made, since the application's default QSettings are found by these
    // names.
    QApplication::setOrganizationName(QStringLiteral("Corvena"));
    QApplication::setApplicationName(QStringLiteral("corvena"));
    // The menu entry (corvena.desktop) whose icon and name the desktop shows for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvena"));

    // Registration and plug-in loading come before the window, whose constructor only makes the
    // interactors registered by then. A plug-in problem does not stop the start: it is printed
    // here and shown in the status bar later.
    cvn::registerHostInteractors();
    const QStringList problems = cvn::app::loadPlugins(options->pluginFolders);
    for (const QString &p : problems)
        std::fprintf(stderr, "corvena: %s\n", qPrintable(p));

    cvn::viewer::MainWindow window(options->view);
    // Remembered panels, window layout and interactor; --interactor wins over the last one.
    window.restoreSettings();
    if (!options->interactor.isEmpty() && !window.activateInteractor(options->interactor, &error)) {
        std::fprintf(stderr, "corvena: %s\n", qPrintable(error));
        return cvn::viewer::ExitBadArguments;
    }
    window.showStartupProblems(problems);
    window.show();

    // The file given comes first, then the remembered one if it is still a regular file, then the
    // default graph. A file given is not checked here; openFile() reports one it cannot read.
    QString file = options->file;
    if (file.isEmpty()) {
        if (const QString last = window.rememberedFile(); QFileInfo(last).isFile())
            file = last;
    }
    if (file.isEmpty()) {
        file = cvn::app::defaultGraphPath();
        if (file.isEmpty())
            std::fprintf(stderr, "corvena: the default graph default.graphml was not found "
                                 "(looked in ../share/corvena/examples next to the program "
                                 "and in the source tree)\n");
    }
    // Opened once the window is up, so the progress dialog has a window to sit on.
    if (!file.isEmpty())
        QTimer::singleShot(0, &window, [&window, file, network = options->network] {
            // Runs when exec() starts handling events. The network number also applies to a
            // remembered or default file; 0 leaves the choice to openFile().
            window.openFile(file, network);
        });
    return app->exec();
}
