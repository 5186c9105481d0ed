/*
 * Reads graph files into a LoadedGraph and writes graphs out as GraphML. GraphLoad's constructor
 * refuses a bad path, notes the file for later, or starts a worker thread; wait() then collects
 * the result for whichever case it was. Worker and caller share one Work object: fraction and
 * stage pass under its mutex, cancel and done are atomic, and the result belongs to the worker
 * until it has been joined. While it waits, the caller's thread turns an event loop and passes the
 * progress on from a timer. saveGraph() builds the full text in memory before it touches the
 * target.
 */
#include "GraphLoading.h"
#include "CommandLine.h"
#include "OutputFiles.h"

#include <corvena/io/GraphExport.h>
#include <corvena/io/GraphImport.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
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
    // stat() follows symbolic links, so a link to a regular file passes all the tests below.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromStdString(openFileError(errno)));
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("%1: is a folder, not a graph file").arg(path);
    // Keeps out pipes and devices, where opening or reading could block without end.
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1: not a regular file").arg(path);
    if (::access(file.c_str(), R_OK) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromStdString(openFileError(errno)));
    return {};
}

// Warnings and network names are carried over for a failed import too; the graph moves only when
// the import succeeded. A cancelled import reports "cancelled", whatever text the importer left.
LoadedGraph fromResult(ImportResult &&r) {
    LoadedGraph out;
    for (const std::string &w : r.warnings)
        out.warnings << QString::fromStdString(w);
    out.cancelled = r.cancelled;
    for (const std::string &n : r.networks)
        out.networks << QString::fromStdString(n);
    out.network = int(r.network);
    if (r.ok())
        out.graph = std::move(r.graph);
    else if (r.cancelled)
        out.error = QStringLiteral("cancelled");
    else
        out.error = QString::fromStdString(r.error);
    return out;
}

// Turns an exception into an ordinary failed result. One that left the worker's thread function
// would end the program through std::terminate().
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

// Held through a pointer, so its address stays fixed while the worker uses it by reference. The
// thread must be joined before this is destroyed.
struct GraphLoad::Work {
    // Guards fraction and stage only.
    std::mutex mutex;
    double fraction = 0;
    std::string stage = "reading";
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    // Written by the worker before done is set, and read by wait() only after the join.
    ImportResult result;
    // Called only from the timer in wait(), never by the worker.
    LoadProgress progress;
    QObject notifier;              // on the caller's thread: where the worker says it is done
    QEventLoop *waiting = nullptr; // the loop of wait(), while it runs
    std::thread worker;
};

// Leaves exactly one of three states: refused_ holds an error, file_ holds a path to read in
// wait(), or work_ holds a running import.
GraphLoad::GraphLoad(const QString &path, const LoadProgress &progress, unsigned network)
    : network_(network) {
    const std::string file = fileNameBytes(path).toStdString();
    if (const QString problem = precheck(path, file); !problem.isEmpty()) {
        refused_.error = problem;
        return;
    }
    if (!progress) {
        file_ = file;
        return;
    }
    work_ = std::make_unique<Work>();
    Work &w = *work_;
    w.progress = progress;
    ImportOptions options;
    options.network = network;
    // Handed to the import that runs on the worker, so it only leaves the numbers for the timer in
    // wait(). Returning false asks the import to stop.
    options.progress = [&w](double fraction, const std::string &stage) {
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            w.fraction = fraction;
            w.stage = stage;
        }
        return !w.cancel.load();
    };
    // file and options are copied, being locals of the constructor that the thread outlives; Work
    // is taken by reference because both wait() and the destructor join first.
    w.worker = std::thread([&w, file, options] {
        w.result = runImport(file, options);
        // Set after the result is complete and before the wake-up call, so whoever sees done knows
        // that the import is over.
        w.done = true;
        // At once, not at the next poll: whoever waits wants the graph.
        QMetaObject::invokeMethod(
            &w.notifier,
            [&w] {
                // Runs on the notifier's thread, as wait() does, so waiting needs no lock. It is
                // null outside wait()'s loop, and a call still queued is dropped when notifier is
                // destroyed.
                if (w.waiting)
                    w.waiting->quit();
            },
            Qt::QueuedConnection);
    });
}

// After wait() the thread is no longer joinable and nothing happens here. Otherwise this blocks
// until the import has noticed the cancel and returned.
GraphLoad::~GraphLoad() {
    if (work_ && work_->worker.joinable()) {
        work_->cancel = true;
        work_->worker.join();
    }
}

