// GraphML: one streaming pass reads structure, the keys' values and yEd's graphics. Values
// are kept where the file gives them, so that declared keys cost nothing per element. The XML
// comes from XmlTokenizer; files in another encoding than UTF-8 go through Qt's reader.

#include "ImportInternal.h"
#include "QtFiles.h"
#include "StringIndex.h"
#include "XmlTokenizer.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace cvn::io {
namespace {

using Token = XmlTokenizer::Token;

// What one node's graphics gave, with x and y as the centre and y up. finish() lays it over the
// values that came from plain attributes.
struct YNode {
    float x = kMissing, y = kMissing, w = kMissing, h = kMissing;
    std::optional<Color> fill, border;
    std::string label;
};
struct YEdge {
    std::vector<Coord> bends;
    std::optional<Color> color;
    float width = kMissing;
    std::string label;
};

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Without the white space around it, as QString::trimmed() has it.
std::string_view trimmed(std::string_view s, std::string &scratch) {
    // The result is a view into s or into scratch, so it lasts as long as neither changes. value()
    // gets text_ and trims with scratch_, two buffers, so the text quoted in its warning stays
    // intact.
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    // Bytes from 0x80 up may belong to a Unicode space such as the no-break space (C2 A0), which
    // isSpace() misses. A word that just begins or ends with a letter like é takes this way too
    // and comes out unchanged.
    if (!s.empty() && (high(s.front()) || high(s.back()))) { // Unicode spaces
        scratch = QString::fromUtf8(s.data(), int(s.size())).trimmed().toStdString();
        return scratch;
    }
    return s;
}

bool equalsLower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size())
        return false;
    // One side is folded, so lower must already be in lower case. The cast is needed because
    // std::tolower is undefined for negative char values.
    for (size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != lower[i])
            return false;
    return true;
}

template <class Xml> float attrFloat(Xml &xml, std::string_view name) {
    bool ok = false;
    const std::string_view v = xml.attribute(name);
    const double d = QString::fromUtf8(v.data(), int(v.size())).toDouble(&ok);
    return ok ? float(d) : kMissing;
}

template <class Xml> bool isYFilesKey(Xml &xml) {
    if (xml.hasAttribute("yfiles.type"))
        return true;
    const auto name = xml.attribute("attr.name");
    if (name == "NodeGeometry" || name == "NodeLayout")
        return true;
    for (size_t i = 0; i < xml.attributeCount(); ++i)
        if (xml.attributeValue(i).find("yworks.com") != std::string_view::npos)
            return true;
    return false;
}

struct Key {
    std::string name;
    enum Type { Ignored, Boolean, Number, Text } type = Ignored;
    bool graphics = false; // yEd's or yFiles for HTML's: read by the overlay
    bool onGraph = false;
    // A bool picks the entry: slot[false] for edges, slot[true] for nodes. -1 means that the key
    // does not apply there.
    int slot[2] = {-1, -1}; // attribute index for edges, nodes
};

template <class Xml> class GraphMLReader {
public:
    GraphMLReader(Xml &xml, qint64 size, RawGraph &g, ReadError &err,
                  std::vector<std::string> &warnings, Progress &progress)
        : xml_(xml), g_(g), err_(err), warnings_(warnings), progress_(progress),
          total_(double(std::max<qint64>(1, size))) {}

    bool read();

private:
    long line() { return xml_.line(); }
    // Returns false so that callers can return its result. Without a line it takes the reader's
    // current one; finish() passes the line kept with an edge, as the reader is at the end by
    // then.
    bool fail(const std::string &m, long at = -1) {
        err_ = {m, at < 0 ? line() : at};
        return false;
    }
    void warn(const std::string &m) {
        warnings_.push_back("line " + std::to_string(line()) + ": " + m);
    }
    void declareKey();
    void readDefault(Key &k);
    std::optional<double> value(const Key &k, std::string_view text);
    void readData();
    void readNodeGraphics(std::string_view name);
    void readEdgeGraphics(std::string_view name);
    bool finish();

    Xml &xml_;
    RawGraph &g_;
    ReadError &err_;
    std::vector<std::string> &warnings_;
    Progress &progress_;
    double total_;

    // Filled in step with keyIds_: the index that keyIds_ gives for an id is the key's place here.
    std::vector<Key> keys_;
    StringIndex keyIds_;
    // An id's index is the node's number in the raw graph, so nodeCount grows exactly when an id
    // is new.
    StringIndex nodeIds_;
    // Edges to nodes not seen yet, resolved at the end.
    struct Later {
        unsigned edge;
        std::string source, target;
        long line;
    };
    std::vector<Later> later_;
    std::string text_, scratch_;
    // The nodes and edges open around the reader, innermost last: (is a node, index).
    std::vector<std::pair<bool, unsigned>> owners_;
    std::unordered_map<unsigned, YNode> nodeGraphics_;
    std::unordered_map<unsigned, YEdge> edgeGraphics_;
    bool anyNodeGraphics_ = false, anyEdgeGraphics_ = false;
    bool yFilesKeys_ = false; // keys of yEd or yFiles for HTML, understood or not
    // inGraphics_ holds from the start of a graphics <data> to its end tag and sends the start
    // tags between them to the graphics methods. geometryDone_ is cleared at each <node>.
    bool inGraphics_ = false, geometryDone_ = false;
};

