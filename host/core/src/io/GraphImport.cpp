#include "ImportInternal.h"

#include <igraph.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace cvn {
namespace io {

std::optional<double> parseNumber(const char *begin, const char *end) {
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(begin, end, v);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves v untouched on overflow; keep the sign of the huge value.
        return (*begin == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    if (ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

std::optional<Color> parseHexColor(const std::string &in) {
    std::string s = in;
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start])))
        ++start;
    if (start < s.size() && s[start] == '#')
        ++start;
    s = s.substr(start);
    if (s.size() != 3 && s.size() != 6 && s.size() != 8)
        return std::nullopt;
    std::array<unsigned, 8> d{};
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
        if (c >= '0' && c <= '9')
            d[i] = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            d[i] = unsigned(c - 'a' + 10);
        else
            return std::nullopt;
    }
    auto byte = [&](size_t i) { return static_cast<std::uint8_t>(d[i] * 16 + d[i + 1]); };
    if (s.size() == 3)
        return Color(std::uint8_t(d[0] * 17), std::uint8_t(d[1] * 17), std::uint8_t(d[2] * 17));
    return Color(byte(0), byte(2), byte(4), s.size() == 8 ? byte(6) : 255);
}

namespace ig {
namespace {
std::string firstError;
std::vector<std::string> *warningOut = nullptr;

bool printable(const char *s) {
    for (; *s; ++s) {
        const auto c = static_cast<unsigned char>(*s);
        if (c < 0x20 && c != '\t')
            return false;
    }
    return true;
}

void onError(const char *reason, const char *, int, igraph_error_t code) {
    // Take the message before emptying igraph's cleanup stack: the GraphML reader's message
    // buffer is on that stack, and IGRAPH_FINALLY_FREE() frees it.
    if (firstError.empty()) {
        if (reason && *reason && printable(reason) && std::strlen(reason) < 500)
            firstError = reason;
        else if (code != IGRAPH_SUCCESS)
            firstError = igraph_strerror(code);
    }
    // igraph's own cleanup stack must be emptied by the handler when it does not abort.
    IGRAPH_FINALLY_FREE();
}

void onWarning(const char *reason, const char *, int) {
    if (warningOut && reason && printable(reason))
        warningOut->push_back(reason);
}
} // namespace

void ensureInitialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        igraph_set_error_handler(onError);
        igraph_set_warning_handler(onWarning);
        igraph_set_attribute_table(&igraph_cattribute_table);
    });
}

std::string takeError() {
    std::string e;
    e.swap(firstError);
    return e;
}

WarningSink::WarningSink(std::vector<std::string> &out) {
    warningOut = &out;
}
WarningSink::~WarningSink() {
    warningOut = nullptr;
}
} // namespace ig

