// importGraph: checks the file, lets the chosen reader read it and builds the graph.

#include "FormatSniffing.h"
#include "GraphBuilding.h"
#include "IgraphSupport.h"
#include "ImportMessages.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvn {
namespace {

// Every message starts with the file it is about ("line N: " follows where the reader knows it).
void nameFile(const std::string &path, std::vector<std::string> &messages) {
    io::collapseMessages(messages);
    for (std::string &m : messages)
        if (m.rfind(path + ": ", 0) != 0)
            m = path + ": " + m;
}

std::string bytesText(std::uint64_t b) {
    char buf[32];
    if (b >= (1ull << 30))
        std::snprintf(buf, sizeof buf, "%.1f GB", double(b) / double(1ull << 30));
    else
        std::snprintf(buf, sizeof buf, "%.0f MB", std::ceil(double(b) / double(1ull << 20)));
    return buf;
}

bool anyFinite(const std::vector<float> &v) {
    return std::any_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
}

} // namespace

std::string openFileError(int code) {
    switch (code) {
    case ENOENT:
        return "cannot open the file: no such file";
    case ELOOP:
        return "cannot open the file: the path runs in a loop of symbolic links";
    case EACCES:
        return "cannot open the file: permission denied (for the file or a folder on its path)";
    case ENOTDIR:
        return "cannot open the file: a part of the path is not a folder";
    case ENAMETOOLONG:
        return "cannot open the file: the name is too long";
    default:
        return std::string("cannot open the file: ") + std::strerror(code);
    }
}

std::uint64_t defaultImportMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    std::uint64_t budget =
        pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) / 2 : 0;
    // Under an address-space limit (ulimit -v) the libraries, threads and the GL driver take
    // their share of it too.
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t half = std::uint64_t(limit.rlim_cur) / 2;
        budget = budget > 0 ? std::min(budget, half) : half;
    }
    return budget;
}

std::uint64_t importMemoryEstimate(std::uint64_t nodes, std::uint64_t edges, bool layout) {
    // Peak resident bytes measured with some headroom: ~100 a bare node with or without a
    // layout (the graph, its positions, the builder's and the spacing's arrays), ~30 an edge,
    // ~100 when laid out (igraph's copy of the graph).
    const std::uint64_t perNode = 128, perEdge = layout ? 128 : 48;
    // Then the graph is drawn. Measured on llvmpipe with corvena-render (peak resident memory
    // less the import's, 10^5 and 10^6 elements): the node-link view's vertex arrays took
    // ~130 bytes a node spread over the view and ~260 with every node at one point (4
    // vertices of 16 bytes, on the CPU and in the driver while sent, and the driver's work
    // on each visible primitive), ~210 an edge (6 vertices); the splat's edge and node
    // buffers take less (~100 an edge, ~120 a node) and are made instead of those in a
    // render. GlVertexArrayManager::memoryNeed counts the same before it fills.
    const std::uint64_t drawnNode = 256, drawnEdge = 224;
    return nodes * (perNode + drawnNode) + edges * (perEdge + drawnEdge);
}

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
        return fail(openFileError(errno));
    if (S_ISDIR(st.st_mode))
        return fail("is a directory, not a graph file");
    if (!S_ISREG(st.st_mode)) // a pipe or device could block or never end
        return fail("is not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(openFileError(errno));
    std::string head(4096, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    in.close();
    if (head.empty())
        return fail("the file is empty");
    // UTF-16 and UTF-32 hold NUL bytes: the check and the sniffing look at their UTF-8.
    const DetectedEncoding encoding = detectEncoding(head);
    std::string text, invalid;
    if (!headToUtf8(head, encoding, text, invalid))
        return fail(invalid);
    if (looksBinary(text))
        return fail("not a graph file (binary content)");

    const ReaderChoice choice = chooseReader(path, text);
    if (!choice.reader)
        return fail("unknown graph format (expected GraphML, GEXF, GML, Pajek, a CSV table or an "
                    "edge list)");
    if (encoding.encoding != TextEncoding::Utf8 && !choice.readsUtf16)
        return fail(std::string("the file is in ") + encodingName(encoding.encoding) + "; " +
                    choice.format + " files are read in UTF-8 only: save it as UTF-8");
    if (!choice.nameMismatch.empty())
        result.warnings.push_back(choice.nameMismatch);
    const Reader reader = choice.reader;

    const ig::Session session;
    Progress progress(options);
    if (!progress.report(0, "reading")) {
        result.cancelled = true;
        return result;
    }
    RawGraph raw;
    ReadError err;
    BuildStatus status = BuildStatus::Failed;
    std::string error;
    try {
        const bool ok = reader(path, raw, err, result.warnings, progress);
        if (progress.cancelled()) {
            result.cancelled = true;
            return result;
        }
        if (!ok)
            return fail(err.message.empty() ? "cannot read the graph" : err.message, err.line);
        if (raw.networks.size() > 1) {
            result.networks = std::move(raw.networks);
            result.network = std::max(1u, options.network);
        }
        if (!progress.report(1, "reading")) {
            result.cancelled = true;
            return result;
        }
        // Before anything is built: a few declared bytes can ask for millions of nodes.
        const bool layout = !(anyFinite(raw.x) && anyFinite(raw.y));
        const std::uint64_t need = importMemoryEstimate(raw.nodeCount, raw.edges.size(), layout);
        if (options.memoryBudget > 0 && need > options.memoryBudget)
            return fail("the graph (" + withThousands(raw.nodeCount) + " nodes, " +
                        withThousands(raw.edges.size()) + " edges) would need about " +
                        bytesText(need) + " of memory, more than the " +
                        bytesText(options.memoryBudget) + " allowed");
        status = buildGraph(raw, options, progress, result.graph, error, result.warnings);
    } catch (const std::bad_alloc &) {
        raw = RawGraph();
        return fail("not enough memory to read this graph");
    }
    switch (status) {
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
