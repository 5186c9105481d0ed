#ifndef CORVENA_APPS_APPSUPPORT_H
#define CORVENA_APPS_APPSUPPORT_H

#include <QApplication>
#include <QString>
#include <QStringList>

#include <memory>

namespace cvn::app {

/// The views draw through GLX: this says whether an X display can be opened, before
/// QApplication would abort without one. Chooses the xcb platform when none is set.
/// False with a message naming what is missing.
bool checkDisplay(QString *message);

/// While one exists, a fatal error from Qt (its platform plug-in failing to start after the
/// display check passed, say under load) ends the program with exitCode and the one line
/// "PROGRAM: cannot start the display connection: MESSAGE" instead of an abort. Made
/// around the application object's construction; other messages go on as before.
class FatalPlatformErrors {
public:
    FatalPlatformErrors(const char *program, int exitCode);
    ~FatalPlatformErrors();
    FatalPlatformErrors(const FatalPlatformErrors &) = delete;
    FatalPlatformErrors &operator=(const FatalPlatformErrors &) = delete;
};

/// The application of a program whose views draw through GLX: checks the display, then makes
/// the QApplication with Qt's fatal platform errors ending the program (see above). Without a
/// display it prints "PROGRAM: MESSAGE" and gives nullptr; the caller returns exitCode then.
/// argc must outlive the application, as QApplication's own.
std::unique_ptr<QApplication> startGuiApplication(const char *program, int exitCode, int &argc,
                                                  char **argv);

/// Loads the plug-in modules of PluginLoader::defaultFolders() and then of extraFolders
/// (relative ones taken from the current directory, as the user typed them). Returns one
/// line per problem: modules that failed, refused names, folders that do not exist.
QStringList loadPlugins(const QStringList &extraFolders);

/// The bundled default graph: <prefix>/share/corvena/examples/default.graphml next to the
/// program, else the source tree's examples/default.graphml. Empty when neither exists.
QString defaultGraphPath();

} // namespace cvn::app

#endif
