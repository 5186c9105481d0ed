#include "Renderer.h"

#include "AppSupport.h"
#include "ControlSetter.h"
#include "GraphLoading.h"
#include "Interactors.h"
#include "OutputFiles.h"
#include "Views.h"

#include <corvena/GLInteractor.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/OpenGlConfigManager.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <iterator>
#include <memory>

namespace cvn::render {

namespace {

/// True while the interactor or one of its components has a timer running: the sign of an
/// interactor waiting to start drawing.
bool hasPendingTimers(GLInteractorComposite *interactor) {
    if (!interactor)
        return false;
    std::vector<QObject *> objects{interactor};
    for (InteractorComponent *c : interactor->components())
        objects.push_back(c);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (QObject *o : objects) {
        if (dispatcher && !dispatcher->registeredTimers(o).isEmpty())
            return true;
        for (QTimer *t : o->findChildren<QTimer *>())
            if (t->isActive())
                return true;
    }
    return false;
}

// The splatting panel's controls that --progressive sets.
const std::pair<const char *, const char *> progressiveSettings[] = {{"refinementModeCB", "On"},
                                                                     {"previewModeCB", "Off"}};

// The component that tells property: whether its picture is still being drawn in pieces
// ("refining"), whether its edges' bundles are being made ("bundling").
QObject *componentWith(GLInteractorComposite *interactor, const char *property) {
    if (!interactor)
        return nullptr;
    for (InteractorComponent *c : interactor->components())
        if (c->metaObject()->indexOfProperty(property) >= 0)
            return c;
    return nullptr;
}

void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Why one of the outputs cannot be written, or two of them are one file; empty when none.
QString outputsProblem(const RenderOptions &options) {
    const std::pair<const char *, QString> outputs[] = {{"-o", options.output},
                                                        {"--field", options.fieldOutput},
                                                        {"--density", options.densityOutput},
                                                        {"--save-graph", options.saveGraph}};
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        const auto &[option, path] = outputs[i];
        if (path.isEmpty())
            continue;
        if (const QString problem = app::outputProblem(path); !problem.isEmpty())
            return QStringLiteral("%1: %2 cannot be written: %3").arg(option, path, problem);
        for (std::size_t j = 0; j < i; ++j)
            if (!outputs[j].second.isEmpty() && app::sameOutputFile(outputs[j].second, path))
                return QStringLiteral("%1 and %2 name the same file (%3 and %4)")
                    .arg(outputs[j].first, option, outputs[j].second, path);
    }
    return {};
}

RenderOutcome fail(RenderOutcome &&o, int code, const QString &error) {
    o.exitCode = code;
    o.error = error;
    o.image = QImage();
    return std::move(o);
}

// The installed interactor's arrays for --field and --density, from the component that
// keeps them (fieldArray); an error names what is missing.
QString writeArrays(const RenderOptions &options, GLInteractorComposite *interactor,
                    QStringList *notes) {
    const std::pair<QString, QString> wanted[] = {{"field", options.fieldOutput},
                                                  {"density", options.densityOutput}};
    for (const auto &[which, path] : wanted) {
        if (path.isEmpty())
            continue;
        QVariantMap array;
        bool found = false;
        for (InteractorComponent *c :
             interactor ? interactor->components() : std::vector<InteractorComponent *>{})
            if (c->metaObject()->indexOfMethod("fieldArray(QString)") >= 0) {
                found = QMetaObject::invokeMethod(c, "fieldArray", Qt::DirectConnection,
                                                  Q_RETURN_ARG(QVariantMap, array),
                                                  Q_ARG(QString, which));
                break;
            }
        if (!found)
            return QStringLiteral("--%1: the interactor keeps no %1").arg(which);
        if (array.contains("error"))
            return QStringLiteral("--%1: %2").arg(which, array["error"].toString());
        QString error;
        const int w = array["width"].toInt(), h = array["height"].toInt();
        if (!writeNpy(path, w, h, array["data"].toByteArray(), &error))
            return QStringLiteral("--%1: %2").arg(which, error);
        *notes << QStringLiteral("%1: %2 (%3x%4 float32), min %5, max %6")
                      .arg(which, QFileInfo(path).absoluteFilePath())
                      .arg(w)
                      .arg(h)
                      .arg(array["min"].toDouble(), 0, 'g', 9)
                      .arg(array["max"].toDouble(), 0, 'g', 9);
    }
    return {};
}

// Reads the file from construction on, saying on stderr which stages run long; with
// --import-timeout the import is cancelled at the limit (the reader and the layout both
// watch for it), and so is the drawing after it (building the vertex arrays, the frames):
// the limit bounds the whole run.
class TimedLoad {
public:
    explicit TimedLoad(const RenderOptions &options)
        : options_(options), watch_(std::make_shared<Watch>()),
          load_(options.file, progress(options, watch_), unsigned(options.network)) {}
    ~TimedLoad() { OpenGlConfigManager::getInst().setProgress({}); }
    TimedLoad(const TimedLoad &) = delete;
    TimedLoad &operator=(const TimedLoad &) = delete;
    // The drawing's long stages, told and watched as the import's were, on the same clock.
    void watchDrawing() {
        const app::LoadProgress lines = progress(options_, watch_, false);
        OpenGlConfigManager::getInst().setProgress(
            [lines](double fraction, const std::string &stage) {
                return lines(fraction, QString::fromStdString(stage));
            });
    }
    // The message of a drawing that failed because the limit was reached; empty otherwise.
    QString drawingTimedOut() const {
        if (options_.importTimeoutSeconds <= 0 ||
            watch_->clock.elapsed() < qint64(options_.importTimeoutSeconds) * 1000)
            return {};
        return QStringLiteral("%1: not read, laid out and drawn within %2 s (--import-timeout); "
                              "stopped in the %3 stage at %4 %")
            .arg(options_.file)
            .arg(options_.importTimeoutSeconds)
            .arg(watch_->stage)
            .arg(int(watch_->fraction * 100));
    }
    app::LoadedGraph wait() {
        app::LoadedGraph loaded = load_.wait();
        if (loaded.cancelled)
            loaded.error = QStringLiteral("%1: not read and laid out within %2 s "
                                          "(--import-timeout); stopped in the %3 stage at %4 %")
                               .arg(options_.file)
                               .arg(options_.importTimeoutSeconds)
                               .arg(watch_->stage)
                               .arg(int(watch_->fraction * 100));
        return loaded;
    }

private:
    struct Watch {
        QElapsedTimer clock;
        QString stage;
        double fraction = 0;
    };
    static app::LoadProgress progress(const RenderOptions &options,
                                      const std::shared_ptr<Watch> &watch, bool start = true) {
        app::LoadProgress lines = app::stageLinesOnStderr(QStringLiteral("corvena-render"));
        if (options.importTimeoutSeconds <= 0)
            return lines;
        if (start)
            watch->clock.start();
        const qint64 limit = qint64(options.importTimeoutSeconds) * 1000;
        return [watch, lines, limit](double fraction, const QString &stage) {
            lines(fraction, stage);
            watch->stage = stage;
            watch->fraction = fraction;
            return watch->clock.elapsed() < limit;
        };
    }