template <class Xml> void GraphMLReader<Xml>::declareKey() {
    const std::string id(xml_.attribute("id"));
    const std::string domain(xml_.hasAttribute("for") ? xml_.attribute("for") : "all");
    if (keyIds_.find(id) != StringIndex::kNone) {
        warn("key " + quoted(id) + " is declared twice; the first one is used");
        xml_.skipElement();
        return;
    }
    Key k;
    k.name = xml_.attribute("attr.name");
    if (k.name.empty())
        k.name = id;
    const std::string type(xml_.attribute("attr.type"));
    // Tested before the type, so a graphics key that also has an attr.type stays Ignored and gets
    // no slot.
    if (isYFilesKey(xml_)) {
        k.graphics = true;
        yFilesKeys_ = true;
    } else if (type == "boolean") {
        k.type = Key::Boolean;
    } else if (type == "int" || type == "long" || type == "float" || type == "double") {
        k.type = Key::Number;
    } else if (type == "string") {
        k.type = Key::Text;
    } else {
        warn(
            "key " + quoted(id) + " has " +
            (type.empty() ? std::string("no attr.type") : "the unknown attr.type " + quoted(type)) +
            "; its values are ignored");
    }
    const bool all = domain == "all";
    k.onGraph = k.type != Key::Ignored && domain == "graph";
    // A key for "all" becomes two attributes. With no attributes yet it gets slot[0] = 0 for edges
    // and slot[1] = 1 for nodes; a key for "node" would leave slot[0] at -1.
    for (bool onNodes : {false, true}) {
        if (k.type == Key::Ignored || !(all || domain == (onNodes ? "node" : "edge")))
            continue;
        RawAttribute attr;
        attr.name = k.name;
        attr.onNodes = onNodes;
        attr.numeric = k.type != Key::Text;
        k.slot[onNodes] = int(g_.attributes.size());
        g_.attributes.push_back(std::move(attr));
    }
    // Ignored keys are entered too, so that their values are skipped quietly and not reported as
    // undeclared.
    keyIds_.insert(id);
    keys_.push_back(k);
    // Comes last because it moves the reader on to the end of the key, past the attributes used
    // above.
    readDefault(keys_.back());
}

// The key's children up to its end: a <default> sets the value of elements without one.
template <class Xml> void GraphMLReader<Xml>::readDefault(Key &k) {
    // Each child is consumed together with its own end tag, so the first token that is no start
    // tag ends the key.
    while (xml_.next() == Token::StartElement) {
        if (xml_.name() != "default") {
            xml_.skipElement();
            continue;
        }
        xml_.readElementText(text_, true);
        for (int slot : k.slot) {
            if (slot < 0)
                continue;
            RawAttribute &attr = g_.attributes[size_t(slot)];
            if (!attr.numeric)
                attr.textDefault = text_;
            else if (const auto v = value(k, text_))
                attr.numberDefault = *v;
        }
    }
}

