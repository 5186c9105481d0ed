#ifndef CORVENA_APPS_GRAPHLOADING_H
#define CORVENA_APPS_GRAPHLOADING_H

#include <corvena/Graph.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace cvn::app {

struct LoadedGraph {
    std::unique_ptr<Graph> graph; ///< null unless the file was read
    QString error;                ///< names the file and the reason
    QStringList warnings;
    bool cancelled = false;
    /// A file of several networks (a Pajek project): their names and the number of the one
    /// read, from 1; empty and 0 for other files.
    QStringList networks;
    int network = 0;
    bool ok() const { return graph != nullptr; }
};

/// Called on the caller's thread with the done fraction of the current stage and its name
/// ("reading", "layout", "building"); false asks to cancel.
using LoadProgress = std::function<bool(double fraction, const QString &stage)>;

/// Reads a graph file (the format by extension or content; a layout when it has no
/// coordinates). A path that is not a regular file is refused before anything is read. The
/// path is opened by fileNameBytes(path), so an argument's bytes reach the file.
/// With progress the import runs on a worker thread while this thread's event loop keeps
/// turning (so a progress dialog stays live), and progress is polled about 30 times a second.
/// network: in a file of several networks, the one to read, from 1 (0: the first).
LoadedGraph loadGraph(const QString &path, const LoadProgress &progress = {}, unsigned network = 0);

/// loadGraph in two steps: the import starts at construction (on a worker thread when
/// there is progress to report) and wait() turns the event loop until it ends, so that the
/// caller can do other work meanwhile. Destroyed without wait(), it cancels and joins.
class GraphLoad {
public:
    GraphLoad(const QString &path, const LoadProgress &progress, unsigned network = 0);
    ~GraphLoad();
    GraphLoad(const GraphLoad &) = delete;
    GraphLoad &operator=(const GraphLoad &) = delete;
    /// Once only.
    LoadedGraph wait();

private:
    struct Work;
    std::unique_ptr<Work> work_;
    LoadedGraph refused_; // the precheck's error
    std::string file_;    // read in wait() when there is no progress to report
    unsigned network_ = 0;
};

/// Writes g as GraphML at path (positions, sizes, colours, labels and the graph's other
/// properties: see exportGraphML), replacing a file there only once complete (see
/// writeOutputFile). False, with error set to the reason, when it cannot be written.
bool saveGraph(const Graph &g, const QString &path, QString *error);

/// Progress for command-line programs: one line on stderr for each stage that has run longer
/// than a second ("PROGRAM: layout: 40 % after 1.0 s"), so that a long import is not silent.
/// Never cancels.
LoadProgress stageLinesOnStderr(const QString &program);

} // namespace cvn::app

#endif