    const RenderOptions &options_;
    std::shared_ptr<Watch> watch_;
    app::GraphLoad load_;
};

} // namespace

bool writeNpy(const QString &path, int width, int height, const QByteArray &data, QString *error) {
    if (width <= 0 || height <= 0 || data.size() != qint64(width) * height * 4) {
        *error = QStringLiteral("no values to write");
        return false;
    }
    // The header, padded with spaces to a multiple of 64 bytes and ended by a newline.
    QByteArray header = QStringLiteral("{'descr': '<f4', 'fortran_order': False, 'shape': "
                                       "(%1, %2), }")
                            .arg(height)
                            .arg(width)
                            .toLatin1();
    const int prefix = 10; // magic, version, header length
    header.append(QByteArray(64 - (prefix + header.size() + 1) % 64, ' '));
    header.append('\n');
    QByteArray bytes("\x93NUMPY\x01\x00", 8);
    bytes.append(char(header.size() & 0xff));
    bytes.append(char(header.size() >> 8));
    bytes.append(header);
    bytes.append(data);
    QString why;
    const bool written = app::writeOutputFile(path, bytes, &why);
    if (!written)
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, why);
    return written;
}

std::pair<double, double> medianAndMax(std::vector<double> times) {
    if (times.empty())
        return {0.0, 0.0};
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return {median, times.back()};
}

