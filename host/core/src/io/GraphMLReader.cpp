// GraphML: an XML pass checks the file (igraph's messages for broken XML are unusable), finds
// edges to undeclared nodes (igraph silently creates them) and reads yEd's graphics; igraph
// then reads structure and flat attributes.

#include "IgraphReaders.h"
#include "ImportInternal.h"
#include "QtFiles.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

namespace cvn::io {
namespace {

struct YNode {
    float x = kMissing, y = kMissing, w = kMissing, h = kMissing;
    std::optional<Color> fill, border;
    std::string label;
};
struct YEdge {
    QString source, target;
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

struct KeyDecl {
    QString id, domain, name, type; // domain: the "for" attribute
    bool hasDefault = false;
};

struct XmlPass {
    std::vector<KeyDecl> keys;
    QSet<QString> usedKeys; // named by a <data> element
    QHash<QString, YNode> nodes;
    std::vector<YEdge> edges;
    bool anyNodeGraphics = false, anyEdgeGraphics = false;
    bool yFilesKeys = false; // keys of yEd or yFiles for HTML, understood or not
};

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

// The file for igraph without the <key> elements of `drop`. igraph's reader keeps a value of
// every declared key for every element; a key with no <data> and no <default> only costs
// memory there (5,000 of them on 20,000 nodes took 1.5 GB) and is declared from the scan
// instead. Line breaks inside a dropped element are kept, so that igraph's lines stay right.
class KeyFilter {
public:
    KeyFilter(std::FILE *in, std::unordered_set<std::string> drop)
        : in_(in), drop_(std::move(drop)) {}
    /// The filtered stream; it closes nothing but itself.
    std::FILE *open() {
        cookie_io_functions_t io{};
        io.read = [](void *self, char *buf, size_t size) -> ssize_t {
            return static_cast<KeyFilter *>(self)->read(buf, size);
        };
        return fopencookie(this, "r", io);
    }

private:
    enum class State { Text, Lt, Special, Comment, Cdata, Decl, Pi, Name, PassTag, KeyTag, Skip };

    ssize_t read(char *buf, size_t size) {
        size_t n = 0;
        while (n < size) {
            if (outPos_ < out_.size()) {
                const size_t k = std::min(size - n, out_.size() - outPos_);
                std::memcpy(buf + n, out_.data() + outPos_, k);
                outPos_ += k;
                n += k;
                continue;
            }
            out_.clear();
            outPos_ = 0;
            if (eof_)
                break;
            if (inPos_ == inLen_) {
                inLen_ = std::fread(in_buf_, 1, sizeof in_buf_, in_);
                inPos_ = 0;
                if (inLen_ == 0) {
                    eof_ = true;
                    out_ += pending_; // an unfinished tag goes to igraph, which reports it
                    pending_.clear();
                    continue;
                }
            }
            while (inPos_ < inLen_ && out_.size() < sizeof in_buf_)
                step(in_buf_[inPos_++]);
        }
        return ssize_t(n);
    }

    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool endsWith(const char *tail) const {
        const size_t k = std::strlen(tail);
        return pending_.size() >= k && pending_.compare(pending_.size() - k, k, tail) == 0;
    }
    bool startOf(const std::string &word) const { // pending_ may still grow into word
        return pending_.size() <= word.size() && word.compare(0, pending_.size(), pending_) == 0;
    }
    std::string localName() const { // of the tag in pending_, after '<' or '</'
        size_t b = pending_[1] == '/' ? 2 : 1, e = b;
        while (e < pending_.size() && !space(pending_[e]) && pending_[e] != '/' &&
               pending_[e] != '>')
            ++e;
        const std::string name = pending_.substr(b, e - b);
        const auto colon = name.rfind(':');
        return colon == std::string::npos ? name : name.substr(colon + 1);
    }
    std::string idOf() const { // the id attribute of the tag in pending_
        for (size_t at = pending_.find("id"); at != std::string::npos;
             at = pending_.find("id", at + 2)) {
            if (!space(pending_[at - 1]))
                continue;
            size_t i = at + 2;
            while (i < pending_.size() && space(pending_[i]))
                ++i;
            if (i >= pending_.size() || pending_[i] != '=')
                continue;
            ++i;
            while (i < pending_.size() && space(pending_[i]))
                ++i;
            if (i >= pending_.size() || (pending_[i] != '"' && pending_[i] != '\''))
                continue;
            const size_t close = pending_.find(pending_[i], i + 1);
            if (close != std::string::npos)
                return pending_.substr(i + 1, close - i - 1);
        }
        return {};
    }
    void put(char c) {
        if (skipping_) {
            if (c == '\n')
                out_ += c;
        } else {
            out_ += c;
        }
    }
    void flush() { // pending_ as it is (or its line breaks while skipping)
        for (char c : pending_)
            put(c);
        pending_.clear();
    }

