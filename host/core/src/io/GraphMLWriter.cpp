/*
 * Writes a graph as GraphML, in terms that the GraphML reader maps back to the view.
 * exportGraphML() first turns properties into Fields, each a key's description with a function
 * giving the text for element i, then writes the keys, the nodes and the edges from them. Apart
 * from positions, a value equal to its key's default comes out as an empty string and is left out.
 * The Fields refer to the graph and to locals of exportGraphML(), so they must not outlive that
 * call.
 */
#include <corvena/Property.h>
#include <corvena/io/GraphExport.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <functional>
#include <unordered_map>

namespace cvn {
namespace {

// One UTF-8 sequence at s[i], or 0 when it is not a valid one (overlong, a surrogate, past
// U+10FFFF, cut).
size_t utf8Length(const std::string &s, size_t i) {
    const auto u = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = u(i);
    // The lead byte gives the length: 0xe2 >> 4 is 14, so three bytes. Continuation bytes and
    // those from 0xf8 up match no case and give 0.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((u(i + k) & 0xc0) != 0x80)
            return 0;
    // These have the right form but no valid value: C0 80 would be an overlong NUL, ED A0 80 the
    // surrogate U+D800, F4 90 80 80 the value U+110000. u(i + 1) is in range because n bytes were
    // found to fit above.
    if ((n == 2 && c < 0xc2) || (n == 3 && c == 0xe0 && u(i + 1) < 0xa0) ||
        (n == 3 && c == 0xed && u(i + 1) >= 0xa0) || (n == 4 && c == 0xf0 && u(i + 1) < 0x90) ||
        (n == 4 && (c > 0xf4 || (c == 0xf4 && u(i + 1) >= 0x90))))
        return 0;
    return n;
}

// Text as XML holds it: markup escaped, line ends and tabs as references (a reader would
// normalise them), and what XML 1.0 cannot hold (control characters, bytes that are no UTF-8)
// as U+FFFD.
std::string escape(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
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
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\xef\xbf\xbd";
            } else if (const size_t n = utf8Length(s, i); n == 0) {
                // One U+FFFD per bad byte, as i then moves by one: the cut sequence E2 82 at the
                // end of a string gives two.
                out += "\xef\xbf\xbd";
            } else {
                out.append(s, i, n);
                // i already stands after the sequence, so continue skips the ++i below.
                i += n;
                continue;
            }
        }
        ++i;
    }
    return out;
}

// Shortest round-trip text, independent of the locale.
std::string num(double v) {
    // The shortest form of a double has at most 24 characters, as in -1.7976931348623157e+308, so
    // 32 are enough.
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

// Attribute names the reader takes for the view's fields of nodes or edges: the graph's own
// properties of these names are written as "file_NAME", as the reader stores them then.
bool liftedName(const std::string &n, bool nodes) {
    // The two lists differ: a property "size" becomes "file_size" on nodes but keeps its name on
    // edges, and "width" the other way round.
    static const char *const onNodes[] = {"x", "y", "z",     "size",  "r",  "g",
                                          "b", "a", "label", "color", "id", "borderWidth"};
    static const char *const onEdges[] = {"width", "label", "color", "r", "g", "b", "a", "id"};
    const auto has = [&n](const auto &list) {
        return std::any_of(std::begin(list), std::end(list),
                           [&n](const char *w) { return n == w; });
    };
    return nodes ? has(onNodes) : has(onEdges);
}

// A key and its values on nodes or edges: written only where a value is not the default.
struct Field {
    // id joins a <data> to its key, while name is the attribute's name, which a node key and an
    // edge key may share. An empty defaultText means that the key declares no default.
    std::string id, name, type, defaultText;
    std::function<std::string(unsigned)> value; // by element index; empty: the default
};

void writeKeys(std::ostream &out, const std::vector<Field> &fields, const char *where) {
    for (const Field &f : fields) {
        out << "  <key attr.name=\"" << escape(f.name) << "\" attr.type=\"" << f.type << "\" for=\""
            << where << "\" id=\"" << escape(f.id) << "\"";
        if (f.defaultText.empty()) {
            out << "/>\n";
        } else {
            out << "><default>" << escape(f.defaultText) << "</default></key>\n";
        }
    }
}

void writeValues(std::ostream &out, const std::vector<Field> &fields, unsigned i) {
    for (const Field &f : fields) {
        const std::string v = f.value(i);
        if (!v.empty())
            out << "<data key=\"" << escape(f.id) << "\">" << escape(v) << "</data>";
    }
}

// r, g, b (and a, when some alpha is not opaque) of a colour property on nodes or edges.
template <class Elements, class Value, class Default>
void colourFields(std::vector<Field> &fields, const std::string &prefix, const Elements &elements,
                  Value value, Default defaultValue) {
    // Looks at the default and then at the elements, since alpha becomes a key for all of them or
    // for none.
    bool translucent = defaultValue().getA() != 255;
    for (const auto &e : elements)
        translucent = translucent || value(e).getA() != 255;
    const char *channels[] = {"r", "g", "b", "a"};
    for (int c = 0; c < (translucent ? 4 : 3); ++c) {
        const auto channel = [c](const Color &col) {
            return int(c == 0   ? col.getR()
                       : c == 1 ? col.getG()
                       : c == 2 ? col.getB()
                                : col.getA());
        };
        const int fallback = channel(defaultValue());
        // With a default of (255, 0, 0), an element of (255, 128, 0) writes just g = 128. elements
        // is captured by reference and has to live as long as the field; the rest is copied.
        fields.push_back({prefix + channels[c], channels[c], "int", std::to_string(fallback),
                          [&elements, value, channel, fallback](unsigned i) {
                              const int v = channel(value(elements[i]));
                              return v == fallback ? std::string() : std::to_string(v);
                          }});
    }
}

} // namespace