// A boolean as 0 or 1, a number as it is; nullopt with a warning when it is neither.
template <class Xml>
std::optional<double> GraphMLReader<Xml>::value(const Key &k, std::string_view text) {
    const std::string_view s = trimmed(text, scratch_);
    // "TRUE" and " 1 " both give 1.0; a boolean of "yes" falls through to the warning.
    if (k.type == Key::Boolean) {
        if (equalsLower(s, "true") || s == "1")
            return 1.0;
        if (equalsLower(s, "false") || s == "0")
            return 0.0;
    } else if (const auto v = parseNumber(s.data(), s.data() + s.size())) {
        return v;
    }
    warn("value " + quoted(text) + " of " + quoted(k.name) + " is not " +
         (k.type == Key::Boolean ? "a boolean" : "a number") + "; ignored");
    return std::nullopt;
}

// On return the element is either consumed or, for graphics on a node or edge, still open with
// inGraphics_ set, so that read() hands its children to the graphics methods.
template <class Xml> void GraphMLReader<Xml>::readData() {
    const std::string_view id = xml_.attribute("key");
    const unsigned ki = keyIds_.find(id);
    if (ki == StringIndex::kNone) {
        warn("value of the undeclared key " + quoted(id) + " ignored");
        xml_.skipElement();
        return;
    }
    const Key &k = keys_[ki];
    // No warning here: declareKey() has reported the unknown types, and finish() names a graph
    // attribute once per key, not once per value.
    if (owners_.empty() || k.graphics || k.type == Key::Ignored || k.onGraph) {
        // Graph attributes are not kept; the graphics are read as the elements come.
        inGraphics_ = !owners_.empty() && k.graphics;
        if (!inGraphics_)
            xml_.skipElement();
        return;
    }
    // The innermost open element owns the value, so data inside a nested node goes to that node
    // and not to its group.
    const auto [onNode, index] = owners_.back();
    // Read before the slot is checked, since the reader must get past the element in either case.
    xml_.readElementText(text_, true);
    if (k.slot[onNode] < 0) {
        warn("value of " + quoted(k.name) + " ignored: its key is not for " +
             (onNode ? "nodes" : "edges"));
        return;
    }
    RawAttribute &attr = g_.attributes[size_t(k.slot[onNode])];
    if (!attr.numeric)
        attr.texts.emplace_back(index, text_);
    else if (const auto v = value(k, text_))
        attr.numbers.emplace_back(index, *v);
}

// Called for start tags inside a node's graphics at whatever depth; it goes by the tag's name
// alone, and other names change no field.
template <class Xml> void GraphMLReader<Xml>::readNodeGraphics(std::string_view name) {
    YNode &n = nodeGraphics_[owners_.back().second];
    // Group nodes carry several realizers; the first geometry is the visible one. yEd's
    // Geometry and yFiles for HTML's RectD hold the top-left corner, with y pointing down:
    // the centre is stored, y up, so that the drawing looks the same.
    const bool yEd = name == "Geometry";
    if ((yEd || name == "RectD") && !geometryDone_) {
        // The size is read first because the centre needs it. With x=100, y=50, width=30 and
        // height=20 the centre is (115, -60).
        n.w = attrFloat(xml_, yEd ? "width" : "Width");
        n.h = attrFloat(xml_, yEd ? "height" : "Height");
        n.x = attrFloat(xml_, yEd ? "x" : "X") + 0.5f * n.w;
        n.y = -(attrFloat(xml_, yEd ? "y" : "Y") + 0.5f * n.h);
        geometryDone_ = true;
        anyNodeGraphics_ = true;
    } else if (name == "Fill" && !n.fill) {
        // The first colour that can be read stays. A transparent fill keeps its red, green and
        // blue and gets alpha 0.
        n.fill = parseHexColor(std::string(xml_.attribute("color")));
        if (n.fill && xml_.attribute("transparent") == "true")
            n.fill->setA(0);
    } else if (name == "BorderStyle" && !n.border) {
        n.border = parseHexColor(std::string(xml_.attribute("color")));
    } else if (name == "NodeLabel" && n.label.empty()) {
        // A label of nothing but white space stays empty, so a later one can still fill it.
        xml_.readElementText(text_, true);
        n.label = trimmed(text_, scratch_);
    }
}

template <class Xml> void GraphMLReader<Xml>::readEdgeGraphics(std::string_view name) {
    YEdge &e = edgeGraphics_[owners_.back().second];
    anyEdgeGraphics_ = true;
    if (name == "Point") {
        e.bends.emplace_back(attrFloat(xml_, "x"), -attrFloat(xml_, "y"), 0.f);
    } else if (name == "LineStyle") {
        // Unlike a node's fill, a later LineStyle replaces the earlier one.
        e.color = parseHexColor(std::string(xml_.attribute("color")));
        e.width = attrFloat(xml_, "width");
    } else if (name == "EdgeLabel" && e.label.empty()) {
        xml_.readElementText(text_, true);
        e.label = trimmed(text_, scratch_);
    }
}

