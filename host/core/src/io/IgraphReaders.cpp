// GraphML, GML and Pajek: igraph reads structure and flat attributes; what it drops
// (yEd graphics, GML graphics lists) is read by the overlays in this folder.

#include "IgraphReaders.h"
#include "ImportInternal.h"

#include <igraph.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <tuple>
#include <utility>

namespace cvn::io {
namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

class SafeLocale {
public:
    SafeLocale() { ok_ = igraph_enter_safelocale(&loc_) == IGRAPH_SUCCESS; }
    ~SafeLocale() {
        if (ok_)
            igraph_exit_safelocale(&loc_);
    }
    SafeLocale(const SafeLocale &) = delete;
    SafeLocale &operator=(const SafeLocale &) = delete;

private:
    igraph_safelocale_t loc_{};
    bool ok_;
};

struct StrVec {
    igraph_strvector_t v;
    StrVec() { igraph_strvector_init(&v, 0); }
    ~StrVec() { igraph_strvector_destroy(&v); }
    StrVec(const StrVec &) = delete;
    StrVec &operator=(const StrVec &) = delete;
};
struct IntVec {
    igraph_vector_int_t v;
    IntVec() { igraph_vector_int_init(&v, 0); }
    ~IntVec() { igraph_vector_int_destroy(&v); }
    IntVec(const IntVec &) = delete;
    IntVec &operator=(const IntVec &) = delete;
};
struct RealVec {
    igraph_vector_t v;
    RealVec() { igraph_vector_init(&v, 0); }
    ~RealVec() { igraph_vector_destroy(&v); }
    RealVec(const RealVec &) = delete;
    RealVec &operator=(const RealVec &) = delete;
};
struct BoolVec {
    igraph_vector_bool_t v;
    BoolVec() { igraph_vector_bool_init(&v, 0); }
    ~BoolVec() { igraph_vector_bool_destroy(&v); }
    BoolVec(const BoolVec &) = delete;
    BoolVec &operator=(const BoolVec &) = delete;
};

std::vector<double> numbers(const igraph_t &g, const char *name, bool vertex) {
    RealVec v;
    if (vertex)
        igraph_cattribute_VANV(&g, name, igraph_vss_all(), &v.v);
    else
        igraph_cattribute_EANV(&g, name, igraph_ess_all(IGRAPH_EDGEORDER_ID), &v.v);
    return std::vector<double>(VECTOR(v.v), VECTOR(v.v) + igraph_vector_size(&v.v));
}

std::vector<double> booleans(const igraph_t &g, const char *name, bool vertex) {
    BoolVec v;
    if (vertex)
        igraph_cattribute_VABV(&g, name, igraph_vss_all(), &v.v);
    else
        igraph_cattribute_EABV(&g, name, igraph_ess_all(IGRAPH_EDGEORDER_ID), &v.v);
    std::vector<double> out(size_t(igraph_vector_bool_size(&v.v)));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = VECTOR(v.v)[i] ? 1.0 : 0.0;
    return out;
}

std::vector<std::string> texts(const igraph_t &g, const char *name, bool vertex) {
    StrVec v;
    if (vertex)
        igraph_cattribute_VASV(&g, name, igraph_vss_all(), &v.v);
    else
        igraph_cattribute_EASV(&g, name, igraph_ess_all(IGRAPH_EDGEORDER_ID), &v.v);
    std::vector<std::string> out(size_t(igraph_strvector_size(&v.v)));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = igraph_strvector_get(&v.v, igraph_integer_t(i));
    return out;
}

std::vector<float> toFloats(const std::vector<double> &v) {
    return std::vector<float>(v.begin(), v.end());
}

// Colours from separate r, g, b channels (Gephi's GraphML keys).
void channelsToColors(const std::vector<double> *r, const std::vector<double> *g,
                      const std::vector<double> *b, size_t count,
                      std::vector<std::optional<Color>> &out) {
    if (!r || !g || !b)
        return;
    out.resize(count);
    for (size_t i = 0; i < count && i < r->size() && i < g->size() && i < b->size(); ++i)
        if (std::isfinite((*r)[i]) && std::isfinite((*g)[i]) && std::isfinite((*b)[i]))
            out[i] = Color(clampChannel((*r)[i]), clampChannel((*g)[i]), clampChannel((*b)[i]));
}

bool hexColors(const std::vector<std::string> &in, std::vector<std::optional<Color>> &out) {
    std::vector<std::optional<Color>> c(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].empty())
            continue;
        c[i] = parseHexColor(in[i]);
        if (!c[i])
            return false;
    }
    out = std::move(c);
    return true;
}