// Moves the result out and joins the thread, which is why it can run only once. Must be called on
// the thread that made the object, where notifier lives.
LoadedGraph GraphLoad::wait() {
    if (!refused_.error.isEmpty())
        return std::move(refused_);
    // Without progress there is no worker: the import runs right here and blocks the caller.
    if (!work_) {
        ImportOptions options;
        options.network = network_;
        return fromResult(runImport(file_, options));
    }
    Work &w = *work_;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        double fraction;
        std::string stage;
        {
            // The values are copied so that the lock is free again before progress runs; a slow
            // dialog then does not hold up the worker.
            std::lock_guard<std::mutex> lock(w.mutex);
            fraction = w.fraction;
            stage = w.stage;
        }
        // Once cancel is set progress is not asked again, but the loop goes on until the worker
        // has ended.
        if (!w.cancel && !w.progress(fraction, QString::fromStdString(stage)))
            w.cancel = true;
        if (w.done)
            loop.quit();
    });
    poll.start(33);
    // Set before the check: a worker done in between still finds the loop to end.
    w.waiting = &loop;
    // If the import has already ended, the loop is not entered and progress is never called.
    // Timers and user input are still served in the loop; socket activity is held back until
    // later.
    if (!w.done)
        loop.exec(QEventLoop::ExcludeSocketNotifiers);
    // loop is a local, so the pointer must be gone before the function returns; the worker's
    // queued call may still arrive after this.
    w.waiting = nullptr;
    w.worker.join();
    LoadedGraph out = fromResult(std::move(w.result));
    if (w.cancel) { // a cancel wins even when the import finished meanwhile
        out.graph.reset();
        out.cancelled = true;
        out.error = QStringLiteral("cancelled");
    }
    return out;
}

// The temporary lives to the end of the statement, so its destructor finds the worker already
// joined.
LoadedGraph loadGraph(const QString &path, const LoadProgress &progress, unsigned network) {
    return GraphLoad(path, progress, network).wait();
}

bool saveGraph(const Graph &g, const QString &path, QString *error) {
    try {
        // Written to memory first, so a failed export leaves the file at path untouched.
        std::ostringstream text;
        if (!exportGraphML(g, text)) {
            *error = QStringLiteral("the graph could not be written out");
            return false;
        }
        const std::string bytes = std::move(text).str();
        // The length is passed on as an int, which ends at 2147483647; a larger size would not
        // survive the cast below.
        if (bytes.size() > size_t(std::numeric_limits<int>::max())) {
            *error = QStringLiteral("the graph's GraphML would be larger than 2 GB");
            return false;
        }
        // fromRawData() does not copy, so bytes has to live until the write has returned.
        return writeOutputFile(path, QByteArray::fromRawData(bytes.data(), int(bytes.size())),
                               error);
    } catch (const std::bad_alloc &) {
        *error = QStringLiteral("not enough memory to write the graph");
        return false;
    }
}

LoadProgress stageLinesOnStderr(const QString &program) {
    // A stage longer than a second says so, then again every five seconds while it runs:
    // a long layout is seen to go on.
    constexpr qint64 firstMs = 1000, againMs = 5000;
    struct State {
        QString stage;
        QElapsedTimer timer;
        qint64 nextMs = firstMs;
    };
    // Shared, because a std::function may be copied and all copies must go by the same timer.
    auto state = std::make_shared<State>();
    const QByteArray name = program.toLocal8Bit();
    return [state, name](double fraction, const QString &stage) {
        // A change of stage restarts the clock, so a run of stages shorter than a second each
        // prints nothing.
        if (stage != state->stage) {
            state->stage = stage;
            state->timer.start();
            state->nextMs = firstMs;
        }
        if (const qint64 elapsed = state->timer.elapsed(); elapsed >= state->nextMs) {
            // Counted from the line just printed: one at 1.2 s puts the next at 6.2 s or later.
            // Lines appear only when the callback is called.
            state->nextMs = elapsed + againMs;
            std::fprintf(stderr, "%s: %s: %d %% after %.1f s\n", name.constData(),
                         stage.toLocal8Bit().constData(), int(fraction * 100),
                         double(elapsed) / 1000.0);
        }
        return true;
    };
}

} // namespace cvn::app