template <class Xml> bool GraphMLReader<Xml>::read() {
    // One loop sees the tags of all levels, with graphDepth and owners_ in place of recursion.
    // Nested graphs, as in group nodes, add their nodes and edges to the same flat lists.
    bool root = false, graphDone = false;
    int graphDepth = 0;
    long elements = 0;
    for (Token token; (token = xml_.next()) != Token::End;) {
        if (token == Token::EndElement) {
            const auto name = xml_.name();
            // Inside graphics, a "node" is yEd's, not the owner: popping it left the graphics
            // without one.
            if ((is(name, "node") || is(name, "edge")) && !inGraphics_ && !owners_.empty())
                owners_.pop_back();
            else if (is(name, "data"))
                inGraphics_ = false;
            else if (is(name, "graph") && --graphDepth == 0)
                graphDone = true;
            continue;
        }
        if (token == Token::Dtd) {
            if (xml_.dtdDeclaresEntities())
                return fail(kEntitiesRefused);
            continue;
        }
        // Asked at every 65536th start tag, to keep it cheap. A false from report() ends the read
        // without touching err_, which sets a stopped read apart from a failed one.
        if ((++elements & 0xffff) == 0 &&
            !progress_.report(0.9 * std::min(1.0, double(xml_.consumed()) / total_), "reading"))
            return false;
        const auto name = xml_.name();
        if (!root) {
            if (!is(name, "graphml"))
                return fail("not a GraphML file (the root element is <" + quoted(name).substr(1) +
                            ">)");
            root = true;
        } else if (inGraphics_) {
            // owners_ cannot be empty here: readData() sets inGraphics_ only inside a node or
            // edge, and none is popped while it is set.
            if (owners_.back().first)
                readNodeGraphics(name);
            else
                readEdgeGraphics(name);
        } else if (is(name, "key") && graphDepth == 0) {
            declareKey();
        } else if (is(name, "graph")) {
            // Depth 0 after a finished graph means a second one at the top level. A nested graph
            // starts at depth 1 or more and is read.
            if (graphDone && graphDepth == 0) {
                warn("only the first graph of the file is read");
                xml_.skipElement();
            } else {
                ++graphDepth;
            }
        } else if (is(name, "node") && graphDepth > 0) {
            const std::string_view id = xml_.attribute("id");
            if (id.empty())
                return fail("a <node> without an id");
            // The ids a, b, a give the indices 0, 1, 0 and a nodeCount of 2. The repeated node
            // still becomes the owner, so its data goes to the first one.
            const auto [index, added] = nodeIds_.insert(id);
            if (added)
                ++g_.nodeCount;
            else
                warn("node id " + quoted(id) + " is used twice; read as one node");
            owners_.emplace_back(true, index);
            geometryDone_ = false;
        } else if (is(name, "edge") && graphDepth > 0) {
            if (!xml_.hasAttribute("source") || !xml_.hasAttribute("target"))
                return fail("an <edge> needs a source and a target");
            const unsigned edge = unsigned(g_.edges.size());
            owners_.emplace_back(false, edge);
            const std::string_view source = xml_.attribute("source"),
                                   target = xml_.attribute("target");
            const unsigned s = nodeIds_.find(source), t = nodeIds_.find(target);
            // An end not declared yet is stored as kNone, so that edge indices stay in step with
            // owners_ and later_; finish() fills it in.
            g_.edges.emplace_back(s, t);
            if (s == StringIndex::kNone || t == StringIndex::kNone)
                later_.push_back({edge, std::string(source), std::string(target), line()});
        } else if (is(name, "hyperedge")) {
            warn("hyperedges are not read");
            xml_.skipElement();
        } else if (is(name, "data")) {
            readData();
        }
    }
    // An error ends the loop too, so it is asked for before the missing root, which a broken file
    // may lack as well.
    if (xml_.hasError())
        return fail(xml_.errorString());
    if (!root)
        return fail("not a GraphML file", 0);
    return finish();
}

