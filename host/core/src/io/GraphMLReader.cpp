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

struct XmlPass {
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
        } else if (name == QLatin1String("key")) {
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

} // namespace

bool readGraphML(const std::string &path, RawGraph &g, ReadError &err,
                 std::vector<std::string> &warnings, Progress &progress) {
    XmlPass pass;
    if (!scanGraphML(path, pass, err, progress))
        return false;
    IgraphGraph ig;
    std::vector<std::string> igWarnings;
    if (!ig.read(path, IgraphGraph::Kind::GraphML, err, igWarnings))
        return false;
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
