// importGraph: checks the file, lets the chosen reader read it and builds the graph.

#include "FormatSniffing.h"
#include "GraphBuilding.h"
#include "IgraphSupport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace cvn {
namespace {

// Every message starts with the file it is about ("line N: " follows where the reader knows it).
void nameFile(const std::string &path, std::vector<std::string> &messages) {
    for (std::string &m : messages)
        if (m.rfind(path + ": ", 0) != 0)
            m = path + ": " + m;
}

} // namespace

ImportResult importGraph(const std::string &path, const ImportOptions &options) {
    using namespace io;
    ImportResult result;
    auto fail = [&](const std::string &msg, long line = 0) {
        result.graph.reset();
        result.error =
            path + (line > 0 ? ": line " + std::to_string(line) : std::string()) + ": " + msg;
        nameFile(path, result.warnings);
        return std::move(result);
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(std::string("cannot open the file: ") + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return fail("is a directory, not a graph file");
    if (!S_ISREG(st.st_mode)) // a pipe or device could block or never end
        return fail("is not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(std::string("cannot open the file: ") + std::strerror(errno));
    std::string head(4096, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    in.close();
    if (head.empty())
        return fail("the file is empty");
    if (looksBinary(head))
        return fail("not a graph file (binary content)");

    const Reader reader = chooseReader(path, head);
    if (!reader)
        return fail("unknown graph format (expected GraphML, GEXF, GML, Pajek or an edge list)");

    const ig::Session session;
    Progress progress(options);
    if (!progress.report(0, "reading")) {
        result.cancelled = true;
        return result;
    }
    RawGraph raw;
    ReadError err;
    const bool ok = reader(path, raw, err, result.warnings, progress);
    if (progress.cancelled()) {
        result.cancelled = true;
        return result;
    }
    if (!ok)
        return fail(err.message.empty() ? "cannot read the graph" : err.message, err.line);
    if (!progress.report(1, "reading")) {
        result.cancelled = true;
        return result;
    }
    std::string error;
    switch (buildGraph(raw, options, progress, result.graph, error, result.warnings)) {
    case BuildStatus::Cancelled:
        result.graph.reset();
        result.cancelled = true;
        return result;
    case BuildStatus::Failed:
        return fail(error);
    case BuildStatus::Ok:
        break;
    }
    nameFile(path, result.warnings);
    return result;
}

} // namespace cvn