    void step(char c) {
        switch (state_) {
        case State::Text:
            if (c == '<') {
                pending_ = "<";
                state_ = State::Lt;
            } else {
                put(c);
            }
            return;
        case State::Lt:
            pending_ += c;
            if (c == '!' || c == '?') {
                state_ = c == '!' ? State::Special : State::Pi;
                if (c == '?')
                    flush();
            } else {
                state_ = State::Name;
            }
            return;
        case State::Special: // after "<!": a comment, a CDATA section or a declaration
            pending_ += c;
            if (pending_ == "<!--") {
                flush();
                state_ = State::Comment;
            } else if (pending_ == "<![CDATA[") {
                flush();
                state_ = State::Cdata;
            } else if (!startOf("<!--") && !startOf("<![CDATA[")) {
                flush();
                depth_ = 0;
                quote_ = 0;
                state_ = State::Decl;
                if (c == '>')
                    state_ = State::Text;
            }
            return;
        case State::Comment:
        case State::Cdata:
        case State::Pi: {
            put(c);
            tail_ = (tail_ + c);
            if (tail_.size() > 3)
                tail_.erase(0, tail_.size() - 3);
            const char *end = state_ == State::Comment ? "-->"
                              : state_ == State::Cdata ? "]]>"
                                                       : "?>";
            if (tail_.size() >= std::strlen(end) &&
                tail_.compare(tail_.size() - std::strlen(end), std::strlen(end), end) == 0) {
                tail_.clear();
                state_ = skipping_ ? State::Skip : State::Text;
            }
            return;
        }
        case State::Decl:
            put(c);
            if (quote_) {
                if (c == quote_)
                    quote_ = 0;
            } else if (c == '"' || c == '\'') {
                quote_ = c;
            } else if (c == '[') {
                ++depth_;
            } else if (c == ']') {
                --depth_;
            } else if (c == '>' && depth_ <= 0) {
                state_ = skipping_ ? State::Skip : State::Text;
            }
            return;
        case State::Name:
            pending_ += c;
            if (!(space(c) || c == '/' || c == '>'))
                return;
            if (pending_.size() > 1 && pending_[1] == '/' && c == '/')
                return; // "</" itself
            if (localName() == "key") {
                quote_ = 0;
                state_ = State::KeyTag;
                if (c == '>')
                    keyTagDone();
            } else {
                flush();
                quote_ = 0;
                state_ = c == '>' ? (skipping_ ? State::Skip : State::Text) : State::PassTag;
            }
            return;
        case State::PassTag:
            put(c);
            if (quote_) {
                if (c == quote_)
                    quote_ = 0;
            } else if (c == '"' || c == '\'') {
                quote_ = c;
            } else if (c == '>') {
                state_ = skipping_ ? State::Skip : State::Text;
            }
            return;
        case State::KeyTag:
            pending_ += c;
            if (quote_) {
                if (c == quote_)
                    quote_ = 0;
            } else if (c == '"' || c == '\'') {
                quote_ = c;
            } else if (c == '>') {
                keyTagDone();
                return;
            }
            if (pending_.size() > (1u << 20)) { // no key of ours: pass it on as it is
                flush();
                state_ = State::PassTag;
            }
            return;
        case State::Skip:
            if (c == '<') {
                pending_ = "<";
                state_ = State::Lt;
            } else {
                put(c);
            }
            return;
        }
    }

