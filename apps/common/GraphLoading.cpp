#include "GraphLoading.h"
#include "CommandLine.h"

#include <corvena/io/GraphImport.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace cvn::app {

namespace {

// By the path's bytes (a name from argv need not be UTF-8), with the system's reason when
// it cannot be opened: a loop of symbolic links or a closed folder is no "no such file".
QString precheck(const QString &path, const std::string &file) {
    if (path.isEmpty())
        return QStringLiteral("no file name given");
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromStdString(openFileError(errno)));
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("%1: is a folder, not a graph file").arg(path);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1: not a regular file").arg(path);
    if (::access(file.c_str(), R_OK) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromStdString(openFileError(errno)));
    return {};
}

LoadedGraph fromResult(ImportResult &&r) {
    LoadedGraph out;
    for (const std::string &w : r.warnings)
        out.warnings << QString::fromStdString(w);
    out.cancelled = r.cancelled;
    if (r.ok())
        out.graph = std::move(r.graph);
    else if (r.cancelled)
        out.error = QStringLiteral("cancelled");
    else
        out.error = QString::fromStdString(r.error);
    return out;
}

ImportResult runImport(const std::string &path, const ImportOptions &options) {
    try {
        return importGraph(path, options);
    } catch (const std::exception &e) {
        ImportResult r;
        r.error = path + ": " + e.what();
        return r;
    }
}

} // namespace

LoadedGraph loadGraph(const QString &path, const LoadProgress &progress) {
    const std::string file = fileNameBytes(path).toStdString();
    if (const QString problem = precheck(path, file); !problem.isEmpty()) {
        LoadedGraph out;
        out.error = problem;
        return out;
    }
    if (!progress)
        return fromResult(runImport(file, {}));

    struct Shared {
        std::mutex mutex;
        double fraction = 0;
        std::string stage = "reading";
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
    } shared;
    ImportOptions options;
    options.progress = [&shared](double fraction, const std::string &stage) {
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.fraction = fraction;
            shared.stage = stage;
        }
        return !shared.cancel.load();
    };
    ImportResult result;
    QEventLoop loop;
    std::thread worker([&] {
        result = runImport(file, options);
        shared.done = true;
        // At once, not at the next poll: the picture waits for it. Posted before exec()
        // starts, it ends that exec() as soon as it runs.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        double fraction;
        std::string stage;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            fraction = shared.fraction;
            stage = shared.stage;
        }
        if (!shared.cancel && !progress(fraction, QString::fromStdString(stage)))
            shared.cancel = true;
        if (shared.done)
            loop.quit();
    });
    poll.start(33);
    if (!shared.done)
        loop.exec(QEventLoop::ExcludeSocketNotifiers);
    worker.join();
    LoadedGraph out = fromResult(std::move(result));
    if (shared.cancel) { // a cancel wins even when the import finished meanwhile
        out.graph.reset();
        out.cancelled = true;
        out.error = QStringLiteral("cancelled");
    }
    return out;
}

LoadProgress stageLinesOnStderr(const QString &program) {
    struct State {
        QString stage;
        QElapsedTimer timer;
        bool told = false;
    };
    auto state = std::make_shared<State>();
    const QByteArray name = program.toLocal8Bit();
    return [state, name](double fraction, const QString &stage) {
        if (stage != state->stage) {
            state->stage = stage;
            state->timer.start();
            state->told = false;
        }
        if (!state->told && state->timer.elapsed() >= 1000) {
            state->told = true;
            std::fprintf(stderr, "%s: %s: %d %% after %.1f s\n", name.constData(),
                         stage.toLocal8Bit().constData(), int(fraction * 100),
                         double(state->timer.elapsed()) / 1000.0);
        }
        return true;
    };
}

} // namespace cvn::app
