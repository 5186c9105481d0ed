// GraphML: one streaming pass reads structure, the keys' values and yEd's graphics. Values
// are kept where the file gives them, so that declared keys cost nothing per element.

#include "ImportInternal.h"
#include "QtFiles.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <string>
#include <unordered_map>

namespace cvn::io {
namespace {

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

float attrFloat(const QXmlStreamAttributes &a, const char *name) {
    bool ok = false;
    const double v = a.value(QLatin1String(name)).toDouble(&ok);
    return ok ? float(v) : kMissing;
}

bool isYFilesKey(const QXmlStreamAttributes &a) {
    if (a.hasAttribute(QLatin1String("yfiles.type")))
        return true;
    const auto name = a.value(QLatin1String("attr.name"));
    if (name == QLatin1String("NodeGeometry") || name == QLatin1String("NodeLayout"))
        return true;
    for (const QXmlStreamAttribute &at : a)
        if (at.value().contains(QLatin1String("yworks.com")))
            return true;
    return false;
}

struct Key {
    QString name;
    enum Type { Ignored, Boolean, Number, Text } type = Ignored;
    bool graphics = false; // yEd's or yFiles for HTML's: read by the overlay
    bool onGraph = false;
    int slot[2] = {-1, -1}; // attribute index for edges, nodes
};

// A short quote of a value for a message.
std::string quoted(const QString &v) {
    const QString s = v.size() > 40 ? v.left(40) + QStringLiteral("...") : v;
    return "'" + s.toStdString() + "'";
}

class GraphMLReader {
public:
    GraphMLReader(QFile &file, RawGraph &g, ReadError &err, std::vector<std::string> &warnings,
                  Progress &progress)
        : input_(file, {"data", "default"}), xml_(&input_), g_(g), err_(err), warnings_(warnings),
          progress_(progress), total_(double(std::max<qint64>(1, file.size()))) {}

    bool read();

private:
    long line() const { return input_.line(xml_.lineNumber()); }
    bool fail(const std::string &m, long at = -1) {
        err_ = {m, at < 0 ? line() : at};
        return false;
    }
    void warn(const std::string &m) {
        warnings_.push_back("line " + std::to_string(line()) + ": " + m);
    }
    void declareKey(const QXmlStreamAttributes &a);
    void readDefault(Key &k);
    std::optional<double> value(const Key &k, const QString &text);
    void readData(const QXmlStreamAttributes &a);
    void readNodeGraphics(const QStringRef &name, const QXmlStreamAttributes &a);
    void readEdgeGraphics(const QStringRef &name, const QXmlStreamAttributes &a);
    bool finish();

    XmlInput input_;
    QXmlStreamReader xml_;
    RawGraph &g_;
    ReadError &err_;
    std::vector<std::string> &warnings_;
    Progress &progress_;
    double total_;