void extractElements(const igraph_t &ig, bool vertex, const StrVec &names, const IntVec &types,
                     RawGraph &raw, std::vector<std::string> *ids) {
    const size_t count = size_t(vertex ? igraph_vcount(&ig) : igraph_ecount(&ig));
    std::vector<double> r, g, b;
    bool haveR = false, haveG = false, haveB = false;
    bool haveLabel = false;
    std::vector<std::string> name, id;
    for (igraph_integer_t i = 0; i < igraph_strvector_size(&names.v); ++i) {
        const std::string n = igraph_strvector_get(&names.v, i);
        if (n == "label" && VECTOR(types.v)[i] == IGRAPH_ATTRIBUTE_STRING)
            haveLabel = true;
    }
    for (igraph_integer_t i = 0; i < igraph_strvector_size(&names.v); ++i) {
        const char *cname = igraph_strvector_get(&names.v, i);
        const std::string n = cname;
        const auto type = VECTOR(types.v)[i];
        if (type == IGRAPH_ATTRIBUTE_NUMERIC || type == IGRAPH_ATTRIBUTE_BOOLEAN) {
            std::vector<double> v = type == IGRAPH_ATTRIBUTE_NUMERIC ? numbers(ig, cname, vertex)
                                                                     : booleans(ig, cname, vertex);
            if (vertex && n == "x")
                raw.x = toFloats(v);
            else if (vertex && n == "y")
                raw.y = toFloats(v);
            else if (vertex && n == "z")
                raw.z = toFloats(v);
            else if (vertex && n == "size")
                raw.width = toFloats(v);
            else if (!vertex && n == "width")
                raw.edgeWidth = toFloats(v);
            else if (n == "r") {
                r = std::move(v);
                haveR = true;
            } else if (n == "g") {
                g = std::move(v);
                haveG = true;
            } else if (n == "b") {
                b = std::move(v);
                haveB = true;
            } else if (n == "id")
                continue; // GML's node numbers: structure, not data
            else
                raw.attributes.push_back({n, vertex, true, std::move(v), {}});
        } else if (type == IGRAPH_ATTRIBUTE_STRING) {
            std::vector<std::string> v = texts(ig, cname, vertex);
            if (n == "label")
                (vertex ? raw.labels : raw.edgeLabels) = std::move(v);
            else if (n == "name" && !haveLabel && vertex)
                name = std::move(v);
            else if (n == "id") {
                id = std::move(v);
            } else if (n == "color" && hexColors(v, vertex ? raw.nodeColor : raw.edgeColor)) {
                continue;
            } else {
                raw.attributes.push_back({n, vertex, false, {}, std::move(v)});
            }
        }
    }
    auto &colors = vertex ? raw.nodeColor : raw.edgeColor;
    if (haveR && haveG && haveB)
        channelsToColors(&r, &g, &b, count, colors);
    else
        for (auto [have, vals, n] :
             {std::make_tuple(haveR, &r, "r"), std::make_tuple(haveG, &g, "g"),
              std::make_tuple(haveB, &b, "b")})
            if (have)
                raw.attributes.push_back({n, vertex, true, std::move(*vals), {}});
    if (vertex) {
        if (raw.labels.empty())
            raw.labels = !name.empty() ? std::move(name) : id;
        if (ids)
            *ids = std::move(id);
    }
}

} // namespace