RenderOutcome renderGraph(const RenderOptions &options) {
    RenderOutcome out;
    // An output nobody can write is found before any work is done.
    if (const QString problem = outputsProblem(options); !problem.isEmpty())
        return fail(std::move(out), ExitBadArguments, problem);

    out.warnings << app::loadPlugins(options.pluginFolders);

    // The file is read while the view, its window and the interactor are made, so that an
    // interactor's start-up wait runs during the read. A fault found on the way is reported
    // only once the file is read: a bad file is told first, as it always was.
    std::unique_ptr<Graph> graph; // outlives the view that shows it
    TimedLoad load(options);

    const QScreen *screen = QGuiApplication::primaryScreen();
    const auto [viewSize, pictureSize] =
        viewAndPictureSizes(options, screen ? screen->availableGeometry().size() : QSize());
    const std::unique_ptr<GlMainView> view = app::makeView(options.view);
    GlMainWidget *gl = view->getGlMainWidget();
    gl->setOverlaysShown(options.legend);
    gl->setNodeLabelsShown(options.labels);
    QWidget *window = app::displayWidget(view.get());
    // Shown (so that the interactor's own redraw requests paint) but off screen.
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowDoesNotAcceptFocus);
    gl->setFixedSize(viewSize);
    // A headless picture is complete: no previews, no pictures drawn in pieces, unless asked.
    gl->setProgressiveFrames(options.progressive);
    gl->setProgressiveImages(options.progressive);
    window->adjustSize();
    const QSize windowSize = window->sizeHint().expandedTo(viewSize);
    window->move(-windowSize.width() - 200, -windowSize.height() - 200);

    std::vector<std::unique_ptr<Interactor>> interactors =
        app::makeCompatibleInteractors(view->name());
    // Whatever happens below, interactors go before the view, with its context current.
    struct Cleanup {
        GlMainView *view;
        std::vector<std::unique_ptr<Interactor>> &interactors;
        ~Cleanup() {
            app::attachInteractor(view, nullptr);
            if (GlMainWidget *w = view->getGlMainWidget(); w && w->isValid())
                w->makeCurrent();
            interactors.clear();
        }
    } cleanup{view.get(), interactors};

    const QString wanted = options.interactor.isEmpty()
                               ? QString::fromLatin1("NavigationInteractor")
                               : options.interactor;
    const bool sameLook = !options.plainScale;
    Interactor *interactor = app::findInteractor(interactors, wanted);
    QWidget *panel = interactor ? interactor->configurationWidget() : nullptr;
    // The choices --progressive stands for come before the user's own.
    QList<QPair<QString, QString>> settings;
    if (options.progressive && panel)
        for (const auto &[name, value] : progressiveSettings)
            if (panel->findChild<QObject *>(name))
                settings.append(qMakePair(QString::fromLatin1(name), QString::fromLatin1(value)));
    if (options.bundle && panel && panel->findChild<QObject *>("bundleGB"))
        settings.append(qMakePair(QStringLiteral("bundleGB"), QStringLiteral("true")));
    settings += options.settings;
    const auto badSetting = [&](const QString &name, const QString &value,
                                const QString &problem) -> std::pair<int, QString> {
        return {
            ExitBadArguments,
            QStringLiteral("--set %1=%2: %3 (interactor %4)").arg(name, value, problem, wanted)};
    };
    // What stops the picture before the file is read: exit code and message.
    const auto setUp = [&]() -> std::pair<int, QString> {
        if (!interactor)
            return {ExitBadArguments,
                    app::unknownInteractorMessage(wanted, view->name(), interactors)};
        if (options.bundle && !(panel && panel->findChild<QObject *>("bundleGB")))
            return {ExitBadArguments,
                    QStringLiteral("--bundle: the interactor \"%1\" does not bundle edges "
                                   "(GraphSplattingInteractor does)")
                        .arg(wanted)};

        // Frames before the interactor draws are thrown away: they need not draw the graph,
        // which at a million edges costs seconds each.
        gl->setSceneDrawn(false);
        window->show();
        QCoreApplication::processEvents();
        if (!gl->isValid())
            return {ExitRenderFailure,
                    QStringLiteral("no OpenGL context could be made on this display")};
        const int maxSize = gl->maxImageSide();
        if (maxSize > 0 && (pictureSize.width() > maxSize || pictureSize.height() > maxSize))
            return {ExitBadArguments,
                    QStringLiteral("%1: %2 x %3 pixels is above this GPU's largest picture of "
                                   "%4 x %4")
                        .arg(options.scale > 0 ? QStringLiteral("--scale %1").arg(options.scale)
                                               : QStringLiteral("--size"))
                        .arg(pictureSize.width())
                        .arg(pictureSize.height())
                        .arg(maxSize)};

        if (!app::attachInteractor(view.get(), interactor))
            return {ExitBadArguments,
                    QStringLiteral("the view refused the interactor \"%1\"").arg(wanted)};
        // The values are set once the graph is shown (a panel may offer its properties);
        // what can be told wrong before is told now.
        for (const auto &[name, value] : settings)
            if (const QString problem = app::checkControl(panel, name, value); !problem.isEmpty())
                return badSetting(name, value, problem);
        return {ExitOk, QString()};
    };
    const auto [setUpCode, setUpProblem] = setUp();
    // A first frame (at the view's size: nothing of it is kept) starts the interactor's
    // start-up timer, which then runs out during the read (its event loop runs the timers).
    if (setUpCode == ExitOk)
        gl->renderImage(viewSize, sameLook);

    app::LoadedGraph loaded = load.wait();
    out.warnings << loaded.warnings;
    if (!loaded.ok())
        return fail(std::move(out), ExitBadInput, loaded.error);
    // Before drawing: the layout is kept even where no picture can be drawn.
    if (QString why;
        !options.saveGraph.isEmpty() && !app::saveGraph(*loaded.graph, options.saveGraph, &why))
        return fail(
            std::move(out), ExitRenderFailure,
            QStringLiteral("--save-graph: %1 cannot be written: %2").arg(options.saveGraph, why));
    if (setUpCode != ExitOk)
        return fail(std::move(out), setUpCode, setUpProblem);
    graph = std::move(loaded.graph);
    load.watchDrawing();
    view->setGraph(graph.get());
    for (const auto &[name, value] : settings)
        if (const QString problem = app::setControl(panel, name, value); !problem.isEmpty()) {
            const auto [code, message] = badSetting(name, value, problem);
            return fail(std::move(out), code, message);
        }

    GLInteractorComposite *installed = gl->getInteractor();
    // Frames until the interactor draws. One that showed no sign of holding its drawing
    // back (no timer of its own running; navigation, which only handles events) is not
    // waited for. Timers only fire inside the event loop, so the first look, right after
    // the first frame, cannot miss a start-up timer.
    QElapsedTimer waited;
    waited.start();
    QImage picture;
    bool heldBack = false, everDrew = false;
    int frames = 0;
    const qint64 timeout = qint64(options.timeoutSeconds) * 1000;
    QString drawProblem;
    const auto drawPicture = [&] {
        picture = gl->renderImage(pictureSize, sameLook, &drawProblem);
        return !picture.isNull();
    };
    const auto drawFailure = [&] {
        if (const QString late = load.drawingTimedOut(); !late.isEmpty())
            return late;
        return QStringLiteral("the view could not be drawn at %1x%2: %3")
            .arg(pictureSize.width())
            .arg(pictureSize.height())
            .arg(drawProblem);
    };
    // A drawing stopped at --import-timeout's limit ends as an import past it does.
    const auto drawFailureCode = [&] {
        return load.drawingTimedOut().isEmpty() ? ExitRenderFailure : ExitBadInput;
    };
    for (;;) {
        if (!drawPicture())
            return fail(std::move(out), drawFailureCode(), drawFailure());
        ++frames;
        everDrew = everDrew || gl->interactorDrewLastFrame();
        heldBack = heldBack || hasPendingTimers(installed);
        if (!installed || gl->interactorDrewLastFrame())
            break;
        // Its own timers, and the redraws they ask for, run meanwhile.
        for (int i = 0; i < 8 && !gl->interactorDrewLastFrame(); ++i)
            spin(25);
        heldBack = heldBack || hasPendingTimers(installed);
        if (!heldBack && !everDrew && frames >= 2)
            break;
        if (waited.elapsed() > timeout)
            return fail(std::move(out), ExitRenderFailure,
                        QStringLiteral("the interactor \"%1\" did not draw within %2 s "
                                       "(--timeout)")
                            .arg(wanted)
                            .arg(options.timeoutSeconds));
    }

    // The kept picture shows the scene unless the interactor's drawing covers it.
    gl->setSceneDrawn(true);
    const bool covered = installed && gl->interactorDrewLastFrame() && installed->coversScene(gl);
    // A picture of the view at another size reads as the view: the view's own frame, whole,
    // gives the values its colours and colour bar show.
    const bool scaledView = installed && sameLook && pictureSize != viewSize;
    if (scaledView) {
        gl->setProgressiveImages(false);
        gl->renderImage(viewSize, true);
        gl->setProgressiveImages(options.progressive);
    }
    if ((!covered || scaledView) && !drawPicture())
        return fail(std::move(out), drawFailureCode(), drawFailure());

    if (options.bundle) {
        // The bundler runs on threads of its own; its bundles are taken in the event loop.
        QObject *bundler = componentWith(installed, "bundling");
        bool waitedForBundles = false;
        while (bundler && bundler->property("bundling").toBool()) {
            if (waited.elapsed() > timeout)
                return fail(std::move(out), ExitRenderFailure,
                            QStringLiteral("the interactor \"%1\" did not bundle the edges "
                                           "within %2 s (--timeout)")
                                .arg(wanted)
                                .arg(options.timeoutSeconds));
            spin(10);
            waitedForBundles = true;
        }
        if (waitedForBundles && !drawPicture())
            return fail(std::move(out), drawFailureCode(), drawFailure());
    }

    if (options.progressive) {
        // Frames until the picture is complete; an interactor that tells nothing of pieces
        // drew it whole.
        QObject *refiner = componentWith(installed, "refining");
        int pictureFrames = 1; // drawn here; the window's own paints may add pieces
        while (refiner && refiner->property("refining").toBool()) {
            if (waited.elapsed() > timeout)
                return fail(std::move(out), ExitRenderFailure,
                            QStringLiteral("the interactor \"%1\" did not complete its picture "
                                           "within %2 s (--timeout; %3 frames drawn)")
                                .arg(wanted)
                                .arg(options.timeoutSeconds)
                                .arg(pictureFrames));
            if (!drawPicture())
                return fail(std::move(out), drawFailureCode(), drawFailure());
            ++pictureFrames;
        }
        if (refiner)
            out.notes << QStringLiteral("progressive: the picture took %1 frames")
                             .arg(refiner->property("pictureFrames").toInt());
    }

    out.image = std::move(picture); // opaque RGB888
    // zlib's level 4 rather than Qt's default: half the time (~0.14 s of a 1080p splat) for
    // about 4 % more bytes.
    QString writeProblem;
    const QByteArray png = app::encodePng(out.image, 50, &writeProblem);
    if (png.isEmpty() || !app::writeOutputFile(options.output, png, &writeProblem))
        return fail(
            std::move(out), ExitRenderFailure,
            QStringLiteral("-o: %1 cannot be written: %2").arg(options.output, writeProblem));

    if (const QString problem = writeArrays(options, installed, &out.notes); !problem.isEmpty())
        return fail(std::move(out), ExitRenderFailure, problem);

    if (options.frames > 0) {
        std::vector<double> times;
        // Only the frame each redraw() paints is timed: paints the event loop brings in
        // between (an interactor's queued redraw, an expose) are not frames that were asked.
        double painted = -1;
        bool timing = false;
        const auto connection = QObject::connect(gl, &GlMainWidget::frameDrawn, [&](double ms) {
            if (timing)
                painted = ms;
        });
        for (int i = 0; i < options.frames; ++i) {
            painted = -1;
            timing = true;
            gl->redraw();
            timing = false;
            if (painted < 0) {
                // Not painted (the window is not mapped): time a read-back frame instead.
                QElapsedTimer t;
                t.start();
                gl->renderImage(pictureSize, sameLook);
                painted = double(t.nsecsElapsed()) / 1e6;
            }
            times.push_back(painted);
            QCoreApplication::processEvents();
        }
        QObject::disconnect(connection);
        out.frameTimes = std::move(times);
    }
    return out;
}

} // namespace cvn::render
