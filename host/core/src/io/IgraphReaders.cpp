// GML: igraph reads structure and flat attributes; what it drops (the graphics lists) is
// read by the overlay in GmlReader.cpp.

#include "IgraphReaders.h"
#include "ImportInternal.h"

#include <igraph.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace cvn::io {
namespace {

// Holds igraph's safe locale for a scope. ok_ records whether entering worked, so that only a
// successful enter is paired with an exit.
class SafeLocale {
public:
    SafeLocale() { ok_ = igraph_enter_safelocale(&loc_) == IGRAPH_SUCCESS; }
    ~SafeLocale() {
        if (ok_)
            igraph_exit_safelocale(&loc_);
    }
    // A copy would leave the same locale twice.
    SafeLocale(const SafeLocale &) = delete;
    SafeLocale &operator=(const SafeLocale &) = delete;

private:
    igraph_safelocale_t loc_{};
    bool ok_;
};

// Attribute values; nullopt when igraph cannot set up the vector for them.
std::optional<std::vector<double>> numbers(const igraph_t &g, const char *name, bool vertex) {
    ig::Vector v(igraph_vector_init, 0);
    if (!v)
        return std::nullopt;
    // Edge values are asked for in the order of edge ids, so that value k belongs to raw.edges[k]
    // in extract().
    if (vertex)
        igraph_cattribute_VANV(&g, name, igraph_vss_all(), v.get());
    else
        igraph_cattribute_EANV(&g, name, igraph_ess_all(IGRAPH_EDGEORDER_ID), v.get());
    // Copied out, because the igraph vector is released when v goes out of scope.
    return std::vector<double>(VECTOR(*v), VECTOR(*v) + igraph_vector_size(v.get()));
}

// Booleans come back as 0 and 1, so that extractElements() can treat them like numbers.
std::optional<std::vector<double>> booleans(const igraph_t &g, const char *name, bool vertex) {
    ig::VectorBool v(igraph_vector_bool_init, 0);
    if (!v)
        return std::nullopt;
    if (vertex)
        igraph_cattribute_VABV(&g, name, igraph_vss_all(), v.get());
    else
        igraph_cattribute_EABV(&g, name, igraph_ess_all(IGRAPH_EDGEORDER_ID), v.get());
    std::vector<double> out(size_t(igraph_vector_bool_size(v.get())));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = VECTOR(*v)[i] ? 1.0 : 0.0;
    return out;
}

std::optional<std::vector<std::string>> texts(const igraph_t &g, const char *name, bool vertex) {
    ig::StrVector v(igraph_strvector_init, 0);
    if (!v)
        return std::nullopt;
    if (vertex)
        igraph_cattribute_VASV(&g, name, igraph_vss_all(), v.get());
    else
        igraph_cattribute_EASV(&g, name, igraph_ess_all(IGRAPH_EDGEORDER_ID), v.get());
    std::vector<std::string> out(size_t(igraph_strvector_size(v.get())));
    // igraph_strvector_get returns a pointer into v, so each text is copied before v is destroyed.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = igraph_strvector_get(v.get(), igraph_integer_t(i));
    return out;
}

// The vertex or edge attributes as the readers' attributes; false when igraph cannot set up a
// vector for the values. ids gets the vertices' "id" texts.
bool extractElements(const igraph_t &graph, bool vertex, const ig::StrVector &names,
                     const ig::VectorInt &types, RawGraph &raw, std::vector<std::string> *ids) {
    // names and types run parallel. Attributes of a type other than number, boolean or string are
    // passed over.
    for (igraph_integer_t i = 0; i < igraph_strvector_size(names.get()); ++i) {
        const char *cname = igraph_strvector_get(names.get(), i);
        const auto type = VECTOR(*types)[i];
        if (type == IGRAPH_ATTRIBUTE_NUMERIC || type == IGRAPH_ATTRIBUTE_BOOLEAN) {
            auto values = type == IGRAPH_ATTRIBUTE_NUMERIC ? numbers(graph, cname, vertex)
                                                           : booleans(graph, cname, vertex);
            if (!values)
                return false;
            raw.attributes.push_back(numericAttribute(cname, vertex, *values));
        } else if (type == IGRAPH_ATTRIBUTE_STRING) {
            auto values = texts(graph, cname, vertex);
            if (!values)
                return false;
            RawAttribute a;
            a.name = cname;
            a.onNodes = vertex;
            a.numeric = false;
            // Has to come before the loop below, which moves the texts out of values.
            if (vertex && ids && a.name == "id")
                *ids = *values;
            // Empty texts are left out: "a", "", "b" is stored as (0, a) and (2, b).
            for (size_t k = 0; k < values->size(); ++k)
                if (!(*values)[k].empty())
                    a.texts.emplace_back(unsigned(k), std::move((*values)[k]));
            raw.attributes.push_back(std::move(a));
        }
    }
    return true;
}

} // namespace