bool IgraphGraph::read(const std::string &path, Kind kind, ReadError &err,
                       std::vector<std::string> &warnings) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        err.message = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    ig::ensureInitialised();
    ig::takeError();
    igraph_error_t rc;
    {
        ig::WarningSink sink(warnings);
        SafeLocale locale; // so that a decimal-comma locale reads "1.5" as 1.5
        switch (kind) {
        case Kind::GraphML:
            rc = igraph_read_graph_graphml(&g_, f.get(), 0);
            break;
        case Kind::Gml:
            rc = igraph_read_graph_gml(&g_, f.get());
            break;
        case Kind::Pajek:
        default:
            rc = igraph_read_graph_pajek(&g_, f.get());
            break;
        }
    }
    if (rc != IGRAPH_SUCCESS) {
        std::string m = ig::takeError();
        if (m.empty())
            m = igraph_strerror(rc);
        // igraph puts the line into its message ("... file, line 5 (...)"); lift it out.
        const auto at = m.find(", line ");
        if (at != std::string::npos) {
            const long line = std::strtol(m.c_str() + at + 7, nullptr, 10);
            if (line > 0) {
                err.line = line;
                const auto paren = m.find(" (", at);
                const std::string detail =
                    paren == std::string::npos ? std::string() : m.substr(paren + 2);
                m = m.substr(0, at) +
                    (detail.empty() ? std::string() : ": " + detail.substr(0, detail.size() - 1));
            }
        }
        err.message = m;
        return false;
    }
    ok_ = true;
    return true;
}

IgraphGraph::~IgraphGraph() {
    if (ok_)
        igraph_destroy(&g_);
}

void IgraphGraph::extract(RawGraph &raw, std::vector<std::string> &warnings,
                          std::vector<std::string> *ids) const {
    raw.nodeCount = unsigned(igraph_vcount(&g_));
    const igraph_integer_t m = igraph_ecount(&g_);
    raw.edges.resize(size_t(m));
    // igraph keeps an undirected edge as (larger, smaller); files mostly list the smaller
    // end first, and the GraphML and GML readers restore the file's order exactly.
    const bool directed = igraph_is_directed(&g_);
    for (igraph_integer_t e = 0; e < m; ++e) {
        unsigned s = unsigned(IGRAPH_FROM(&g_, e)), t = unsigned(IGRAPH_TO(&g_, e));
        if (!directed && s > t)
            std::swap(s, t);
        raw.edges[size_t(e)] = {s, t};
    }
    StrVec gn, vn, en;
    IntVec gt, vt, et;
    igraph_cattribute_list(&g_, &gn.v, &gt.v, &vn.v, &vt.v, &en.v, &et.v);
    for (igraph_integer_t i = 0; i < igraph_strvector_size(&gn.v); ++i)
        warnings.push_back(std::string("graph attribute '") + igraph_strvector_get(&gn.v, i) +
                           "' ignored");
    extractElements(g_, true, vn, vt, raw, ids);
    extractElements(g_, false, en, et, raw, nullptr);
}

namespace {
// igraph allocates every vertex a "*Vertices N" line announces before reading further, so a
// few bytes can ask for gigabytes: larger counts are refused.
constexpr unsigned long long kMaxPajekVertices = 1ull << 24;

bool vertexCountAllowed(const std::string &path, ReadError &err) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return true; // igraph's open reports it
    char line[256];
    long lineNo = 0;
    for (bool atStart = true; std::fgets(line, sizeof line, f.get());
         atStart = std::strchr(line, '\n') != nullptr) {
        if (!atStart) // the rest of a long line
            continue;
        ++lineNo;
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (strncasecmp(p, "*vertices", 9) != 0)
            continue;
        p += 9;
        while (*p == ' ' || *p == '\t')
            ++p;
        while (*p == '0' && p[1] >= '0' && p[1] <= '9')
            ++p;
        unsigned long long n = 0;
        for (; *p >= '0' && *p <= '9' && n <= kMaxPajekVertices; ++p)
            n = n * 10 + unsigned(*p - '0');
        if (n > kMaxPajekVertices) {
            err = {"more than " + std::to_string(kMaxPajekVertices) + " vertices", lineNo};
            return false;
        }
    }
    return true;
}
} // namespace

bool readPajek(const std::string &path, RawGraph &g, ReadError &err,
               std::vector<std::string> &warnings, Progress &progress) {
    if (!vertexCountAllowed(path, err))
        return false;
    IgraphGraph ig;
    if (!ig.read(path, IgraphGraph::Kind::Pajek, err, warnings))
        return false;
    if (!progress.report(0.8, "reading"))
        return false;
    ig.extract(g, warnings, nullptr);
    return true;
}

} // namespace cvn::io
