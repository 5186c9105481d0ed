/*
 * Brings a program up to a running QApplication and finds its plug-ins and default graph.
 * startGuiApplication() runs checkDisplay() first, while a missing display can still be reported
 * by an ordinary return, and then constructs the application under a FatalPlatformErrors guard for
 * failures the check could not foresee. The guard and its handler share file-level variables,
 * because a Qt message handler is a plain function with no context argument of its own. The
 * plug-in and graph lookups do not depend on that sequence.
 */
#include "AppSupport.h"

#include <corvena/PluginLoader.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <X11/Xlib.h>

#include <cstdio>
#include <unistd.h>

namespace cvn::app {

namespace {
// These hold the state of one guard, so two guards must not overlap. Only the pointer is kept: the
// program name must stay valid while the guard exists.
const char *fatalProgram = "";
int fatalExitCode = 1;
QtMessageHandler previousHandler = nullptr;

void exitOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    // Qt would abort after this; the message may span lines (a list of platforms).
    const QString line = message.simplified();
    std::fprintf(stderr, "%s: cannot start the display connection: %s\n", fatalProgram,
                 line.toLocal8Bit().constData());
    // _exit() does not flush stdio buffers, so whatever stderr still holds has to go out here.
    std::fflush(stderr);
    ::_exit(fatalExitCode); // half-made Qt objects must not run their destructors
}
} // namespace

FatalPlatformErrors::FatalPlatformErrors(const char *program, int exitCode) {
    // The name and the code are stored before the handler is installed, since it may be called
    // from that moment on.
    fatalProgram = program;
    fatalExitCode = exitCode;
    previousHandler = qInstallMessageHandler(exitOnFatal);
}

FatalPlatformErrors::~FatalPlatformErrors() {
    qInstallMessageHandler(previousHandler);
}

bool checkDisplay(QString *message) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty()) {
        // Set in the process environment, so that QApplication later starts the same platform that
        // is checked here. The prefix test below also lets through a value with options after
        // "xcb".
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (!platform.startsWith("xcb")) {
        *message = QStringLiteral("QT_QPA_PLATFORM is \"%1\", but the views need the xcb "
                                  "platform (an X display with GLX); unset it or set it to xcb")
                       .arg(QString::fromLocal8Bit(platform));
        return false;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        *message = QStringLiteral("no X display: DISPLAY is not set (run under an X session, "
                                  "or headless under xvfb-run -a)");
        return false;
    }
    // A trial connection, closed again at once. The server can still fail between this and Qt's
    // own connection, which is the case the guard covers.
    Display *d = XOpenDisplay(display.constData());
    if (!d) {
        *message = QStringLiteral("cannot open the X display \"%1\" (is the X server or Xvfb "
                                  "running? try xvfb-run -a)")
                       .arg(QString::fromLocal8Bit(display));
        return false;
    }
    XCloseDisplay(d);
    return true;
}

std::unique_ptr<QApplication> startGuiApplication(const char *program, int exitCode, int &argc,
                                                  char **argv) {
    QString problem;
    if (!checkDisplay(&problem)) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(problem));
        return nullptr;
    }
    // Destroyed on return, after the application has been constructed, so later fatal messages go
    // to the earlier handler again.
    const FatalPlatformErrors platformErrors(program, exitCode);
    return std::make_unique<QApplication>(argc, argv);
}

QStringList loadPlugins(const QStringList &extraFolders) {
    std::vector<std::string> folders = PluginLoader::defaultFolders();
    QStringList problems;
    for (const QString &f : extraFolders) {
        const QFileInfo info(QDir::current(), f);
        // A bad folder is noted and skipped; the remaining ones still load.
        if (!info.exists()) {
            problems << QStringLiteral("%1: plug-in folder does not exist").arg(f);
            continue;
        }
        if (!info.isDir()) {
            problems << QStringLiteral("%1: not a folder (--plugins takes a folder of plug-in "
                                       "modules)")
                            .arg(f);
            continue;
        }
        // Started in /work, "../mods/" becomes "/work/../mods/" and is cleaned to "/mods".
        folders.push_back(QDir::cleanPath(info.absoluteFilePath()).toStdString());
    }
    const PluginLoadReport report = PluginLoader::loadFolders(folders);
    for (const std::string &e : report.errors)
        problems << QString::fromStdString(e);
    return problems;
}

QString defaultGraphPath() {
    const QString name = QStringLiteral("default.graphml");
    QStringList candidates;
    // applicationDirPath() needs an application object, so without one this candidate is left out.
    // A program in /opt/c/bin gives /opt/c/share/corvena/examples/default.graphml after cleaning.
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath())
                          .absoluteFilePath(QStringLiteral("../share/corvena/examples/") + name);
#ifdef CORVENA_SOURCE_EXAMPLES
    // Run from the build tree, where nothing is installed yet.
    candidates << QDir(QStringLiteral(CORVENA_SOURCE_EXAMPLES)).absoluteFilePath(name);
#endif
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return QDir::cleanPath(c);
    return {};
}

} // namespace cvn::app