    void keyTagDone() {
        const bool end = pending_[1] == '/';
        const bool selfClosing = endsWith("/>");
        if (end) { // </key>: the end of a dropped one
            flush();
            skipping_ = false;
        } else if (!skipping_ && drop_.count(idOf())) {
            skipping_ = true;
            flush();
            skipping_ = !selfClosing;
        } else {
            flush();
        }
        state_ = skipping_ ? State::Skip : State::Text;
    }

    std::FILE *in_;
    std::unordered_set<std::string> drop_;
    char in_buf_[1 << 16];
    size_t inPos_ = 0, inLen_ = 0;
    bool eof_ = false;
    std::string out_, pending_, tail_;
    size_t outPos_ = 0;
    State state_ = State::Text;
    bool skipping_ = false;
    char quote_ = 0;
    int depth_ = 0;
};

bool scanGraphML(const std::string &path, XmlPass &pass, ReadError &err, Progress &progress) {
    QFile file;
    if (!openFile(path, file, err))
        return false;
    const double total = std::max<qint64>(1, file.size());
    XmlInput input(file);
    QXmlStreamReader xml(&input);
    QSet<QString> graphicsKeys;
    QSet<QString> declared;
    struct End {
        QString id;
        long line;
    };
    std::vector<End> ends;
    bool root = false;
    QString nodeId;
    bool inNode = false, inEdge = false, inGraphics = false, geometryDone = false;
    bool inKey = false;
    long elements = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            const auto name = xml.name();
            if (name == QLatin1String("node"))
                inNode = false;
            else if (name == QLatin1String("edge"))
                inEdge = false;
            else if (name == QLatin1String("data"))
                inGraphics = false;
            else if (name == QLatin1String("key"))
                inKey = false;
            continue;
        }
        if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty()) {
            err = {kEntitiesRefused, long(xml.lineNumber())};
            return false;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if ((++elements & 0xffff) == 0 &&
            !progress.report(0.4 * double(xml.characterOffset()) / total, "reading"))
            return false;
        const auto name = xml.name();
        const auto a = xml.attributes();
        if (!root) {
            if (name != QLatin1String("graphml")) {
                err = {"not a GraphML file (the root element is <" + name.toString().toStdString() +
                           ">)",
                       long(xml.lineNumber())};
                return false;
            }
            root = true;
        } else if (inKey && name == QLatin1String("default")) {
            pass.keys.back().hasDefault = true;
        } else if (name == QLatin1String("key")) {
            inKey = true;
            pass.keys.push_back({a.value(QLatin1String("id")).toString(),
                                 a.value(QLatin1String("for")).toString(),
                                 a.value(QLatin1String("attr.name")).toString(),
                                 a.value(QLatin1String("attr.type")).toString(), false});
            if (isYFilesKey(a)) {
                graphicsKeys.insert(a.value(QLatin1String("id")).toString());
                pass.yFilesKeys = true;
            }
        } else if (name == QLatin1String("node")) {
            nodeId = a.value(QLatin1String("id")).toString();
            declared.insert(nodeId);
            inNode = true;
            inEdge = false;
            geometryDone = false;
        } else if (name == QLatin1String("edge")) {
            for (const char *side : {"source", "target"})
                ends.push_back({a.value(QLatin1String(side)).toString(), long(xml.lineNumber())});
            pass.edges.emplace_back();
            pass.edges.back().source = a.value(QLatin1String("source")).toString();
            pass.edges.back().target = a.value(QLatin1String("target")).toString();
            inEdge = true;
            inNode = false;
        } else if (name == QLatin1String("data")) {
            pass.usedKeys.insert(a.value(QLatin1String("key")).toString());
            inGraphics = (inNode || inEdge) &&
                         graphicsKeys.contains(a.value(QLatin1String("key")).toString());
        } else if (inGraphics && inNode) {
            YNode &n = pass.nodes[nodeId];
            // Group nodes carry several realizers; the first geometry is the visible one.
            // yEd's Geometry and yFiles for HTML's RectD hold the top-left corner, with y
            // pointing down: the centre is stored, y up, so that the drawing looks the same.
            const bool yEd = name == QLatin1String("Geometry");
            if ((yEd || name == QLatin1String("RectD")) && !geometryDone) {
                n.w = attrFloat(a, yEd ? "width" : "Width");
                n.h = attrFloat(a, yEd ? "height" : "Height");
                n.x = attrFloat(a, yEd ? "x" : "X") + 0.5f * n.w;
                n.y = -(attrFloat(a, yEd ? "y" : "Y") + 0.5f * n.h);
                geometryDone = true;
                pass.anyNodeGraphics = true;
            } else if (name == QLatin1String("Fill") && !n.fill) {
                n.fill = parseHexColor(a.value(QLatin1String("color")).toString().toStdString());
                if (n.fill && a.value(QLatin1String("transparent")) == QLatin1String("true"))
                    n.fill->setA(0);
            } else if (name == QLatin1String("BorderStyle") && !n.border) {
                n.border = parseHexColor(a.value(QLatin1String("color")).toString().toStdString());
            } else if (name == QLatin1String("NodeLabel") && n.label.empty()) {
                n.label = xml.readElementText(QXmlStreamReader::IncludeChildElements)
                              .trimmed()
                              .toStdString();
            }
        } else if (inGraphics && inEdge) {
            YEdge &e = pass.edges.back();
            pass.anyEdgeGraphics = true;
            if (name == QLatin1String("Point"))
                e.bends.emplace_back(attrFloat(a, "x"), -attrFloat(a, "y"), 0.f);
            else if (name == QLatin1String("LineStyle")) {
                e.color = parseHexColor(a.value(QLatin1String("color")).toString().toStdString());
                e.width = attrFloat(a, "width");
            } else if (name == QLatin1String("EdgeLabel") && e.label.empty()) {
                e.label = xml.readElementText(QXmlStreamReader::IncludeChildElements)
                              .trimmed()
                              .toStdString();
            }
        }
    }
    if (input.tooLong()) {
        err = {XmlInput::tooLongMessage(), long(xml.lineNumber())};
        return false;
    }
    if (xml.hasError()) {
        err = {xml.errorString().toStdString(), long(xml.lineNumber())};
        return false;
    }
    if (!root) {
        err.message = "not a GraphML file";
        return false;
    }
    for (const End &e : ends)
        if (!declared.contains(e.id)) {
            err = {"edge to undeclared node '" + e.id.toStdString() + "'", e.line};
            return false;
        }
    return true;
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// Keys that igraph need not see: no <data>, no <default>, a plain attribute of nodes or edges
// (no name that the readers give a meaning, no name or id declared twice). Each becomes an
// attribute without values in `declared`, as igraph would have made it.
std::unordered_set<std::string> keysWithoutValues(const XmlPass &pass,
                                                  std::vector<RawAttribute> &declared) {
    static const QSet<QString> meaningful{"x", "y", "z",  "size",  "width", "r",
                                          "g", "b", "id", "label", "name",  "color"};
    static const QSet<QString> types{"boolean", "int", "long", "float", "double", "string"};
    QHash<QString, int> names, ids;
    for (const KeyDecl &k : pass.keys) {
        ++names[k.name];
        ++ids[k.id];
    }
    std::unordered_set<std::string> drop;
    for (const KeyDecl &k : pass.keys) {
        if (k.hasDefault || pass.usedKeys.contains(k.id) || k.id.isEmpty() || k.name.isEmpty() ||
            meaningful.contains(k.name) || !types.contains(k.type) || names[k.name] > 1 ||
            ids[k.id] > 1 ||
            (k.domain != QLatin1String("node") && k.domain != QLatin1String("edge")))
            continue;
        drop.insert(k.id.toStdString());
        declared.push_back(
            {k.name.toStdString(), k.domain == QLatin1String("node"), k.type != "string", {}, {}});
    }
    return drop;
}

} // namespace

bool readGraphML(const std::string &path, RawGraph &g, ReadError &err,
                 std::vector<std::string> &warnings, Progress &progress) {
    XmlPass pass;
    if (!scanGraphML(path, pass, err, progress))
        return false;
    std::vector<RawAttribute> declaredOnly;
    const std::unordered_set<std::string> drop = keysWithoutValues(pass, declaredOnly);
    IgraphGraph ig;
    std::vector<std::string> igWarnings;
    {
        const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file) {
            err.message = std::string("cannot open the file: ") + std::strerror(errno);
            return false;
        }
        KeyFilter filter(file.get(), drop);
        const std::unique_ptr<std::FILE, FileCloser> filtered(drop.empty() ? nullptr
                                                                           : filter.open());
        if (!drop.empty() && !filtered) {
            err.message = "cannot read the file";
            return false;
        }
        if (!ig.read(filtered ? filtered.get() : file.get(), IgraphGraph::Kind::GraphML, err,
                     igWarnings))
            return false;
    }
    // igraph complains about the yFiles keys it cannot type; those are read above.
    for (std::string &w : igWarnings)
        if (!(pass.anyNodeGraphics || pass.anyEdgeGraphics) ||
            w.find("missing 'attr.type'") == std::string::npos)
            warnings.push_back(std::move(w));
    if (!progress.report(0.8, "reading"))
        return false;
    std::vector<std::string> ids;
    if (!ig.extract(g, err, warnings, &ids))
        return false;
    for (RawAttribute &a : declaredOnly)
        g.attributes.push_back(std::move(a));