// Parses the GML from f into g_, which extract() then reads. f is not closed here. On failure err
// has a message, and a line if igraph's text named one.
bool IgraphGraph::read(std::FILE *f, ReadError &err, std::vector<std::string> &warnings) {
    // Declared outside the inner block so that it still stands while the status and the error text
    // are fetched.
    const ig::Session session;
    {
        // The block ends the warning sink and the locale change right after parsing, before any
        // error text is handled.
        ig::WarningSink sink(warnings);
        SafeLocale locale; // so that a decimal-comma locale reads "1.5" as 1.5
        g_ = ig::Graph(igraph_read_graph_gml, f);
    }
    if (const igraph_error_t rc = g_.status(); rc != IGRAPH_SUCCESS) {
        std::string m = ig::takeError();
        if (rc == IGRAPH_ENOMEM) { // igraph says "Cannot initialize vector." and the like
            err.message = "not enough memory to read this graph";
            return false;
        }
        if (m.empty())
            m = igraph_strerror(rc);
        // igraph puts the line into its message ("... file, line 5 (...)"); lift it out.
        const auto at = m.find(", line ");
        if (at != std::string::npos) {
            // 7 is the length of ", line ", so the conversion starts at the digits and stops
            // behind them. Without a number it gives 0 and the message stays whole.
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
    return true;
}

// Needs a successful read() first. If it returns false, raw may already hold the edges and some of
// the attributes.
bool IgraphGraph::extract(RawGraph &raw, ReadError &err, std::vector<std::string> &warnings,
                          std::vector<std::string> *ids) const {
    const igraph_t &g = *g_;
    raw.nodeCount = unsigned(igraph_vcount(&g));
    const igraph_integer_t m = igraph_ecount(&g);
    raw.edges.resize(size_t(m));
    // igraph keeps an undirected edge as (larger, smaller); files mostly list the smaller
    // end first, and the GML reader restores the file's order exactly.
    const bool directed = igraph_is_directed(&g);
    for (igraph_integer_t e = 0; e < m; ++e) {
        unsigned s = unsigned(IGRAPH_FROM(&g, e)), t = unsigned(IGRAPH_TO(&g, e));
        // An undirected edge between 2 and 5 that igraph holds as (5, 2) leaves here as (2, 5);
        // directed edges keep their direction.
        if (!directed && s > t)
            std::swap(s, t);
        raw.edges[size_t(e)] = {s, t};
    }
    const auto noMemory = [&err] {
        err.message = "out of memory for the attributes";
        return false;
    };
    ig::StrVector gn(igraph_strvector_init, 0), vn(igraph_strvector_init, 0),
        en(igraph_strvector_init, 0);
    ig::VectorInt gt(igraph_vector_int_init, 0), vt(igraph_vector_int_init, 0),
        et(igraph_vector_int_init, 0);
    // All six lists must exist before igraph fills them in one call; one failed set-up ends the
    // extraction.
    if (!gn || !vn || !en || !gt || !vt || !et)
        return noMemory();
    igraph_cattribute_list(&g, gn.get(), gt.get(), vn.get(), vt.get(), en.get(), et.get());
    // Attributes of the graph itself have no place in raw, so only their names reach the user, as
    // warnings.
    for (igraph_integer_t i = 0; i < igraph_strvector_size(gn.get()); ++i)
        warnings.push_back(std::string("graph attribute '") + igraph_strvector_get(gn.get(), i) +
                           "' ignored");
    // Vertex attributes come first in raw.attributes, then the edges'. The null pointer keeps an
    // edge attribute called "id" from overwriting the vertices' ids.
    if (!extractElements(g, true, vn, vt, raw, ids) ||
        !extractElements(g, false, en, et, raw, nullptr))
        return noMemory();
    return true;
}

} // namespace cvn::io