namespace {

// igraph keeps its handlers and RNG in globals: one import or layout at a time.
std::recursive_mutex &igraphLock() {
    static std::recursive_mutex m;
    return m;
}

enum class LayoutStatus { Ok, Cancelled, Failed };

struct LayoutHook {
    Progress *progress = nullptr;
    double calls = 0;
    double expectedCalls = 0; // 0: the algorithm reports its own progress (DrL)
};
LayoutHook *activeHook = nullptr;

igraph_error_t onInterrupt(void *) {
    LayoutHook *h = activeHook;
    if (!h || !h->progress)
        return IGRAPH_SUCCESS;
    if (h->expectedCalls > 0) {
        h->calls += 1;
        if (!h->progress->report(std::min(1.0, h->calls / h->expectedCalls), "layout"))
            return IGRAPH_INTERRUPTED;
    }
    return h->progress->cancelled() ? IGRAPH_INTERRUPTED : IGRAPH_SUCCESS;
}

igraph_error_t onProgress(const char *, igraph_real_t percent, void *) {
    // Cancel only through the interruption handler: a progress handler's refusal makes
    // igraph free DrL's objects that DrL then frees again.
    if (LayoutHook *h = activeHook; h && h->progress)
        h->progress->report(std::clamp(percent / 100.0, 0.0, 1.0), "layout");
    return IGRAPH_SUCCESS;
}

class HookScope {
public:
    explicit HookScope(LayoutHook &h)
        : oldInterrupt_(igraph_set_interruption_handler(onInterrupt)),
          oldProgress_(igraph_set_progress_handler(onProgress)) {
        activeHook = &h;
    }
    ~HookScope() {
        activeHook = nullptr;
        igraph_set_interruption_handler(oldInterrupt_);
        igraph_set_progress_handler(oldProgress_);
    }
    HookScope(const HookScope &) = delete;
    HookScope &operator=(const HookScope &) = delete;

private:
    igraph_interruption_handler_t *oldInterrupt_;
    igraph_progress_handler_t *oldProgress_;
};

struct IgVectorInt {
    igraph_vector_int_t v;
    explicit IgVectorInt(igraph_integer_t n) { ok = igraph_vector_int_init(&v, n) == 0; }
    ~IgVectorInt() {
        if (ok)
            igraph_vector_int_destroy(&v);
    }
    IgVectorInt(const IgVectorInt &) = delete;
    IgVectorInt &operator=(const IgVectorInt &) = delete;
    bool ok;
};

struct IgMatrix {
    igraph_matrix_t m;
    IgMatrix() { ok = igraph_matrix_init(&m, 0, 0) == 0; }
    ~IgMatrix() {
        if (ok)
            igraph_matrix_destroy(&m);
    }
    IgMatrix(const IgMatrix &) = delete;
    IgMatrix &operator=(const IgMatrix &) = delete;
    bool ok;
};

struct IgGraph {
    igraph_t g;
    bool ok = false;
    IgGraph() = default;
    ~IgGraph() {
        if (ok)
            igraph_destroy(&g);
    }
    IgGraph(const IgGraph &) = delete;
    IgGraph &operator=(const IgGraph &) = delete;
};

LayoutStatus runLayout(unsigned n, const std::vector<std::pair<unsigned, unsigned>> &edges,
                       const ImportOptions &options, Progress &progress, std::vector<Coord> &out,
                       std::string &error) {
    std::lock_guard<std::recursive_mutex> lock(igraphLock());
    ig::ensureInitialised();
    ig::takeError();
    out.assign(n, Coord());
    if (n == 0)
        return LayoutStatus::Ok;
    if (n == 1)
        return progress.report(1, "layout") ? LayoutStatus::Ok : LayoutStatus::Cancelled;

    IgVectorInt ev(static_cast<igraph_integer_t>(2 * edges.size()));
    if (!ev.ok) {
        error = "out of memory for the layout";
        return LayoutStatus::Failed;
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        VECTOR(ev.v)[2 * i] = edges[i].first;
        VECTOR(ev.v)[2 * i + 1] = edges[i].second;
    }
    IgGraph graph;
    if (igraph_create(&graph.g, &ev.v, n, IGRAPH_UNDIRECTED) != IGRAPH_SUCCESS) {
        error = "layout: " + ig::takeError();
        return LayoutStatus::Failed;
    }
    graph.ok = true;
    IgMatrix res;
    if (!res.ok) {
        error = "out of memory for the layout";
        return LayoutStatus::Failed;
    }
    igraph_rng_seed(igraph_rng_default(), options.layoutSeed);

    LayoutHook hook;
    hook.progress = &progress;
    igraph_error_t rc = IGRAPH_SUCCESS;
    {
        HookScope scope(hook);
        if (options.layout == ImportOptions::Layout::DrL) {
            igraph_layout_drl_options_t drl;
            igraph_layout_drl_options_init(&drl, IGRAPH_LAYOUT_DRL_DEFAULT);
            rc = igraph_layout_drl(&graph.g, &res.m, false, &drl, nullptr);
        } else {
            // FR checks for interruption once per iteration: the count is its progress.
            // (igraph 0.10.2 leaks two small vectors when FR is interrupted.)
            const igraph_integer_t iterations = 500;
            hook.expectedCalls = double(iterations);
            const igraph_layout_grid_t grid = options.layout == ImportOptions::Layout::Auto
                                                  ? IGRAPH_LAYOUT_AUTOGRID
                                                  : IGRAPH_LAYOUT_GRID;
            rc = igraph_layout_fruchterman_reingold(&graph.g, &res.m, false, iterations,
                                                    std::sqrt(double(n)) / 10.0, grid, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
        }
    }
    // An interrupted FR returns with its two vectors still on igraph's cleanup stack; they
    // lived in its finished frame, so drop the entries unfreed (the next error would free
    // them) and accept the small leak.
    if (const int stale = IGRAPH_FINALLY_STACK_SIZE(); stale > 0)
        IGRAPH_FINALLY_CLEAN(stale);
    if (progress.cancelled() || rc == IGRAPH_INTERRUPTED) {
        ig::takeError();
        return LayoutStatus::Cancelled;
    }
    // An interrupted DrL reports success with an empty result.
    if (rc != IGRAPH_SUCCESS || igraph_matrix_nrow(&res.m) != igraph_integer_t(n) ||
        igraph_matrix_ncol(&res.m) < 2) {
        std::string e = ig::takeError();
        error = "layout failed" + (e.empty() ? std::string() : ": " + e);
        return LayoutStatus::Failed;
    }
    for (unsigned i = 0; i < n; ++i)
        out[i] = Coord(float(MATRIX(res.m, i, 0)), float(MATRIX(res.m, i, 1)), 0.f);
    return LayoutStatus::Ok;
}

// ---- building the Graph ----

bool anyFinite(const std::vector<float> &v) {
    return std::any_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
}

float median(std::vector<float> v) {
    if (v.empty())
        return 0.f;
    auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

bool isViewName(const std::string &n) {
    return n == viewprop::Layout || n == viewprop::Color || n == viewprop::Size ||
           n == viewprop::BorderColor || n == viewprop::BorderWidth || n == viewprop::Label;
}

template <class P>
P *attributeProperty(Graph &g, const std::string &name, std::vector<std::string> &warnings) {
    if (!isViewName(name)) {
        if (!g.existProperty(name))
            return g.getProperty<P>(name);
        if (P *p = g.findProperty<P>(name))
            return p;
    }
    const std::string alt = "file_" + name;
    warnings.push_back("attribute '" + name + "' is stored as '" + alt + "'");
    return g.getProperty<P>(alt);
}

void storeAttributes(Graph &g, RawGraph &raw, std::vector<std::string> &warnings) {
    const auto &nodes = g.nodes();
    const auto &edges = g.edges();
    for (RawAttribute &a : raw.attributes) {
        const size_t count = a.onNodes ? nodes.size() : edges.size();
        if (a.numeric) {
            auto *p = attributeProperty<DoubleProperty>(g, a.name, warnings);
            if (!p)
                continue;
            for (size_t i = 0; i < count && i < a.numbers.size(); ++i) {
                const double v = a.numbers[i];
                if (std::isnan(v))
                    continue; // missing: keeps the default 0
                if (a.onNodes)
                    p->setNodeValue(nodes[i], v);
                else
                    p->setEdgeValue(edges[i], v);
            }
        } else {
            auto *p = attributeProperty<StringProperty>(g, a.name, warnings);
            if (!p)
                continue;
            for (size_t i = 0; i < count && i < a.texts.size(); ++i) {
                if (a.texts[i].empty())
                    continue;
                if (a.onNodes)
                    p->setNodeValue(nodes[i], a.texts[i]);
                else
                    p->setEdgeValue(edges[i], a.texts[i]);
            }
        }
    }
}

enum class BuildStatus { Ok, Cancelled, Failed };

BuildStatus buildGraph(RawGraph &raw, const ImportOptions &options, Progress &progress,
                       std::unique_ptr<Graph> &out, std::string &error,
                       std::vector<std::string> &warnings) {
    const unsigned n = raw.nodeCount;
    if (n == 0) {
        error = "the graph has no nodes";
        return BuildStatus::Failed;
    }
    auto g = std::make_unique<Graph>();
    g->reserveNodes(n);
    g->reserveEdges(unsigned(raw.edges.size()));
    const node first = g->addNodes(n);
    for (auto [s, t] : raw.edges) {
        if (s >= n || t >= n) {
            error = "an edge names a node that does not exist";
            return BuildStatus::Failed;
        }
        g->addEdge(node(first.id + s), node(first.id + t));
    }
    const auto &nodes = g->nodes();
    const auto &edges = g->edges();
    auto *layout = g->getProperty<LayoutProperty>(viewprop::Layout);

    raw.x.resize(n, kMissing);
    raw.y.resize(n, kMissing);
    std::vector<char> placed(n, 0);
    unsigned missing = 0;
    if (anyFinite(raw.x) && anyFinite(raw.y)) {
        for (unsigned i = 0; i < n; ++i) {
            const float z = i < raw.z.size() && std::isfinite(raw.z[i]) ? raw.z[i] : 0.f;
            if (std::isfinite(raw.x[i]) && std::isfinite(raw.y[i])) {
                layout->setNodeValue(nodes[i], Coord(raw.x[i], raw.y[i], z));
                placed[i] = 1;
            } else {
                ++missing;
            }
        }
    } else {
        std::vector<Coord> pos;
        switch (runLayout(n, raw.edges, options, progress, pos, error)) {
        case LayoutStatus::Cancelled:
            return BuildStatus::Cancelled;
        case LayoutStatus::Failed:
            return BuildStatus::Failed;
        case LayoutStatus::Ok:
            break;
        }
        for (unsigned i = 0; i < n; ++i)
            layout->setNodeValue(nodes[i], pos[i]);
        std::fill(placed.begin(), placed.end(), 1);
    }
    if (!progress.report(0, "building"))
        return BuildStatus::Cancelled;
    if (missing > 0) {
        const Bounds b = robustBounds(*g, *layout);
        const Coord c = b.valid ? b.center() : Coord();
        for (unsigned i = 0; i < n; ++i)
            if (!placed[i])
                layout->setNodeValue(nodes[i], c);
        warnings.push_back(std::to_string(missing) +
                           " node(s) without finite coordinates placed at the centre");
    }
    for (size_t i = 0; i < raw.bends.size() && i < edges.size(); ++i) {
        std::vector<Coord> &pts = raw.bends[i];
        pts.erase(
            std::remove_if(pts.begin(), pts.end(), [](const Coord &c) { return !c.isFinite(); }),
            pts.end());
        if (!pts.empty())
            layout->setEdgeValue(edges[i], pts);
    }

    // Sizes: given ones as they are, missing ones the median of the given ones.
    const bool haveNodeSize = anyFinite(raw.width);
    const bool haveEdgeSize = anyFinite(raw.edgeWidth);
    auto *size = g->getProperty<SizeProperty>(viewprop::Size);
    if (haveNodeSize) {
        raw.width.resize(n, kMissing);
        raw.height.resize(n, kMissing);
        std::vector<float> given;
        for (float w : raw.width)
            if (std::isfinite(w) && w > 0)
                given.push_back(w);
        const float fallback = given.empty() ? 1.f : median(given);
        size->setAllNodeValue(Size(fallback, fallback, fallback));
        for (unsigned i = 0; i < n; ++i) {
            float w = raw.width[i];
            if (!(std::isfinite(w) && w > 0))
                continue;
            float h = raw.height[i];
            if (!(std::isfinite(h) && h > 0))
                h = w;
            size->setNodeValue(nodes[i], Size(w, h, std::min(w, h)));
        }
    }
    auto *color = g->getProperty<ColorProperty>(viewprop::Color);
    auto *border = g->getProperty<ColorProperty>(viewprop::BorderColor);
    // Defaults first: setting them clears the per-element values written below.
    applyViewDefaults(*g, false, haveNodeSize, false, false, false);
    if (haveEdgeSize) {
        raw.edgeWidth.resize(edges.size(), kMissing);
        for (size_t i = 0; i < edges.size(); ++i) {
            const float w = raw.edgeWidth[i];
            if (std::isfinite(w) && w >= 0)
                size->setEdgeValue(edges[i], Size(w, w, 0.f));
        }
    }
    for (size_t i = 0; i < raw.nodeColor.size() && i < n; ++i)
        if (raw.nodeColor[i])
            color->setNodeValue(nodes[i], *raw.nodeColor[i]);
    for (size_t i = 0; i < raw.borderColor.size() && i < n; ++i)
        if (raw.borderColor[i])
            border->setNodeValue(nodes[i], *raw.borderColor[i]);
    for (size_t i = 0; i < raw.edgeColor.size() && i < edges.size(); ++i)
        if (raw.edgeColor[i])
            color->setEdgeValue(edges[i], *raw.edgeColor[i]);

    auto *label = g->getProperty<StringProperty>(viewprop::Label);
    for (size_t i = 0; i < raw.labels.size() && i < n; ++i)
        if (!raw.labels[i].empty())
            label->setNodeValue(nodes[i], raw.labels[i]);
    for (size_t i = 0; i < raw.edgeLabels.size() && i < edges.size(); ++i)
        if (!raw.edgeLabels[i].empty())
            label->setEdgeValue(edges[i], raw.edgeLabels[i]);

    storeAttributes(*g, raw, warnings);
    if (!progress.report(1, "building"))
        return BuildStatus::Cancelled;
    out = std::move(g);
    return BuildStatus::Ok;
}

// ---- format choice ----

enum class Format { Unknown, GraphML, Gexf, Gml, Pajek, EdgeList };

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Format byExtension(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Format::Unknown;
    const std::string ext = lower(path.substr(dot + 1));
    if (ext == "graphml" || ext == "xml")
        return ext == "graphml" ? Format::GraphML : Format::Unknown;
    if (ext == "gexf")
        return Format::Gexf;
    if (ext == "gml")
        return Format::Gml;
    if (ext == "net" || ext == "pajek" || ext == "paj")
        return Format::Pajek;
    if (ext == "edges" || ext == "edgelist" || ext == "el" || ext == "csv" || ext == "tsv" ||
        ext == "txt" || ext == "dat")
        return Format::EdgeList;
    return Format::Unknown;
}

Format byContent(const std::string &head) {
    const std::string h = lower(head);
    size_t i = 0;
    if (h.compare(0, 3, "\xef\xbb\xbf") == 0)
        i = 3;
    while (i < h.size() && std::isspace(static_cast<unsigned char>(h[i])))
        ++i;
    if (i < h.size() && h[i] == '<') {
        if (h.find("<gexf", i) != std::string::npos)
            return Format::Gexf;
        if (h.find("<graphml", i) != std::string::npos)
            return Format::GraphML;
        return Format::Unknown;
    }
    if (h.find("*vertices") != std::string::npos || h.find("*network") != std::string::npos)
        return Format::Pajek;
    for (size_t p = h.find("graph"); p != std::string::npos; p = h.find("graph", p + 1)) {
        size_t q = p + 5;
        while (q < h.size() && std::isspace(static_cast<unsigned char>(h[q])))
            ++q;
        if (q < h.size() && h[q] == '[')
            return Format::Gml;
    }
    return Format::EdgeList;
}

bool looksBinary(const std::string &head) {
    size_t odd = 0;
    for (unsigned char c : head) {
        if (c == 0)
            return true;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f')
            ++odd;
    }
    return odd * 20 > head.size();
}

} // namespace
} // namespace io

ImportResult importGraph(const std::string &path, const ImportOptions &options) {
    using namespace io;
    ImportResult result;
    auto fail = [&](const std::string &msg, long line = 0) {
        result.graph.reset();
        result.error =
            path + (line > 0 ? ": line " + std::to_string(line) : std::string()) + ": " + msg;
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

    Format format = byExtension(path);
    if (format == Format::Unknown)
        format = byContent(head);
    if (format == Format::Unknown)
        return fail("unknown graph format (expected GraphML, GEXF, GML, Pajek or an edge list)");

    std::lock_guard<std::recursive_mutex> lock(igraphLock());
    ig::ensureInitialised();
    ig::takeError();
    Progress progress(options);
    if (!progress.report(0, "reading")) {
        result.cancelled = true;
        return result;
    }
    RawGraph raw;
    ReadError err;
    bool ok = false;
    switch (format) {
    case Format::GraphML:
        ok = readGraphML(path, raw, err, result.warnings, progress);
        break;
    case Format::Gexf:
        ok = readGexf(path, raw, err, result.warnings, progress);
        break;
    case Format::Gml:
        ok = readGml(path, raw, err, result.warnings, progress);
        break;
    case Format::Pajek:
        ok = readPajek(path, raw, err, result.warnings, progress);
        break;
    case Format::EdgeList:
        ok = readEdgeList(path, raw, err, result.warnings, progress);
        break;
    case Format::Unknown:
        break;
    }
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
    return result;
}

bool layoutGraph(Graph &g, const ImportOptions &options, std::string *error) {
    using namespace io;
    const auto &nodes = g.nodes();
    std::vector<unsigned> index(g.nodeIdBound(), 0);
    for (unsigned i = 0; i < nodes.size(); ++i)
        index[nodes[i].id] = i;
    std::vector<std::pair<unsigned, unsigned>> edges;
    edges.reserve(g.numberOfEdges());
    for (edge e : g.edges()) {
        auto [s, t] = g.ends(e);
        edges.emplace_back(index[s.id], index[t.id]);
    }
    Progress progress(options);
    std::vector<Coord> pos;
    std::string err;
    const auto status = runLayout(unsigned(nodes.size()), edges, options, progress, pos, err);
    if (status != LayoutStatus::Ok) {
        if (error)
            *error = status == LayoutStatus::Cancelled ? "cancelled" : err;
        return false;
    }
    auto *layout = g.getProperty<LayoutProperty>(viewprop::Layout);
    if (!layout) {
        if (error)
            *error = "the graph's \"layout\" property has another type";
        return false;
    }
    for (unsigned i = 0; i < nodes.size(); ++i)
        layout->setNodeValue(nodes[i], pos[i]);
    return true;
}

Bounds robustBounds(const Graph &g, const LayoutProperty &layout) {
    Bounds b;
    std::array<std::vector<float>, 3> axes;
    for (auto &a : axes)
        a.reserve(g.numberOfNodes());
    for (node n : g.nodes()) {
        const Coord &c = layout.getNodeValue(n);
        if (!c.isFinite())
            continue;
        for (unsigned k = 0; k < 3; ++k)
            axes[k].push_back(c[k]);
    }
    const size_t count = axes[0].size();
    if (count == 0)
        return b;
    for (unsigned k = 0; k < 3; ++k) {
        auto &a = axes[k];
        float lo, hi;
        if (count < 100) {
            auto [mn, mx] = std::minmax_element(a.begin(), a.end());
            lo = *mn;
            hi = *mx;
        } else {
            const size_t i1 = count / 100, i99 = count - 1 - count / 100;
            std::nth_element(a.begin(), a.begin() + std::ptrdiff_t(i1), a.end());
            lo = a[i1];
            std::nth_element(a.begin(), a.begin() + std::ptrdiff_t(i99), a.end());
            hi = a[i99];
            const float pad = 0.05f * (hi - lo);
            lo -= pad;
            hi += pad;
        }
        b.min[k] = lo;
        b.max[k] = hi;
    }
    b.valid = true;
    return b;
}

float defaultNodeSize(const Graph &g, const LayoutProperty &layout) {
    std::vector<float> lengths;
    const auto &edges = g.edges();
    const size_t step = std::max<size_t>(1, edges.size() / 65536);
    for (size_t i = 0; i < edges.size(); i += step) {
        auto [s, t] = g.ends(edges[i]);
        const float d = (layout.getNodeValue(s) - layout.getNodeValue(t)).norm();
        if (std::isfinite(d) && d > 0)
            lengths.push_back(d);
    }
    if (!lengths.empty())
        return 0.35f * io::median(std::move(lengths));
    const Bounds b = robustBounds(g, layout);
    if (b.valid && g.numberOfNodes() > 0) {
        const float w = b.max.getX() - b.min.getX(), h = b.max.getY() - b.min.getY();
        const float area = std::max(w, 0.f) * std::max(h, 0.f);
        const float side = area > 0 ? std::sqrt(area / float(g.numberOfNodes())) : std::max(w, h);
        if (std::isfinite(side) && side > 0)
            return 0.35f * side;
    }
    return 1.f;
}

void applyViewDefaults(Graph &g, bool haveNodeColor, bool haveNodeSize, bool haveEdgeColor,
                       bool haveEdgeSize, bool haveBorderColor) {
    auto *layout = g.getProperty<LayoutProperty>(viewprop::Layout);
    auto *color = g.getProperty<ColorProperty>(viewprop::Color);
    auto *border = g.getProperty<ColorProperty>(viewprop::BorderColor);
    auto *size = g.getProperty<SizeProperty>(viewprop::Size);
    g.getProperty<StringProperty>(viewprop::Label);
    if (color && !haveNodeColor)
        color->setAllNodeValue(defaultNodeColor);
    if (color && !haveEdgeColor)
        color->setAllEdgeValue(defaultEdgeColor);
    if (border && !haveBorderColor)
        border->setAllNodeValue(defaultBorderColor);
    if (!size)
        return;
    float nodeSize = 1.f;
    if (!haveNodeSize && layout) {
        nodeSize = defaultNodeSize(g, *layout);
        size->setAllNodeValue(Size(nodeSize, nodeSize, nodeSize));
    } else {
        std::vector<float> w;
        const auto &nodes = g.nodes();
        const size_t step = std::max<size_t>(1, nodes.size() / 65536);
        for (size_t i = 0; i < nodes.size(); i += step)
            w.push_back(size->getNodeValue(nodes[i]).getW());
        nodeSize = io::median(std::move(w));
        if (!(std::isfinite(nodeSize) && nodeSize > 0))
            nodeSize = 1.f;
    }
    if (!haveEdgeSize) {
        const float w = 0.1f * nodeSize;
        size->setAllEdgeValue(Size(w, w, 0.f));
    }
}

} // namespace cvn
