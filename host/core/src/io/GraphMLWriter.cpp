#include <corvena/Property.h>
#include <corvena/io/GraphExport.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <unordered_map>

namespace cvn {
namespace {

std::string escape(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Shortest round-trip text, independent of the locale.
std::string num(double v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

} // namespace

bool exportGraphML(const Graph &g, const std::string &path, std::string *error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error)
            *error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    const auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
    const auto *color = g.findProperty<ColorProperty>(viewprop::Color);
    const auto *size = g.findProperty<SizeProperty>(viewprop::Size);
    const auto *label = g.findProperty<StringProperty>(viewprop::Label);
    // Under its own name, which the reader takes for the view's (only nodes draw borders).
    const auto *borderWidth = g.findProperty<DoubleProperty>(viewprop::BorderWidth);
    std::vector<const DoubleProperty *> doubles;
    std::vector<const StringProperty *> strings;
    for (const std::string &name : g.propertyNames()) {
        if (viewprop::isViewProperty(name))
            continue;
        if (const auto *d = g.findProperty<DoubleProperty>(name))
            doubles.push_back(d);
        else if (const auto *s = g.findProperty<StringProperty>(name))
            strings.push_back(s);
    }

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";
    const char *nodeKeys[][2] = {{"label", "string"}, {"x", "float"}, {"y", "float"},
                                 {"size", "float"},   {"r", "int"},   {"g", "int"},
                                 {"b", "int"}};
    for (auto &k : nodeKeys)
        out << "  <key attr.name=\"" << k[0] << "\" attr.type=\"" << k[1] << "\" for=\"node\" id=\""
            << k[0] << "\"/>\n";
    if (borderWidth)
        out << "  <key attr.name=\"" << viewprop::BorderWidth
            << "\" attr.type=\"double\" for=\"node\" id=\"" << viewprop::BorderWidth << "\"/>\n";
    for (const char *where : {"node", "edge"}) {
        for (const auto *d : doubles)
            out << "  <key attr.name=\"" << escape(d->getName()) << "\" attr.type=\"double\" for=\""
                << where << "\" id=\"" << where[0] << "_" << escape(d->getName()) << "\"/>\n";
        for (const auto *s : strings)
            out << "  <key attr.name=\"" << escape(s->getName()) << "\" attr.type=\"string\" for=\""
                << where << "\" id=\"" << where[0] << "_" << escape(s->getName()) << "\"/>\n";
    }
    out << "  <graph edgedefault=\"directed\">\n";
    std::unordered_map<unsigned, unsigned> index;
    unsigned i = 0;
    for (node n : g.nodes()) {
        index[n.id] = i;
        out << "    <node id=\"n" << i++ << "\">";
        if (label && !label->getNodeValue(n).empty())
            out << "<data key=\"label\">" << escape(label->getNodeValue(n)) << "</data>";
        if (layout) {
            const Coord &c = layout->getNodeValue(n);
            out << "<data key=\"x\">" << num(c.getX()) << "</data><data key=\"y\">" << num(c.getY())
                << "</data>";
        }
        if (size)
            out << "<data key=\"size\">" << num(size->getNodeValue(n).getW()) << "</data>";
        if (color) {
            const Color &c = color->getNodeValue(n);
            out << "<data key=\"r\">" << int(c.getR()) << "</data><data key=\"g\">" << int(c.getG())
                << "</data><data key=\"b\">" << int(c.getB()) << "</data>";
        }
        if (borderWidth)
            out << "<data key=\"" << viewprop::BorderWidth << "\">"
                << num(borderWidth->getNodeValue(n)) << "</data>";
        for (const auto *d : doubles)
            out << "<data key=\"n_" << escape(d->getName()) << "\">" << num(d->getNodeValue(n))
                << "</data>";
        for (const auto *s : strings)
            if (!s->getNodeValue(n).empty())
                out << "<data key=\"n_" << escape(s->getName()) << "\">"
                    << escape(s->getNodeValue(n)) << "</data>";
        out << "</node>\n";
    }
    for (edge e : g.edges()) {
        auto [s, t] = g.ends(e);
        out << "    <edge source=\"n" << index[s.id] << "\" target=\"n" << index[t.id] << "\">";
        for (const auto *d : doubles)
            if (d->getEdgeValue(e) != d->getEdgeDefaultValue())
                out << "<data key=\"e_" << escape(d->getName()) << "\">" << num(d->getEdgeValue(e))
                    << "</data>";
        for (const auto *st : strings)
            if (!st->getEdgeValue(e).empty())
                out << "<data key=\"e_" << escape(st->getName()) << "\">"
                    << escape(st->getEdgeValue(e)) << "</data>";
        out << "</edge>\n";
    }
    out << "  </graph>\n</graphml>\n";
    out.close();
    if (!out) {
        if (error)
            *error = path + ": write failed";
        return false;
    }
    return true;
}

} // namespace cvn