template <class Xml> bool GraphMLReader<Xml>::finish() {
    // An edge may come before its nodes in the file, so the lookup is repeated now that all ids
    // are in. An id still missing fails the read at the edge's own line.
    for (const Later &e : later_) {
        const unsigned s = nodeIds_.find(e.source), t = nodeIds_.find(e.target);
        if (s == StringIndex::kNone || t == StringIndex::kNone)
            return fail("edge to undeclared node " +
                            quoted(s == StringIndex::kNone ? e.source : e.target),
                        e.line);
        g_.edges[e.edge] = {s, t};
    }
    for (const Key &k : keys_)
        if (k.onGraph)
            warnings_.push_back("graph attribute " + quoted(k.name) + " ignored");
    // Runs before the graphics are laid over the view fields, so that a value given by the
    // graphics replaces one from an attribute.
    liftViewAttributes(g_, warnings_);
    const size_t n = g_.nodeCount, m = g_.edges.size();
    // The ids serve as labels when no attribute did. The edges had to be resolved before this,
    // since nodeIds_ gives up its keys here.
    if (g_.labels.empty())
        g_.labels = nodeIds_.takeKeys();
    const auto finite = [](const std::vector<float> &v) {
        return std::any_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
    };
    // One finite x and one finite y from attributes are enough to count as positions and keep this
    // quiet.
    if (yFilesKeys_ && !anyNodeGraphics_ && !(finite(g_.x) && finite(g_.y)))
        warnings_.push_back("the file's yFiles node geometry was not understood: the graph is "
                            "laid out instead");
    if (anyNodeGraphics_) {
        // resize() pads with kMissing and leaves the values that attributes already gave. Each
        // array reaches n entries, which the indices in nodeGraphics_ need.
        g_.x.resize(n, kMissing);
        g_.y.resize(n, kMissing);
        g_.width.resize(n, kMissing);
        g_.height.resize(n, kMissing);
        g_.nodeColor.resize(n);
        g_.borderColor.resize(n);
        g_.labels.resize(n);
        for (auto &[i, y] : nodeGraphics_) {
            // Half a position is not used: unless both are finite, an earlier one stays.
            if (std::isfinite(y.x) && std::isfinite(y.y)) {
                g_.x[i] = y.x;
                g_.y[i] = y.y;
            }
            g_.width[i] = y.w;
            g_.height[i] = y.h;
            if (y.fill)
                g_.nodeColor[i] = y.fill;
            if (y.border)
                g_.borderColor[i] = y.border;
            if (!y.label.empty())
                g_.labels[i] = std::move(y.label);
        }
    }
    if (anyEdgeGraphics_) {
        g_.bends.resize(m);
        g_.edgeColor.resize(m);
        g_.edgeWidth.resize(m, kMissing);
        g_.edgeLabels.resize(m);
        for (auto &[i, e] : edgeGraphics_) {
            g_.bends[i] = std::move(e.bends);
            // Colour, width and label replace an attribute's value just where the graphics gave
            // one.
            if (e.color)
                g_.edgeColor[i] = e.color;
            if (std::isfinite(e.width))
                g_.edgeWidth[i] = e.width;
            if (!e.label.empty())
                g_.edgeLabels[i] = std::move(e.label);
        }
    }
    return true;
}

bool read(const std::string &path, RawGraph &g, ReadError &err, std::vector<std::string> &warnings,
          Progress &progress, bool viaQt) {
    // The generic lambda builds the GraphMLReader for the type of XML reader it is handed.
    // decltype(xml) is a reference type, which has to be stripped to name the class.
    return readXmlFile(path, err, {"data", "default"}, viaQt, [&](auto &xml, qint64 size) {
        using Xml = std::remove_reference_t<decltype(xml)>;
        return GraphMLReader<Xml>(xml, size, g, err, warnings, progress).read();
    });
}

} // namespace

bool readGraphML(const std::string &path, RawGraph &g, ReadError &err,
                 std::vector<std::string> &warnings, Progress &progress) {
    return read(path, g, err, warnings, progress, false);
}

bool readGraphMLWithQt(const std::string &path, RawGraph &g, ReadError &err,
                       std::vector<std::string> &warnings, Progress &progress) {
    return read(path, g, err, warnings, progress, true);
}

} // namespace cvn::io