bool exportGraphML(const Graph &g, std::ostream &out) {
    const auto &nodes = g.nodes();
    const auto &edges = g.edges();
    const auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
    const auto *color = g.findProperty<ColorProperty>(viewprop::Color);
    const auto *size = g.findProperty<SizeProperty>(viewprop::Size);
    const auto *label = g.findProperty<StringProperty>(viewprop::Label);
    // Under its own name, which the reader takes for the view's (only nodes draw borders).
    const auto *borderWidth = g.findProperty<DoubleProperty>(viewprop::BorderWidth);

    std::vector<Field> onNodes, onEdges;
    // text and number give the empty string for a default, which writeValues() leaves out.
    const auto text = [](const std::string &v, const std::string &fallback) {
        return v == fallback ? std::string() : v;
    };
    const auto number = [](double v, double fallback) {
        return v == fallback ? std::string() : num(v);
    };
    if (label) {
        // n and e are captured by value because they end with this block, while the fields are
        // used further down. nodes, edges and label last until the function returns.
        const std::string n = label->getNodeDefaultValue(), e = label->getEdgeDefaultValue();
        onNodes.push_back({"label", "label", "string", n,
                           [&, n](unsigned i) { return text(label->getNodeValue(nodes[i]), n); }});
        // The "e_" prefix keeps the edge key's id apart from the node key's, though both are named
        // "label".
        onEdges.push_back({"e_label", "label", "string", e,
                           [&, e](unsigned i) { return text(label->getEdgeValue(edges[i]), e); }});
    }
    if (layout) {
        // z is written when at least one node has a z other than 0; a flat drawing gets x and y
        // alone.
        bool depth = false;
        for (node n : nodes)
            depth = depth || layout->getNodeValue(n).getZ() != 0;
        for (int axis = 0; axis < (depth ? 3 : 2); ++axis) {
            const char *name = axis == 0 ? "x" : axis == 1 ? "y" : "z";
            // Every node's: a position equal to another's is no default.
            onNodes.push_back({name, name, "float", "", [&, axis](unsigned i) {
                                   return num(layout->getNodeValue(nodes[i])[axis]);
                               }});
        }
    }
    if (size) {
        // A size is written as its W component alone.
        const double n = size->getNodeDefaultValue().getW(), e = size->getEdgeDefaultValue().getW();
        onNodes.push_back({"size", "size", "float", num(n), [&, n](unsigned i) {
                               return number(size->getNodeValue(nodes[i]).getW(), n);
                           }});
        onEdges.push_back({"e_width", "width", "float", num(e), [&, e](unsigned i) {
                               return number(size->getEdgeValue(edges[i]).getW(), e);
                           }});
    }
    if (color) {
        colourFields(
            onNodes, "", nodes, [color](node n) { return color->getNodeValue(n); },
            [color] { return color->getNodeDefaultValue(); });
        colourFields(
            onEdges, "e_", edges, [color](edge e) { return color->getEdgeValue(e); },
            [color] { return color->getEdgeDefaultValue(); });
    }
    if (borderWidth) {
        const double n = borderWidth->getNodeDefaultValue();
        onNodes.push_back(
            {viewprop::BorderWidth, viewprop::BorderWidth, "double", num(n),
             [&, n](unsigned i) { return number(borderWidth->getNodeValue(nodes[i]), n); }});
    }
    for (const std::string &name : g.propertyNames()) {
        if (viewprop::isViewProperty(name))
            continue;
        const auto keyName = [&name](bool forNodes) {
            return liftedName(name, forNodes) ? "file_" + name : name;
        };
        // A property becomes two keys, one for nodes and one for edges. One that is neither double
        // nor string matches neither test and is left out.
        if (const auto *d = g.findProperty<DoubleProperty>(name)) {
            const double n = d->getNodeDefaultValue(), e = d->getEdgeDefaultValue();
            // d and n are copied into the function since both end before the values are written.
            // keyName() runs at once, while its reference to name still holds.
            onNodes.push_back({"n_" + name, keyName(true), "double", num(n), [&, d, n](unsigned i) {
                                   return number(d->getNodeValue(nodes[i]), n);
                               }});
            onEdges.push_back(
                {"e_" + name, keyName(false), "double", num(e),
                 [&, d, e](unsigned i) { return number(d->getEdgeValue(edges[i]), e); }});
        } else if (const auto *s = g.findProperty<StringProperty>(name)) {
            const std::string n = s->getNodeDefaultValue(), e = s->getEdgeDefaultValue();
            onNodes.push_back({"n_" + name, keyName(true), "string", n, [&, s, n](unsigned i) {
                                   return text(s->getNodeValue(nodes[i]), n);
                               }});
            onEdges.push_back({"e_" + name, keyName(false), "string", e, [&, s, e](unsigned i) {
                                   return text(s->getEdgeValue(edges[i]), e);
                               }});
        }
    }

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";
    // Keys come before the graph, as the reader skips values whose key it has not met yet.
    writeKeys(out, onNodes, "node");
    writeKeys(out, onEdges, "edge");
    out << "  <graph edgedefault=\"directed\">\n";
    // Maps a node's own id to its place in the file: nodes with ids 4 and 9 become n0 and n1, and
    // an edge from 9 to 4 gets source n1 and target n0. The node loop has to fill it before the
    // edges look it up.
    std::unordered_map<unsigned, unsigned> index;
    for (unsigned i = 0; i < nodes.size(); ++i) {
        index[nodes[i].id] = i;
        out << "    <node id=\"n" << i << "\">";
        writeValues(out, onNodes, i);
        out << "</node>\n";
    }
    for (unsigned i = 0; i < edges.size(); ++i) {
        auto [s, t] = g.ends(edges[i]);
        out << "    <edge source=\"n" << index[s.id] << "\" target=\"n" << index[t.id] << "\">";
        writeValues(out, onEdges, i);
        out << "</edge>\n";
    }
    out << "  </graph>\n</graphml>\n";
    // A stream stays failed after an error, so one test at the end covers all the writes.
    return bool(out);
}

bool exportGraphML(const Graph &g, const std::string &path, std::string *error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        // error may be null; the false result alone then tells of the failure.
        if (error)
            *error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    exportGraphML(g, out);
    // Closing flushes what is still buffered and can fail itself, so the test comes after it. That
    // test also catches earlier write errors, which is why the result of the call above is not
    // used.
    out.close();
    if (!out) {
        if (error)
            *error = path + ": write failed";
        return false;
    }
    return true;
}

} // namespace cvn