    std::vector<Key> keys_;
    QHash<QString, size_t> keyIds_;
    QHash<QString, unsigned> nodeIds_;
    std::vector<std::string> ids_;
    struct End {
        QString source, target;
        long line;
    };
    std::vector<End> ends_;
    // The nodes and edges open around the reader, innermost last: (is a node, index).
    std::vector<std::pair<bool, unsigned>> owners_;
    std::unordered_map<unsigned, YNode> nodeGraphics_;
    std::unordered_map<unsigned, YEdge> edgeGraphics_;
    bool anyNodeGraphics_ = false, anyEdgeGraphics_ = false;
    bool yFilesKeys_ = false; // keys of yEd or yFiles for HTML, understood or not
    bool inGraphics_ = false, geometryDone_ = false;
};

void GraphMLReader::declareKey(const QXmlStreamAttributes &a) {
    const QString id = a.value(QLatin1String("id")).toString();
    const QString domain = a.hasAttribute(QLatin1String("for"))
                               ? a.value(QLatin1String("for")).toString()
                               : QStringLiteral("all");
    if (keyIds_.contains(id)) {
        warn("key '" + id.toStdString() + "' is declared twice; the first one is used");
        xml_.skipCurrentElement();
        return;
    }
    Key k;
    k.name = a.value(QLatin1String("attr.name")).toString();
    if (k.name.isEmpty())
        k.name = id;
    const QString type = a.value(QLatin1String("attr.type")).toString();
    if (isYFilesKey(a)) {
        k.graphics = true;
        yFilesKeys_ = true;
    } else if (type == QLatin1String("boolean")) {
        k.type = Key::Boolean;
    } else if (type == QLatin1String("int") || type == QLatin1String("long") ||
               type == QLatin1String("float") || type == QLatin1String("double")) {
        k.type = Key::Number;
    } else if (type == QLatin1String("string")) {
        k.type = Key::Text;
    } else {
        warn("key '" + id.toStdString() + "' has " +
             (type.isEmpty() ? std::string("no attr.type")
                             : "the unknown attr.type " + quoted(type)) +
             "; its values are ignored");
    }
    const bool all = domain == QLatin1String("all");
    k.onGraph = k.type != Key::Ignored && domain == QLatin1String("graph");
    for (bool onNodes : {false, true}) {
        if (k.type == Key::Ignored || !(all || domain == QLatin1String(onNodes ? "node" : "edge")))
            continue;
        RawAttribute attr;
        attr.name = k.name.toStdString();
        attr.onNodes = onNodes;
        attr.numeric = k.type != Key::Text;
        k.slot[onNodes] = int(g_.attributes.size());
        g_.attributes.push_back(std::move(attr));
    }
    keyIds_.insert(id, keys_.size());
    keys_.push_back(k);
    readDefault(keys_.back());
}

// The key's children up to its end: a <default> sets the value of elements without one.
void GraphMLReader::readDefault(Key &k) {
    while (xml_.readNextStartElement()) {
        if (xml_.name() != QLatin1String("default")) {
            xml_.skipCurrentElement();
            continue;
        }
        const QString text = xml_.readElementText(QXmlStreamReader::IncludeChildElements);
        for (int slot : k.slot) {
            if (slot < 0)
                continue;
            RawAttribute &attr = g_.attributes[size_t(slot)];
            if (!attr.numeric)
                attr.textDefault = text.toStdString();
            else if (const auto v = value(k, text))
                attr.numberDefault = *v;
        }
    }
}

// A boolean as 0 or 1, a number as it is; nullopt with a warning when it is neither.
std::optional<double> GraphMLReader::value(const Key &k, const QString &text) {
    const std::string s = text.trimmed().toStdString();
    if (k.type == Key::Boolean) {
        const QString l = text.trimmed().toLower();
        if (l == QLatin1String("true") || l == QLatin1String("1"))
            return 1.0;
        if (l == QLatin1String("false") || l == QLatin1String("0"))
            return 0.0;
    } else if (const auto v = parseNumber(s)) {
        return v;
    }
    warn("value " + quoted(text) + " of '" + k.name.toStdString() + "' is not " +
         (k.type == Key::Boolean ? "a boolean" : "a number") + "; ignored");
    return std::nullopt;
}

void GraphMLReader::readData(const QXmlStreamAttributes &a) {
    const QString id = a.value(QLatin1String("key")).toString();
    const auto it = keyIds_.find(id);
    if (it == keyIds_.end()) {
        warn("value of the undeclared key '" + id.toStdString() + "' ignored");
        xml_.skipCurrentElement();
        return;
    }
    const Key &k = keys_[*it];
    if (owners_.empty() || k.graphics || k.type == Key::Ignored || k.onGraph) {
        // Graph attributes are not kept; the graphics are read as the elements come.
        inGraphics_ = !owners_.empty() && k.graphics;
        if (!inGraphics_)
            xml_.skipCurrentElement();
        return;
    }
    const auto [onNode, index] = owners_.back();
    const QString text = xml_.readElementText(QXmlStreamReader::IncludeChildElements);
    if (k.slot[onNode] < 0) {
        warn("value of '" + k.name.toStdString() + "' ignored: its key is not for " +
             (onNode ? "nodes" : "edges"));
        return;
    }
    RawAttribute &attr = g_.attributes[size_t(k.slot[onNode])];
    if (!attr.numeric)
        attr.texts.emplace_back(index, text.toStdString());
    else if (const auto v = value(k, text))
        attr.numbers.emplace_back(index, *v);
}

void GraphMLReader::readNodeGraphics(const QStringRef &name, const QXmlStreamAttributes &a) {
    YNode &n = nodeGraphics_[owners_.back().second];
    // Group nodes carry several realizers; the first geometry is the visible one. yEd's
    // Geometry and yFiles for HTML's RectD hold the top-left corner, with y pointing down:
    // the centre is stored, y up, so that the drawing looks the same.
    const bool yEd = name == QLatin1String("Geometry");
    if ((yEd || name == QLatin1String("RectD")) && !geometryDone_) {
        n.w = attrFloat(a, yEd ? "width" : "Width");
        n.h = attrFloat(a, yEd ? "height" : "Height");
        n.x = attrFloat(a, yEd ? "x" : "X") + 0.5f * n.w;
        n.y = -(attrFloat(a, yEd ? "y" : "Y") + 0.5f * n.h);
        geometryDone_ = true;
        anyNodeGraphics_ = true;
    } else if (name == QLatin1String("Fill") && !n.fill) {
        n.fill = parseHexColor(a.value(QLatin1String("color")).toString().toStdString());
        if (n.fill && a.value(QLatin1String("transparent")) == QLatin1String("true"))
            n.fill->setA(0);
    } else if (name == QLatin1String("BorderStyle") && !n.border) {
        n.border = parseHexColor(a.value(QLatin1String("color")).toString().toStdString());
    } else if (name == QLatin1String("NodeLabel") && n.label.empty()) {
        n.label =
            xml_.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString();
    }
}

void GraphMLReader::readEdgeGraphics(const QStringRef &name, const QXmlStreamAttributes &a) {
    YEdge &e = edgeGraphics_[owners_.back().second];
    anyEdgeGraphics_ = true;
    if (name == QLatin1String("Point")) {
        e.bends.emplace_back(attrFloat(a, "x"), -attrFloat(a, "y"), 0.f);
    } else if (name == QLatin1String("LineStyle")) {
        e.color = parseHexColor(a.value(QLatin1String("color")).toString().toStdString());
        e.width = attrFloat(a, "width");
    } else if (name == QLatin1String("EdgeLabel") && e.label.empty()) {
        e.label =
            xml_.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString();
    }
}

bool GraphMLReader::read() {
    bool root = false, graphDone = false;
    int graphDepth = 0;
    long elements = 0;
    while (!xml_.atEnd()) {
        const auto token = xml_.readNext();
        if (token == QXmlStreamReader::EndElement) {
            const auto name = xml_.name();
            if ((name == QLatin1String("node") || name == QLatin1String("edge")) &&
                !owners_.empty())
                owners_.pop_back();
            else if (name == QLatin1String("data"))
                inGraphics_ = false;
            else if (name == QLatin1String("graph") && --graphDepth == 0)
                graphDone = true;
            continue;
        }
        if (token == QXmlStreamReader::DTD && !xml_.entityDeclarations().isEmpty())
            return fail(kEntitiesRefused);
        if (token != QXmlStreamReader::StartElement)
            continue;
        if ((++elements & 0xffff) == 0 &&
            !progress_.report(0.9 * double(input_.consumed()) / total_, "reading"))
            return false;
        const auto name = xml_.name();
        const auto a = xml_.attributes();
        if (!root) {
            if (name != QLatin1String("graphml"))
                return fail("not a GraphML file (the root element is <" +
                            name.toString().toStdString() + ">)");
            root = true;
        } else if (inGraphics_) {
            if (owners_.back().first)
                readNodeGraphics(name, a);
            else
                readEdgeGraphics(name, a);
        } else if (name == QLatin1String("key") && graphDepth == 0) {
            declareKey(a);
        } else if (name == QLatin1String("graph")) {
            if (graphDone && graphDepth == 0) {
                warn("only the first graph of the file is read");
                xml_.skipCurrentElement();
            } else {
                ++graphDepth;
            }
        } else if (name == QLatin1String("node") && graphDepth > 0) {
            const QString id = a.value(QLatin1String("id")).toString();
            if (id.isEmpty())
                return fail("a <node> without an id");
            auto it = nodeIds_.find(id);
            if (it == nodeIds_.end()) {
                it = nodeIds_.insert(id, g_.nodeCount++);
                ids_.push_back(id.toStdString());
            } else {
                warn("node id '" + id.toStdString() + "' is used twice; read as one node");
            }
            owners_.emplace_back(true, *it);
            geometryDone_ = false;
        } else if (name == QLatin1String("edge") && graphDepth > 0) {
            if (!a.hasAttribute(QLatin1String("source")) ||
                !a.hasAttribute(QLatin1String("target")))
                return fail("an <edge> needs a source and a target");
            owners_.emplace_back(false, unsigned(ends_.size()));
            ends_.push_back({a.value(QLatin1String("source")).toString(),
                             a.value(QLatin1String("target")).toString(), line()});
        } else if (name == QLatin1String("hyperedge")) {
            warn("hyperedges are not read");
            xml_.skipCurrentElement();
        } else if (name == QLatin1String("data")) {
            readData(a);
        }
    }
    if (input_.tooLong())
        return fail(input_.tooLongMessage());
    if (xml_.hasError())
        return fail(xml_.errorString().toStdString());
    if (!root)
        return fail("not a GraphML file", 0);
    return finish();
}

bool GraphMLReader::finish() {
    g_.edges.reserve(ends_.size());
    for (const End &e : ends_) {
        const auto s = nodeIds_.find(e.source), t = nodeIds_.find(e.target);
        if (s == nodeIds_.end() || t == nodeIds_.end())
            return fail("edge to undeclared node '" +
                            (s == nodeIds_.end() ? e.source : e.target).toStdString() + "'",
                        e.line);
        g_.edges.emplace_back(*s, *t);
    }
    for (const Key &k : keys_)
        if (k.onGraph)
            warnings_.push_back("graph attribute '" + k.name.toStdString() + "' ignored");
    liftViewAttributes(g_);
    const size_t n = g_.nodeCount, m = g_.edges.size();
    if (g_.labels.empty())
        g_.labels = std::move(ids_);
    const auto finite = [](const std::vector<float> &v) {
        return std::any_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
    };
    if (yFilesKeys_ && !anyNodeGraphics_ && !(finite(g_.x) && finite(g_.y)))
        warnings_.push_back("the file's yFiles node geometry was not understood: the graph is "
                            "laid out instead");
    if (anyNodeGraphics_) {
        g_.x.resize(n, kMissing);
        g_.y.resize(n, kMissing);
        g_.width.resize(n, kMissing);
        g_.height.resize(n, kMissing);
        g_.nodeColor.resize(n);
        g_.borderColor.resize(n);
        g_.labels.resize(n);
        for (auto &[i, y] : nodeGraphics_) {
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

} // namespace

bool readGraphML(const std::string &path, RawGraph &g, ReadError &err,
                 std::vector<std::string> &warnings, Progress &progress) {
    QFile file;
    if (!openFile(path, file, err))
        return false;
    return GraphMLReader(file, g, err, warnings, progress).read();
}

} // namespace cvn::io
