// GEXF: igraph has no reader, so the whole file is read here, from XmlTokenizer (Qt's reader
// for files in other encodings than UTF-8).

#include "ImportInternal.h"
#include "QtFiles.h"
#include "StringIndex.h"
#include "XmlTokenizer.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <string_view>

namespace cvn::io {
namespace {

using Token = XmlTokenizer::Token;

// Refers to its RawAttribute by index, since g.attributes grows while declarations are read and a
// pointer into it could dangle.
struct AttrDecl {
    size_t slot; // index in RawGraph::attributes
    std::string defaultValue;
};

QString qstring(std::string_view s) {
    return QString::fromUtf8(s.data(), int(s.size()));
}

// A number as QString::toDouble() reads it; plain decimals without the QString.
double number(std::string_view s, bool *ok) {
    // Short runs of digits, dots and minus signs go to parseNumber: "-12.5" does, while "1e5",
    // "nan" and "5." go to Qt, as does anything parseNumber gives no value for.
    const bool plain = !s.empty() && s.size() < 24 && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
    if (plain && s.find('-', 1) == std::string_view::npos && s.front() != '.' && s.back() != '.' &&
        std::count(s.begin(), s.end(), '.') <= 1 && s != "-")
        if (const auto v = parseNumber(s.data(), s.data() + s.size())) {
            *ok = true;
            return *v;
        }
    return qstring(s).toDouble(ok);
}

// A number, or a boolean as 0 or 1.
std::optional<double> gexfNumber(std::string_view value) {
    // The number is tried first; only then are true and false matched, whatever their case or the
    // blanks around them, so " True " gives 1.
    bool ok = false;
    const double v = number(value, &ok);
    if (ok)
        return v;
    const QString l = qstring(value).trimmed().toLower();
    if (l == "true" || l == "false")
        return l == "true" ? 1.0 : 0.0;
    return std::nullopt;
}

std::string lower(std::string_view s) {
    return qstring(s).toLower().toStdString();
}

// Attribute declarations of one class, by id; a later one with the same id wins.
struct Decls {
    // ids hands out positions in decls, so both must grow together: insert relies on a new id
    // getting the next number, equal to decls.size(), and on a repeated id getting its old one.
    StringIndex ids;
    std::vector<AttrDecl> decls;
    AttrDecl *find(std::string_view id) {
        const unsigned i = ids.find(id);
        return i == StringIndex::kNone ? nullptr : &decls[i];
    }
    void insert(std::string_view id, AttrDecl d) {
        const unsigned i = ids.insert(id).first;
        if (i < decls.size())
            decls[i] = std::move(d);
        else
            decls.push_back(std::move(d));
    }
};

// Reads the document in one pass over its tokens, with one body for both kinds of tokenizer.
// Attribute declarations must come before the values that use them, but an edge may name a node
// that follows it: such edges wait in later until the pass ends. Then come the waiting edges, the
// attribute defaults and the weight column. False means an error described in err or a cancel seen
// through progress, which leaves err alone; g may then be partly filled.
template <class Xml>
bool readGexf(Xml &xml, qint64 size, RawGraph &g, ReadError &err,
              std::vector<std::string> &warnings, Progress &progress) {
    const double total = double(std::max<qint64>(1, size));
    StringIndex ids;
    Decls nodeAttrs, edgeAttrs;
    // Edges to nodes not seen yet, resolved at the end.
    struct Later {
        // The ids of the ends are copied because they are looked up again once the tokenizer has
        // moved on, and the line is kept for the error message.
        unsigned edge;
        std::string source, target;
        long line;
    };
    std::vector<Later> later;
    std::vector<double> weights;
    size_t nanWeights = 0; // "nan": left out of the attribute, counted for its warning
    bool haveWeights = false, sawGexf = false;
    std::string attrClass, currentAttrId, text;
    bool inNode = false, inEdge = false;
    int graphDepth = 0;
    // Index of the open node or edge; inNode and inEdge say which of the two it counts.
    unsigned current = 0;
    long elements = 0;

    auto fail = [&](const std::string &m) {
        err = {m, xml.line()};
        return false;
    };
    // Adds a column to g.attributes and files it under the declared id. The listed types, booleans
    // included, become numeric and any other type text; a missing title gives way to the id.
    // currentAttrId stays set for a default element that follows inside the declaration.
    auto declare = [&](bool onNodes) {
        const std::string type = lower(xml.attribute("type"));
        RawAttribute attr;
        attr.name = xml.attribute("title");
        if (attr.name.empty())
            attr.name = xml.attribute("id");
        attr.onNodes = onNodes;
        attr.numeric = type == "integer" || type == "long" || type == "float" || type == "double" ||
                       type == "short" || type == "byte" || type == "boolean" ||
                       type == "bigdecimal" || type == "biginteger";
        g.attributes.push_back(std::move(attr));
        currentAttrId = xml.attribute("id");
        (onNodes ? nodeAttrs : edgeAttrs)
            .insert(currentAttrId, AttrDecl{g.attributes.size() - 1, std::string()});
    };
    // A value that does not parse in a numeric column leaves a warning and no entry, so the
    // element counts as one that left it out.
    auto setValue = [&](const AttrDecl &d, size_t index, std::string_view value) {
        RawAttribute &a = g.attributes[d.slot];
        if (a.numeric) {
            const auto v = gexfNumber(value);
            if (!v) {
                warnings.push_back("line " + std::to_string(xml.line()) + ": value " +
                                   quoted(value) + " of " + quoted(a.name) +
                                   " is not a number; ignored");
                return;
            }
            a.numbers.emplace_back(unsigned(index), *v);
        } else {
            a.texts.emplace_back(unsigned(index), value);
        }
    };
    // hex wins over r, g and b, which are all needed when it is absent. Those channels are taken
    // as they are, but a is a share: 0.5 becomes 127.5 before clamping, and a missing or
    // unreadable a means opaque.
    auto colorFrom = [&]() -> std::optional<Color> {
        if (xml.hasAttribute("hex"))
            return parseHexColor(std::string(xml.attribute("hex")));
        bool okR = false, okG = false, okB = false;
        const double r = number(xml.attribute("r"), &okR), gg = number(xml.attribute("g"), &okG),
                     b = number(xml.attribute("b"), &okB);
        if (!okR || !okG || !okB)
            return std::nullopt;
        double alpha = 1.0;
        if (xml.hasAttribute("a")) {
            bool okA = false;
            alpha = number(xml.attribute("a"), &okA);
            if (!okA)
                alpha = 1.0;
        }
        return Color(clampChannel(r), clampChannel(gg), clampChannel(b),
                     clampChannel(alpha * 255.0));
    };

    for (Token token; (token = xml.next()) != Token::End;) {
        if (token == Token::EndElement) {
            const auto name = xml.name();
            if (is(name, "node") && inNode)
                inNode = false;
            else if (is(name, "edge") && inEdge)
                inEdge = false;
            else if (is(name, "graph"))
                --graphDepth;
            else if (is(name, "attributes"))
                attrClass.clear();
            continue;
        }
        // A document type is passed over unless it declares entities, which ends the read with an
        // error.
        if (token == Token::Dtd) {
            if (xml.dtdDeclaresEntities())
                return fail(kEntitiesRefused);
            continue;
        }
        // Progress is reported once in 65536 elements, scaled to at most 0.9, and a refusal ends
        // the read without touching err.
        if ((++elements & 0xffff) == 0 &&
            !progress.report(0.9 * std::min(1.0, double(xml.consumed()) / total), "reading"))
            return false;
        const auto name = xml.name();
        if (!sawGexf) {
            if (!is(name, "gexf"))
                return fail("not a GEXF file (the root element is <" + quoted(name).substr(1) +
                            ">)");
            sawGexf = true;
            continue;
        }
        if (is(name, "graph")) {
            if (++graphDepth > 1)
                warnings.push_back("nested graphs are read as one graph");
        } else if (is(name, "attributes")) {
            // Stays set until the attributes element closes, so that each declaration inside knows
            // its class; one outside is skipped.
            attrClass = lower(xml.attribute("class"));
        } else if (is(name, "attribute") && !attrClass.empty()) {
            if (attrClass == "node" || attrClass == "edge")
                declare(attrClass == "node");
            else
                warnings.push_back("attributes of class " + quoted(attrClass) + " ignored");
        } else if (is(name, "default") && !attrClass.empty()) {
            AttrDecl *d = (attrClass == "node" ? nodeAttrs : edgeAttrs).find(currentAttrId);
            xml.readElementText(text, false);
            if (d)
                d->defaultValue = text;
        } else if (is(name, "node") && !inNode && !inEdge) {
            const std::string_view id = xml.attribute("id");
            if (id.empty())
                return fail("a <node> without an id");
            const auto [index, added] = ids.insert(id);
            if (!added)
                return fail("node id " + quoted(id) + " is used twice");
            // Edges store the index from ids as a node index, so ids and nodeCount must advance
            // together, one step per accepted node.
            current = g.nodeCount++;
            const std::string_view label = xml.attribute("label");
            g.labels.emplace_back(label.empty() ? id : label);
            inNode = true;
        } else if (is(name, "edge") && !inNode && !inEdge) {
            if (!xml.hasAttribute("source") || !xml.hasAttribute("target"))
                return fail("an <edge> needs a source and a target");
            current = unsigned(g.edges.size());
            const std::string_view source = xml.attribute("source"),
                                   target = xml.attribute("target");
            const unsigned s = ids.find(source), t = ids.find(target);
            // An end not seen yet goes in as kNone, holding the edge's place so that the indices
            // of later edges and their values stay right.
            g.edges.emplace_back(s, t);
            if (s == StringIndex::kNone || t == StringIndex::kNone)
                later.push_back({current, std::string(source), std::string(target), xml.line()});
            if (xml.hasAttribute("weight")) {
                bool ok = false;
                const double w = number(xml.attribute("weight"), &ok);
                if (!ok)
                    return fail("the edge weight " + quoted(xml.attribute("weight")) +
                                " is not a number");
                // The first weight fills in NaN for the edges before it, so weights has one entry
                // per edge from then on: if the fourth edge is the first to have one, three NaN
                // come before it.
                if (!haveWeights)
                    weights.assign(g.edges.size() - 1, std::nan(""));
                haveWeights = true;
                weights.push_back(w);
                // Counts only weights written as NaN; edges without a weight get NaN below and are
                // not counted.
                nanWeights += std::isnan(w);
            } else if (haveWeights) {
                weights.push_back(std::nan(""));
            }
            const std::string_view label = xml.attribute("label");
            if (!label.empty()) {
                // Grown only when a label turns up, so the list may end before the last edge.
                g.edgeLabels.resize(g.edges.size());
                g.edgeLabels.back() = label;
            }
            inEdge = true;
        } else if (is(name, "attvalue") && (inNode || inEdge)) {
            Decls &decls = inNode ? nodeAttrs : edgeAttrs;
            const std::string_view key =
                xml.attribute("for").empty() ? xml.attribute("id") : xml.attribute("for");
            const AttrDecl *d = decls.find(key);
            if (!d) {
                warnings.push_back("line " + std::to_string(xml.line()) +
                                   ": value for undeclared attribute " + quoted(key) + " ignored");
                continue;
            }
            setValue(*d, current, xml.attribute("value"));
        } else if (is(name, "position") && inNode) {
            bool okX = false, okY = false, okZ = false;
            const double x = number(xml.attribute("x"), &okX), y = number(xml.attribute("y"), &okY),
                         z = number(xml.attribute("z"), &okZ);
            // The three arrays are padded to the current node together, with kMissing for nodes
            // without a position; x and y are needed as a pair, while a missing z becomes 0.
            g.x.resize(g.nodeCount, kMissing);
            g.y.resize(g.nodeCount, kMissing);
            g.z.resize(g.nodeCount, kMissing);
            if (okX && okY) {
                g.x[current] = float(x);
                g.y[current] = float(y);
                g.z[current] = okZ ? float(z) : 0.f;
            }
        } else if (is(name, "size") && inNode) {
            bool ok = false;
            const double s = number(xml.attribute("value"), &ok);
            if (ok) {
                g.width.resize(g.nodeCount, kMissing);
                g.width[current] = float(s);
            }
        } else if (is(name, "color") && (inNode || inEdge)) {
            const auto c = colorFrom();
            if (!c) {
                warnings.push_back("line " + std::to_string(xml.line()) +
                                   ": unreadable colour ignored");
            } else if (inNode) {
                g.nodeColor.resize(g.nodeCount);
                g.nodeColor[current] = c;
            } else {
                g.edgeColor.resize(g.edges.size());
                g.edgeColor[current] = c;
            }
        } else if (is(name, "thickness") && inEdge) {
            bool ok = false;
            const double t = number(xml.attribute("value"), &ok);
            if (ok) {
                g.edgeWidth.resize(g.edges.size(), kMissing);
                g.edgeWidth[current] = float(t);
            }
        }
    }
    // The loop ends on End for broken XML as well as for a finished document, so the error has to
    // be asked for first.
    if (xml.hasError())
        return fail(xml.errorString());
    if (!sawGexf)
        return fail("not a GEXF file");

    // All nodes are known now, so an id still not found is an error, reported at the line of the
    // edge instead of the end of the file.
    for (const Later &e : later) {
        const unsigned s = ids.find(e.source), t = ids.find(e.target);
        if (s == StringIndex::kNone || t == StringIndex::kNone) {
            err = {"edge to unknown node " + quoted(s == StringIndex::kNone ? e.source : e.target),
                   e.line};
            return false;
        }
        g.edges[e.edge] = {s, t};
    }
    // Declared defaults stand for the values the elements left out.
    for (bool onNodes : {true, false})
        for (const AttrDecl &d : (onNodes ? nodeAttrs : edgeAttrs).decls) {
            RawAttribute &a = g.attributes[d.slot];
            // An empty default counts as none, and a numeric one that does not parse leaves
            // numberDefault as it was.
            if (d.defaultValue.empty())
                continue;
            if (!a.numeric)
                a.textDefault = d.defaultValue;
            else if (const auto v = gexfNumber(d.defaultValue))
                a.numberDefault = *v;
        }
    // By now weights matches g.edges in length, with NaN for edges that gave none.
    if (haveWeights)
        g.attributes.push_back(numericAttribute("weight", false, weights, nanWeights));
    return true;
}

bool read(const std::string &path, RawGraph &g, ReadError &err, std::vector<std::string> &warnings,
          Progress &progress, bool viaQt) {
    // Defaults are the only text read.
    return readXmlFile(path, err, {"default"}, viaQt, [&](auto &xml, qint64 size) {
        // The generic lambda builds readGexf for whichever tokenizer readXmlFile hands over, so
        // both paths keep the same rules.
        return readGexf(xml, size, g, err, warnings, progress);
    });
}

} // namespace

bool readGexf(const std::string &path, RawGraph &g, ReadError &err,
              std::vector<std::string> &warnings, Progress &progress) {
    return read(path, g, err, warnings, progress, false);
}

bool readGexfWithQt(const std::string &path, RawGraph &g, ReadError &err,
                    std::vector<std::string> &warnings, Progress &progress) {
    return read(path, g, err, warnings, progress, true);
}

} // namespace cvn::io
