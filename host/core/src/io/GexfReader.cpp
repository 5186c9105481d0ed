// GEXF: igraph has no reader, so the whole file is read here.

#include "ImportInternal.h"
#include "QtFiles.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <cmath>

namespace cvn::io {
namespace {

struct AttrDecl {
    size_t slot; // index in RawGraph::attributes
    QString defaultValue;
};

double number(const QStringRef &s, bool *ok) {
    return s.toDouble(ok);
}

// A number, or a boolean as 0 or 1.
std::optional<double> gexfNumber(const QString &value) {
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (ok)
        return v;
    const QString l = value.trimmed().toLower();
    if (l == "true" || l == "false")
        return l == "true" ? 1.0 : 0.0;
    return std::nullopt;
}

} // namespace

bool readGexf(const std::string &path, RawGraph &g, ReadError &err,
              std::vector<std::string> &warnings, Progress &progress) {
    QFile file;
    if (!openFile(path, file, err))
        return false;
    const double total = std::max<qint64>(1, file.size());
    XmlInput input(file, {"default"}); // defaults are the only text read
    QXmlStreamReader xml(&input);
    QHash<QString, unsigned> ids;
    QHash<QString, AttrDecl> nodeAttrs, edgeAttrs;
    struct Pending {
        QString source, target;
        long line;
    };
    std::vector<Pending> pending;
    std::vector<double> weights;
    bool haveWeights = false, sawGexf = false;
    QString attrClass;
    QString currentAttrId;
    bool inNode = false, inEdge = false;
    int graphDepth = 0;
    unsigned current = 0;
    long elements = 0;

    auto fail = [&](const std::string &m) {
        err = {m, long(input.line(xml.lineNumber()))};
        return false;
    };
    auto declare = [&](bool onNodes, const QXmlStreamAttributes &a) {
        const QString type = a.value("type").toString().toLower();
        RawAttribute attr;
        attr.name = a.value("title").toString().toStdString();
        if (attr.name.empty())
            attr.name = a.value("id").toString().toStdString();
        attr.onNodes = onNodes;
        attr.numeric = type == "integer" || type == "long" || type == "float" || type == "double" ||
                       type == "short" || type == "byte" || type == "boolean" ||
                       type == "bigdecimal" || type == "biginteger";
        g.attributes.push_back(std::move(attr));
        (onNodes ? nodeAttrs : edgeAttrs)
            .insert(a.value("id").toString(), AttrDecl{g.attributes.size() - 1, QString()});
        currentAttrId = a.value("id").toString();
    };
    auto setValue = [&](const AttrDecl &d, size_t index, const QString &value) {
        RawAttribute &a = g.attributes[d.slot];
        if (a.numeric) {
            const auto v = gexfNumber(value);
            if (!v) {
                warnings.push_back("line " + std::to_string(input.line(xml.lineNumber())) +
                                   ": value '" + value.toStdString() + "' of '" + a.name +
                                   "' is not a number; ignored");
                return;
            }
            a.numbers.emplace_back(unsigned(index), *v);
        } else {
            a.texts.emplace_back(unsigned(index), value.toStdString());
        }
    };
    auto colorFrom = [&](const QXmlStreamAttributes &a) -> std::optional<Color> {
        if (a.hasAttribute("hex"))
            return parseHexColor(a.value("hex").toString().toStdString());
        bool okR = false, okG = false, okB = false;
        const double r = number(a.value("r"), &okR), gg = number(a.value("g"), &okG),
                     b = number(a.value("b"), &okB);
        if (!okR || !okG || !okB)
            return std::nullopt;
        double alpha = 1.0;
        if (a.hasAttribute("a")) {
            bool okA = false;
            alpha = number(a.value("a"), &okA);
            if (!okA)
                alpha = 1.0;
        }
        return Color(clampChannel(r), clampChannel(gg), clampChannel(b),
                     clampChannel(alpha * 255.0));
    };

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            const auto name = xml.name();
            if (name == QLatin1String("node") && inNode)
                inNode = false;
            else if (name == QLatin1String("edge") && inEdge)
                inEdge = false;
            else if (name == QLatin1String("graph"))
                --graphDepth;
            else if (name == QLatin1String("attributes"))
                attrClass.clear();
            continue;
        }
        if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty())
            return fail(kEntitiesRefused);
        if (token != QXmlStreamReader::StartElement)
            continue;
        if ((++elements & 0xffff) == 0 &&
            !progress.report(0.9 * double(input.consumed()) / total, "reading"))
            return false;
        const auto name = xml.name();
        const auto a = xml.attributes();
        if (!sawGexf) {
            if (name != QLatin1String("gexf"))
                return fail("not a GEXF file (the root element is <" +
                            name.toString().toStdString() + ">)");
            sawGexf = true;
            continue;
        }
        if (name == QLatin1String("graph")) {
            if (++graphDepth > 1)
                warnings.push_back("nested graphs are read as one graph");
        } else if (name == QLatin1String("attributes")) {
            attrClass = a.value("class").toString().toLower();
        } else if (name == QLatin1String("attribute") && !attrClass.isEmpty()) {
            if (attrClass == "node" || attrClass == "edge")
                declare(attrClass == "node", a);
            else
                warnings.push_back("attributes of class '" + attrClass.toStdString() + "' ignored");
        } else if (name == QLatin1String("default") && !attrClass.isEmpty()) {
            auto &map = attrClass == "node" ? nodeAttrs : edgeAttrs;
            auto it = map.find(currentAttrId);
            const QString text = xml.readElementText();
            if (it != map.end())
                it->defaultValue = text;
        } else if (name == QLatin1String("node") && !inNode && !inEdge) {
            const QString id = a.value("id").toString();
            if (id.isEmpty())
                return fail("a <node> without an id");
            if (ids.contains(id))
                return fail("node id '" + id.toStdString() + "' is used twice");
            current = g.nodeCount++;
            ids.insert(id, current);
            const QString label = a.value("label").toString();
            g.labels.push_back(label.isEmpty() ? id.toStdString() : label.toStdString());
            inNode = true;
        } else if (name == QLatin1String("edge") && !inNode && !inEdge) {
            if (!a.hasAttribute("source") || !a.hasAttribute("target"))
                return fail("an <edge> needs a source and a target");
            current = unsigned(pending.size());
            pending.push_back({a.value("source").toString(), a.value("target").toString(),
                               long(input.line(xml.lineNumber()))});
            if (a.hasAttribute("weight")) {
                bool ok = false;
                const double w = a.value("weight").toDouble(&ok);
                if (!ok)
                    return fail("the edge weight '" + a.value("weight").toString().toStdString() +
                                "' is not a number");
                if (!haveWeights)
                    weights.assign(pending.size() - 1, std::nan(""));
                haveWeights = true;
                weights.push_back(w);
            } else if (haveWeights) {
                weights.push_back(std::nan(""));
            }
            const QString label = a.value("label").toString();
            if (!label.isEmpty()) {
                g.edgeLabels.resize(pending.size());
                g.edgeLabels.back() = label.toStdString();
            }
            inEdge = true;
        } else if (name == QLatin1String("attvalue") && (inNode || inEdge)) {
            const auto &map = inNode ? nodeAttrs : edgeAttrs;
            const QString key = a.value("for").toString().isEmpty() ? a.value("id").toString()
                                                                    : a.value("for").toString();
            auto it = map.find(key);
            if (it == map.end()) {
                warnings.push_back("line " + std::to_string(input.line(xml.lineNumber())) +
                                   ": value for undeclared attribute '" + key.toStdString() +
                                   "' ignored");
                continue;
            }
            setValue(*it, current, a.value("value").toString());
        } else if (name == QLatin1String("position") && inNode) {
            bool okX = false, okY = false, okZ = false;
            const double x = number(a.value("x"), &okX), y = number(a.value("y"), &okY),
                         z = number(a.value("z"), &okZ);
            g.x.resize(g.nodeCount, kMissing);
            g.y.resize(g.nodeCount, kMissing);
            g.z.resize(g.nodeCount, kMissing);
            if (okX && okY) {
                g.x[current] = float(x);
                g.y[current] = float(y);
                g.z[current] = okZ ? float(z) : 0.f;
            }
        } else if (name == QLatin1String("size") && inNode) {
            bool ok = false;
            const double s = number(a.value("value"), &ok);
            if (ok) {
                g.width.resize(g.nodeCount, kMissing);
                g.width[current] = float(s);
            }
        } else if (name == QLatin1String("color") && (inNode || inEdge)) {
            const auto c = colorFrom(a);
            if (!c) {
                warnings.push_back("line " + std::to_string(input.line(xml.lineNumber())) +
                                   ": unreadable colour ignored");
            } else if (inNode) {
                g.nodeColor.resize(g.nodeCount);
                g.nodeColor[current] = c;
            } else {
                g.edgeColor.resize(pending.size());
                g.edgeColor[current] = c;
            }
        } else if (name == QLatin1String("thickness") && inEdge) {
            bool ok = false;
            const double t = number(a.value("value"), &ok);
            if (ok) {
                g.edgeWidth.resize(pending.size(), kMissing);
                g.edgeWidth[current] = float(t);
            }
        }
    }
    if (input.tooLong())
        return fail(input.tooLongMessage());
    if (xml.hasError())
        return fail(xml.errorString().toStdString());
    if (!sawGexf)
        return fail("not a GEXF file");

    g.edges.reserve(pending.size());
    for (const Pending &p : pending) {
        auto s = ids.find(p.source), t = ids.find(p.target);
        if (s == ids.end() || t == ids.end()) {
            err = {"edge to unknown node '" + (s == ids.end() ? p.source : p.target).toStdString() +
                       "'",
                   p.line};
            return false;
        }
        g.edges.emplace_back(*s, *t);
    }
    // Declared defaults stand for the values the elements left out.
    for (bool onNodes : {true, false})
        for (const AttrDecl &d : onNodes ? nodeAttrs : edgeAttrs) {
            RawAttribute &a = g.attributes[d.slot];
            if (d.defaultValue.isEmpty())
                continue;
            if (!a.numeric)
                a.textDefault = d.defaultValue.toStdString();
            else if (const auto v = gexfNumber(d.defaultValue))
                a.numberDefault = *v;
        }
    if (haveWeights)
        g.attributes.push_back(numericAttribute("weight", false, weights));
    return true;
}

} // namespace cvn::io