    // igraph stores undirected edges with their ends ordered by index; restore the file's.
    if (pass.edges.size() == g.edges.size() && ids.size() == g.nodeCount) {
        QHash<QString, unsigned> index;
        for (size_t i = 0; i < ids.size(); ++i)
            index.insert(QString::fromStdString(ids[i]), unsigned(i));
        for (size_t i = 0; i < g.edges.size(); ++i) {
            auto s = index.find(pass.edges[i].source), t = index.find(pass.edges[i].target);
            if (s != index.end() && t != index.end() && g.edges[i].first == *t &&
                g.edges[i].second == *s)
                std::swap(g.edges[i].first, g.edges[i].second);
        }
    }
    const auto finite = [](const std::vector<float> &v) {
        return std::any_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
    };
    if (pass.yFilesKeys && !pass.anyNodeGraphics && !(finite(g.x) && finite(g.y)))
        warnings.push_back("the file's yFiles node geometry was not understood: the graph is "
                           "laid out instead");
    if (pass.anyNodeGraphics && ids.size() == g.nodeCount) {
        const size_t n = g.nodeCount;
        g.x.resize(n, kMissing);
        g.y.resize(n, kMissing);
        g.width.resize(n, kMissing);
        g.height.resize(n, kMissing);
        g.nodeColor.resize(n);
        g.borderColor.resize(n);
        g.labels.resize(n);
        for (size_t i = 0; i < n; ++i) {
            auto it = pass.nodes.find(QString::fromStdString(ids[i]));
            if (it == pass.nodes.end())
                continue;
            if (std::isfinite(it->x) && std::isfinite(it->y)) {
                g.x[i] = it->x;
                g.y[i] = it->y;
            }
            g.width[i] = it->w;
            g.height[i] = it->h;
            if (it->fill)
                g.nodeColor[i] = it->fill;
            if (it->border)
                g.borderColor[i] = it->border;
            if (!it->label.empty())
                g.labels[i] = it->label;
        }
    }
    if (pass.anyEdgeGraphics) {
        if (pass.edges.size() != g.edges.size()) {
            warnings.push_back("edge graphics ignored: edge count differs from the graph's");
        } else {
            const size_t m = g.edges.size();
            g.bends.resize(m);
            g.edgeColor.resize(m);
            g.edgeWidth.resize(m, kMissing);
            g.edgeLabels.resize(m);
            for (size_t i = 0; i < m; ++i) {
                YEdge &e = pass.edges[i];
                g.bends[i] = std::move(e.bends);
                if (e.color)
                    g.edgeColor[i] = e.color;
                if (std::isfinite(e.width))
                    g.edgeWidth[i] = e.width;
                if (!e.label.empty())
                    g.edgeLabels[i] = e.label;
            }
        }
    }
    return true;
}

} // namespace cvn::io
