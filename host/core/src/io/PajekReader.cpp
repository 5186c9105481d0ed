// Pajek: read here rather than by igraph, whose grammar refuses much of what is in
// circulation (extra fields on vertex lines, *Description and other sections, text before
// the first section). Only what the file holds is stored: a declared vertex count is checked
// against the limit but nothing is reserved for it.

#include "ImportInternal.h"

#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <unordered_map>

namespace cvn::io {
namespace {

// A few bytes could otherwise ask for gigabytes of nodes.
constexpr unsigned long long kMaxVertices = 1ull << 24;

struct Token {
    std::string text;
    bool quoted = false;
};

// The carriage return counts as a separator because the file is opened in binary mode: on CRLF
// files getline leaves it at the end of the line, where it would otherwise stick to the last
// token.
bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Splits at separators, except inside a token that starts with a double quote: `1 "New York" 0.5`
// gives three tokens, the second one quoted and without its quotes. A quote in the middle of a
// word is an ordinary character, and there is no escape for a quote inside quotes.
std::vector<Token> split(const std::string &line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSeparator(line[i]))
            ++i;
        if (i >= line.size())
            break;
        Token t;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            // Without a closing quote the token takes the rest of the line, and i then stops at
            // the end instead of stepping over a quote that is not there.
            const size_t end = close == std::string::npos ? line.size() : close;
            t.text = line.substr(i + 1, end - i - 1);
            t.quoted = true;
            i = end == line.size() ? end : end + 1;
        } else {
            const size_t start = i;
            while (i < line.size() && !isSeparator(line[i]))
                ++i;
            t.text = line.substr(start, i - start);
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::string lower(std::string s) {
    // std::tolower is undefined for negative values, which bytes of UTF-8 text are where char is
    // signed; hence the cast.
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Digits only: no sign, no spaces, no exponent. Saturates just above the limit.
std::optional<unsigned long long> parseCount(const std::string &s) {
    if (s.empty())
        return std::nullopt;
    unsigned long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Capping in every round keeps n * 10 from overflowing however many digits follow.
        // "99999999999" ends as 16777217, one above the limit, so callers still see it as too
        // large instead of as some wrapped-around small number.
        n = std::min(n * 10 + unsigned(c - '0'), kMaxVertices + 1);
    }
    return n;
}

// A quoted token is text even when it holds digits, so "12" in quotes never passes for a
// coordinate, a weight or a matrix entry.
std::optional<double> number(const Token &t) {
    if (t.quoted)
        return std::nullopt;
    return parseNumber(t.text);
}

// Tells a parameter key from a number or a quoted value by its first character: an unquoted token
// that starts with a letter or an underscore.
bool isWord(const Token &t) {
    const auto c = t.text.empty() ? 0 : static_cast<unsigned char>(t.text[0]);
    return !t.quoted && (std::isalpha(c) || c == '_');
}

// Each channel is what its ink and the black leave of 255. For mahogany (0, .85, .87, .35), red is
// 255 * 1 * .65, about 166, green 255 * .15 * .65, about 25, and blue 255 * .13 * .65, about 22.
Color fromCmyk(double c, double m, double y, double k) {
    auto ch = [k](double v) { return clampChannel(255.0 * (1 - v) * (1 - k)); };
    return Color(ch(c), ch(m), ch(y));
}

// Pajek's colour names (the dvips set), from their CMYK definitions.
const std::unordered_map<std::string, Color> &colourNames() {
    // Built on the first call and shared from then on. The keys are in lower case, so a name must
    // go through lower() before the lookup, as colour() does.
    static const std::unordered_map<std::string, Color> names = [] {
        struct Def {
            const char *name;
            double c, m, y, k;
        };
        static const Def defs[] = {
            {"greenyellow", .15, 0, .69, 0},
            {"yellow", 0, 0, 1, 0},
            {"goldenrod", 0, .10, .84, 0},
            {"dandelion", 0, .29, .84, 0},
            {"apricot", 0, .32, .52, 0},
            {"peach", 0, .50, .70, 0},
            {"melon", 0, .46, .50, 0},
            {"yelloworange", 0, .42, 1, 0},
            {"orange", 0, .61, .87, 0},
            {"burntorange", 0, .51, 1, 0},
            {"bittersweet", 0, .75, 1, .24},
            {"redorange", 0, .77, .87, 0},
            {"mahogany", 0, .85, .87, .35},
            {"maroon", 0, .87, .68, .32},
            {"brickred", 0, .89, .94, .28},
            {"red", 0, 1, 1, 0},
            {"orangered", 0, 1, .50, 0},
            {"rubinered", 0, 1, .13, 0},
            {"wildstrawberry", 0, .96, .39, 0},
            {"salmon", 0, .53, .38, 0},
            {"carnationpink", 0, .63, 0, 0},
            {"magenta", 0, 1, 0, 0},
            {"violetred", 0, .81, 0, 0},
            {"rhodamine", 0, .82, 0, 0},
            {"mulberry", .34, .90, 0, .02},
            {"redviolet", .07, .90, 0, .34},
            {"fuchsia", .47, .91, 0, .08},
            {"lavender", 0, .48, 0, 0},
            {"thistle", .12, .59, 0, 0},
            {"orchid", .32, .64, 0, 0},
            {"darkorchid", .40, .80, .20, 0},
            {"purple", .45, .86, 0, 0},
            {"plum", .50, 1, 0, 0},
            {"violet", .79, .88, 0, 0},
            {"royalpurple", .75, .90, 0, 0},
            {"blueviolet", .86, .91, 0, .04},
            {"periwinkle", .57, .55, 0, 0},
            {"cadetblue", .62, .57, .23, 0},
            {"cornflowerblue", .65, .13, 0, 0},
            {"midnightblue", .98, .13, 0, .43},
            {"navyblue", .94, .54, 0, 0},
            {"royalblue", 1, .50, 0, 0},
            {"blue", 1, 1, 0, 0},
            {"cerulean", .94, .11, 0, 0},
            {"cyan", 1, 0, 0, 0},
            {"processblue", .96, 0, 0, 0},
            {"skyblue", .62, 0, .12, 0},
            {"turquoise", .85, 0, .20, 0},
            {"tealblue", .86, 0, .34, .02},
            {"aquamarine", .82, 0, .30, 0},
            {"bluegreen", .85, 0, .33, 0},
            {"emerald", 1, 0, .50, 0},
            {"junglegreen", .99, 0, .52, 0},
            {"seagreen", .69, 0, .50, 0},
            {"green", 1, 0, 1, 0},
            {"forestgreen", .91, 0, .88, .12},
            {"pinegreen", .92, 0, .59, .25},
            {"limegreen", .50, 0, 1, 0},
            {"yellowgreen", .44, 0, .74, 0},
            {"springgreen", .26, 0, .76, 0},
            {"olivegreen", .64, 0, .95, .40},
            {"rawsienna", 0, .72, 1, .45},
            {"sepia", 0, .83, 1, .70},
            {"brown", 0, .81, 1, .60},
            {"tan", .14, .42, .56, 0},
            {"gray", 0, 0, 0, .50},
            {"grey", 0, 0, 0, .50},
            {"black", 0, 0, 0, 1},
            {"white", 0, 0, 0, 0},
        };
        std::unordered_map<std::string, Color> m;
        for (const Def &d : defs)
            m.emplace(d.name, fromCmyk(d.c, d.m, d.y, d.k));
        // Gray05 ... Gray95: that share of black.
        for (int p = 5; p < 100; p += 5) {
            // The zero is needed for 5 alone, giving "gray05"; 25 gives "gray25" with k = .25,
            // about 191 in each channel. Only the plain name also has the spelling "grey".
            const std::string n = std::string("gray") + (p < 10 ? "0" : "") + std::to_string(p);
            m.emplace(n, fromCmyk(0, 0, 0, p / 100.0));
        }
        return m;
    }();
    return names;
}

// Sections that have a *Vertices line of their own.
bool hasOwnVertices(const std::string &section) {
    // Expects the name in lower case without its '*'. Both line(), which counts networks, and
    // header(), which skips sections, rely on this list to tell such a *Vertices line from one
    // that starts a network.
    return section == "partition" || section == "vector" || section == "permutation" ||
           section == "cluster" || section == "hierarchy";
}

// Vertex shapes, written without a value.
bool isShape(const std::string &w) {
    static const std::set<std::string> shapes = {"ellipse",  "box",   "diamond",
                                                 "triangle", "cross", "empty"};
    return shapes.count(w) > 0;
}

// A value per element, kept sparse until the end.
struct SparseAttribute {
    // Pairs of element index and text in file order; an element may occur more than once. Whether
    // the values are numbers is decided in toAttribute(), once all of them are known.
    std::vector<std::pair<size_t, std::string>> values;
};

// Parses one network line by line. line() follows the '*' headers to know the network and section
// it is in and hands each data line to that section's method. Edges go straight into g_, while
// vertex lines, weights and other parameters are gathered here until finish() turns them into g_'s
// arrays and attributes. Lines must come in file order, with finish() called once after the last;
// after a false from either, err_ holds the reason and reading must stop.
class PajekReader {
public:
    /// wanted: the network to read, from 0.
    PajekReader(RawGraph &g, ReadError &err, std::vector<std::string> &warnings, unsigned wanted)
        : g_(g), err_(err), warnings_(warnings), wanted_(wanted) {}

    bool line(long no, const std::string &text);
    bool finish();

private:
    // None holds until the first section of a network, and again after each *Network line; Skip
    // drops data lines until the next header that changes the section.
    enum class Section { None, Vertices, Edges, EdgesList, Matrix, Skip };

    bool fail(long no, std::string message) {
        err_ = {std::move(message), no};
        return false;
    }
    void warn(long no, const std::string &message) {
        warnings_.push_back("line " + std::to_string(no) + ": " + message);
    }
    bool header(long no, const std::vector<Token> &t);
    // The network the lines belong to now is the one asked for.
    bool reading() const { return (networks_.empty() ? 0 : networks_.size() - 1) == wanted_; }
    bool vertexLine(long no, const std::vector<Token> &t);
    bool edgeLine(long no, const std::vector<Token> &t);
    bool listLine(long no, const std::vector<Token> &t);
    bool matrixLine(long no, const std::vector<Token> &t);
    // The 0-based index of the vertex numbered by t; false (with the error) when t is none.
    bool vertex(long no, const Token &t, unsigned &index);
    void addEdge(unsigned s, unsigned t, double weight);
    std::optional<Color> colour(long no, const Token &t);
    // Reads the "key value" pairs from t[i] on, for a vertex (onNodes) or an edge.
    void parameters(long no, const std::vector<Token> &t, size_t i, bool onNodes, size_t index);

    RawGraph &g_;
    ReadError &err_;
    std::vector<std::string> &warnings_;
    Section section_ = Section::None;
    // haveVertices_ is never reset: header() sees only the lines of the one network being read.
    // sawSection_ merely chooses between two error messages in finish().
    bool haveVertices_ = false, sawSection_ = false, warnedPreamble_ = false;
    bool skipOwnVertices_ = false; // a skipped section whose own *Vertices line follows
    // The networks so far, by name; an unnamed one (a *Vertices line before any *Network)
    // counts too.
    std::vector<std::string> networks_;
    size_t wanted_;
    // Kept up to date in every network, skipped ones too, since the count of networks depends on
    // it; skipOwnVertices_ changes only in the network being read.
    bool ownVertices_ = false; // the last section has a *Vertices line of its own
    // count_ is at most kMaxVertices, which is what makes the casts of counts and indices to
    // unsigned lossless. firstMode_ is 0 for an ordinary network and otherwise the size of the
    // first mode, whose vertices come first.
    unsigned long long count_ = 0, firstMode_ = 0;
    unsigned matrixRow_ = 0;
    // Shared by both warnings in parameters(), so a file gets one of them at most.
    bool ignoredWords_ = false;
    std::set<std::string> unknownColours_;

    // One entry per vertex line, not per vertex: the entries are in file order, and a vertex may
    // have several or none.
    struct Vertex {
        unsigned index;
        std::string label;
        float x = kMissing, y = kMissing, z = kMissing;
        std::optional<Color> fill, border;
    };
    std::vector<Vertex> vertices_;
    // Parallel to g_.edges, so edges must be added through addEdge() only.
    std::vector<double> weights_;
    size_t nanWeights_ = 0; // "nan": left out of the attribute, counted for its warning
    // Set by an explicit weight on an edge line or a matrix entry other than 1. While it is false
    // the weights are all the implied 1, and finish() writes no weight attribute.
    bool anyWeight_ = false;
    // Ordered maps, so the attributes come out sorted by name whatever their order in the file.
    std::map<std::string, SparseAttribute> nodeAttrs_, edgeAttrs_;
};

bool PajekReader::line(long no, const std::string &text) {
    size_t i = 0;
    while (i < text.size() && isSeparator(text[i]))
        ++i;
    if (i == text.size() || text[i] == '%')
        return true;
    // The line has a character that is no separator, so there is at least one token; the section
    // methods use t[0] without checking.
    const std::vector<Token> t = split(text);
    if (text[i] == '*') {
        const std::string name = lower(t[0].text);
        if (name == "*network") {
            // A project's networks follow one another, each from its *Network line (the
            // first may have none); only the one asked for is read.
            std::string label;
            for (size_t k = 1; k < t.size(); ++k)
                label += (k > 1 ? " " : "") + t[k].text;
            // A network without a name is stored too, with an empty string: the position in this
            // list is the network's number.
            networks_.push_back(std::move(label));
            ownVertices_ = false;
            section_ = Section::None;
            return true;
        }
        // After `*Partition`, the next *Vertices line belongs to the partition and starts no
        // network. Otherwise a *Vertices line with no *Network before it opens an unnamed one. So
        // `*Vertices 5`, `*Partition p`, `*Vertices 5` is a single network. This runs before the
        // reading() test because networks that are not wanted must be counted as well.
        if (name != "*vertices")
            ownVertices_ = hasOwnVertices(name.substr(1));
        else if (ownVertices_)
            ownVertices_ = false;
        else if (networks_.empty())
            networks_.emplace_back();
        // Headers of other networks never reach header(), so their vertex counts do not clash with
        // the wanted one and their unknown sections give no warnings.
        if (!reading())
            return true;
        return header(no, t);
    }
    if (!reading())
        return true;
    switch (section_) {
    case Section::None:
        if (!warnedPreamble_)
            warn(no, "text before the first '*' line ignored");
        warnedPreamble_ = true;
        return true;
    case Section::Skip:
        return true;
    case Section::Vertices:
        return vertexLine(no, t);
    case Section::Edges:
        return edgeLine(no, t);
    case Section::EdgesList:
        return listLine(no, t);
    case Section::Matrix:
        return matrixLine(no, t);
    }
    return true;
}

bool PajekReader::header(long no, const std::vector<Token> &t) {
    const std::string name = lower(t[0].text.substr(1));
    sawSection_ = true;
    if (name == "vertices") {
        // The section stays Skip, so the values after this line are dropped as well. Clearing the
        // flag lets it swallow one *Vertices line only; the next is judged as the network's own.
        if (section_ == Section::Skip && skipOwnVertices_) {
            skipOwnVertices_ = false; // the skipped partition's or vector's own count
            return true;
        }
        // Another count would put the vertex numbers already checked against the first one in
        // doubt.
        if (haveVertices_)
            return fail(no, "a second '*Vertices' line");
        if (t.size() < 2)
            return fail(no, quoted(t[0].text) + " without the number of vertices");
        const auto n = parseCount(t[1].text);
        if (!n)
            return fail(no, quoted(t[1].text) + " is not a number of vertices");
        if (*n > kMaxVertices)
            return fail(no, "more than " + std::to_string(kMaxVertices) + " vertices (" +
                                quoted(t[1].text) + ")");
        // A second number makes the network two-mode: `*Vertices 5 2` has vertices 1 and 2 in the
        // first mode and 3 to 5 in the second. A 0 here leaves it an ordinary network.
        if (t.size() >= 3) {
            const auto m = parseCount(t[2].text);
            if (!m)
                return fail(no, quoted(t[2].text) + " is not a number of vertices");
            if (*m > *n)
                return fail(no, "the first mode has " + t[2].text + " vertices, more than the " +
                                    t[1].text + " in all");
            firstMode_ = *m;
        }
        count_ = *n;
        haveVertices_ = true;
        section_ = Section::Vertices;
        return true;
    }
    const bool edges = name == "edges" || name == "arcs";
    const bool lists = name == "edgeslist" || name == "arcslist";
    const bool matrix = name == "matrix";
    if (edges || lists || matrix) {
        // vertex() and matrixLine() check against count_, so the count has to be known before any
        // edge is read.
        if (!haveVertices_)
            return fail(no, quoted(t[0].text) + " before the '*Vertices' line");
        section_ = edges ? Section::Edges : lists ? Section::EdgesList : Section::Matrix;
        // Rows are counted from each header, so a further *Matrix section starts at the first row
        // again and adds its edges to those already read.
        matrixRow_ = 0;
        return true;
    }
    warn(no, "section " + quoted(t[0].text) + " skipped");
    section_ = Section::Skip;
    skipOwnVertices_ = hasOwnVertices(name);
    return true;
}

bool PajekReader::vertex(long no, const Token &t, unsigned &index) {
    const auto n = parseCount(t.text);
    if (!n || t.quoted)
        return fail(no, quoted(t.text) + " is not a vertex number");
    // A number too long for the type has been capped above kMaxVertices, and count_ never exceeds
    // that, so it is refused here and cannot turn into a valid index.
    if (*n < 1 || *n > count_)
        return fail(no, "vertex " + quoted(t.text) + " does not exist (the file declares " +
                            std::to_string(count_) + " vertices)");
    index = unsigned(*n - 1);
    return true;
}

std::optional<Color> PajekReader::colour(long no, const Token &t) {
    // A '#' text that does not parse as a hex colour falls through to the names and ends in the
    // same warning as an unknown name.
    if (!t.text.empty() && t.text[0] == '#')
        if (auto c = parseHexColor(t.text))
            return c;
    const auto &names = colourNames();
    const auto it = names.find(lower(t.text));
    if (it != names.end())
        return it->second;
    // One warning per spelling, however many elements use it; these elements are left without a
    // colour of their own.
    if (unknownColours_.insert(t.text).second)
        warn(no, "unknown colour " + quoted(t.text) + " ignored");
    return std::nullopt;
}

// For a vertex, its entry must already be the last in vertices_; for an edge, index must already
// be in g_.edges, as the arrays are sized from it. `box ic Red size 2` on a vertex line sets the
// shape to "box", the fill to red and an attribute "size" to "2".
void PajekReader::parameters(long no, const std::vector<Token> &t, size_t i, bool onNodes,
                             size_t index) {
    while (i < t.size()) {
        if (!isWord(t[i])) {
            if (!ignoredWords_)
                warn(no, quoted(t[i].text) + " ignored (not a keyword)");
            ignoredWords_ = true;
            ++i;
            continue;
        }
        const std::string key = lower(t[i].text);
        // Shapes are tested before the check for a missing value, since a shape may well be the
        // last word on the line.
        if (onNodes && isShape(key)) {
            nodeAttrs_["shape"].values.emplace_back(index, key);
            ++i;
            continue;
        }
        if (i + 1 >= t.size()) {
            if (!ignoredWords_)
                warn(no, quoted(t[i].text) + " without a value ignored");
            ignoredWords_ = true;
            break;
        }
        // Whatever token follows a key is its value, even one that looks like a key itself. Past
        // this point the key is t[i - 2], whose original spelling names the attribute.
        const Token &value = t[i + 1];
        i += 2;
        if (onNodes && (key == "ic" || key == "bc")) {
            if (const auto c = colour(no, value))
                (key == "ic" ? vertices_.back().fill : vertices_.back().border) = c;
        } else if (!onNodes && key == "c") {
            if (const auto c = colour(no, value)) {
                // The array comes into being with the first coloured edge and then grows to the
                // edges read so far; earlier edges get empty entries, and finish() pads it for the
                // later ones.
                g_.edgeColor.resize(g_.edges.size());
                g_.edgeColor[index] = c;
            }
        } else if (!onNodes && key == "w") {
            if (const auto w = number(value)) {
                g_.edgeWidth.resize(g_.edges.size(), kMissing);
                g_.edgeWidth[index] = float(*w);
                g_.edgeWidthRelative = true;
            }
        } else if (!onNodes && key == "l") {
            g_.edgeLabels.resize(g_.edges.size());
            g_.edgeLabels[index] = value.text;
        } else {
            (onNodes ? nodeAttrs_ : edgeAttrs_)[t[i - 2].text].values.emplace_back(index,
                                                                                   value.text);
        }
    }
}

bool PajekReader::vertexLine(long no, const std::vector<Token> &t) {
    unsigned index = 0;
    if (!vertex(no, t[0], index))
        return false;
    // Added before parameters() runs, which writes the fill and border colours to the last entry.
    vertices_.push_back({index, {}, kMissing, kMissing, kMissing, {}, {}});
    Vertex &v = vertices_.back();
    size_t i = 1;
    if (i < t.size()) // the label, quoted or a single word
        v.label = t[i++].text;
    // Takes up to three numbers and stops at the first token that is none: in `1 "a" 0.5 0.2 ic
    // Red`, x and y are set, z stays missing and the parameters start at `ic`.
    float *coords[] = {&v.x, &v.y, &v.z};
    for (float *c : coords) {
        if (i >= t.size())
            break;
        const auto x = number(t[i]);
        if (!x)
            break;
        *c = float(*x);
        ++i;
    }
    parameters(no, t, i, true, index);
    return true;
}

void PajekReader::addEdge(unsigned s, unsigned t, double weight) {
    g_.edges.emplace_back(s, t);
    weights_.push_back(weight);
    // Adds 1 for a NaN weight and 0 for any other.
    nanWeights_ += std::isnan(weight);
}

bool PajekReader::edgeLine(long no, const std::vector<Token> &t) {
    if (t.size() < 2)
        return fail(no, "an edge needs two vertex numbers (" + quoted(t[0].text) + " alone)");
    unsigned s = 0, e = 0;
    if (!vertex(no, t[0], s) || !vertex(no, t[1], e))
        return false;
    size_t i = 2;
    double weight = 1.0;
    if (i < t.size()) {
        // The weight may be left out: in `1 2 c Blue` the third token is a word, so the weight
        // stays 1 and the parameters start there. Anything that is neither a number nor a word is
        // an error.
        if (const auto w = number(t[i])) {
            weight = *w;
            anyWeight_ = true;
            ++i;
        } else if (!isWord(t[i])) {
            return fail(no, quoted(t[i].text) + " is not a weight");
        }
    }
    // The edge has to exist before its parameters are read, as they are stored under its index.
    addEdge(s, e, weight);
    parameters(no, t, i, false, g_.edges.size() - 1);
    return true;
}

// The first number is the source of an edge to each of the others: `3 1 5` gives the edges 3-1 and
// 3-5. A line with the source alone is checked and adds nothing.
bool PajekReader::listLine(long no, const std::vector<Token> &t) {
    unsigned s = 0;
    if (!vertex(no, t[0], s))
        return false;
    for (size_t i = 1; i < t.size(); ++i) {
        unsigned e = 0;
        if (!vertex(no, t[i], e))
            return false;
        addEdge(s, e, 1.0);
    }
    return true;
}

bool PajekReader::matrixLine(long no, const std::vector<Token> &t) {
    // A two-mode matrix has a row per first-mode vertex and a column per second-mode one.
    const unsigned long long rows = firstMode_ > 0 ? firstMode_ : count_;
    const unsigned long long cols = firstMode_ > 0 ? count_ - firstMode_ : count_;
    // With 5 vertices, 2 of them in the first mode, there are 2 rows, 3 columns and an offset of
    // 2: the third entry of the first row becomes the edge from index 0 to index 4. Without modes
    // the matrix is square and the offset 0.
    const unsigned offset = firstMode_ > 0 ? unsigned(firstMode_) : 0;
    if (matrixRow_ >= rows)
        return fail(no, "the matrix has more than " + std::to_string(rows) + " rows");
    if (t.size() > cols)
        warn(no, "matrix row longer than " + std::to_string(cols) + " entries; the rest ignored");
    for (size_t j = 0; j < t.size() && j < cols; ++j) {
        const auto v = number(t[j]);
        if (!v)
            return fail(no, quoted(t[j].text) + " is not a number");
        // Zero means no edge. NaN compares unequal to zero, so without the isfinite() test it
        // would become one.
        if (*v != 0 && std::isfinite(*v)) {
            addEdge(matrixRow_, offset + unsigned(j), *v);
            if (*v != 1)
                anyWeight_ = true;
        }
    }
    ++matrixRow_;
    return true;
}

// The values of one key as an attribute of `count` elements: numeric when every value is a
// number.
RawAttribute toAttribute(const std::string &name, bool onNodes, const SparseAttribute &a,
                         size_t count) {
    RawAttribute out;
    out.name = name;
    out.onNodes = onNodes;
    // A single value that is not a number makes the whole attribute text, and its numbers are then
    // kept as they were written.
    out.numeric = std::all_of(a.values.begin(), a.values.end(),
                              [](const auto &v) { return parseNumber(v.second).has_value(); });
    for (const auto &[i, text] : a.values) {
        if (i >= count)
            continue;
        if (out.numeric)
            out.numbers.emplace_back(unsigned(i), *parseNumber(text));
        else if (!text.empty())
            out.texts.emplace_back(unsigned(i), text);
    }
    return out;
}

bool PajekReader::finish() {
    // Network 0 passes even when no network was found, so that a file of another format gets the
    // '*Vertices' message further down instead of this one.
    if (wanted_ > 0 && wanted_ >= networks_.size())
        return fail(0, "there is no network " + std::to_string(wanted_ + 1) + ": the file holds " +
                           std::to_string(std::max<size_t>(1, networks_.size())) +
                           (networks_.size() > 1 ? " networks" : " network"));
    if (networks_.size() > 1) {
        std::string names;
        for (size_t i = 0; i < networks_.size() && i < 5; ++i)
            names += (i ? ", " : "") + std::to_string(i + 1) + " " + quoted(networks_[i]);
        if (networks_.size() > 5)
            names += ", ...";
        warnings_.push_back("the file holds " + std::to_string(networks_.size()) + " networks (" +
                            names + "); network " + std::to_string(wanted_ + 1) + " " +
                            quoted(networks_[wanted_]) + " is read");
        g_.networks = networks_;
    }
    if (!haveVertices_)
        return fail(0,
                    sawSection_ ? "no '*Vertices' line" : "not a Pajek file (no '*Vertices' line)");
    g_.nodeCount = unsigned(count_);
    // Per-vertex arrays only as long as the vertex lines reach; the builder fills the rest.
    size_t reach = 0;
    // An array is filled only if some vertex line has a value for it, and otherwise stays empty,
    // which in RawGraph means that the file has none. A z without a finite x or y does not count
    // as a position.
    bool anyCoord = false, anyFill = false, anyBorder = false, anyLabel = false;
    for (const Vertex &v : vertices_) {
        reach = std::max<size_t>(reach, v.index + 1);
        anyCoord = anyCoord || std::isfinite(v.x) || std::isfinite(v.y);
        anyFill = anyFill || v.fill.has_value();
        anyBorder = anyBorder || v.border.has_value();
        anyLabel = anyLabel || !v.label.empty();
    }
    if (anyCoord) {
        g_.x.assign(reach, kMissing);
        g_.y.assign(reach, kMissing);
        g_.z.assign(reach, kMissing);
    }
    if (anyFill || firstMode_ > 0)
        g_.nodeColor.assign(firstMode_ > 0 ? size_t(count_) : reach, std::nullopt);
    if (anyBorder)
        g_.borderColor.assign(reach, std::nullopt);
    if (anyLabel)
        g_.labels.assign(reach, std::string());
    // Goes through the vertex lines in file order, so for a repeated vertex the last line decides,
    // including the fields it leaves out.
    for (const Vertex &v : vertices_) {
        if (anyCoord) {
            // Pajek's frame has y growing downwards, the view's upwards (0 - y keeps 0 at +0).
            g_.x[v.index] = v.x;
            g_.y[v.index] = 0.f - v.y;
            g_.z[v.index] = v.z;
        }
        if (anyFill || firstMode_ > 0)
            g_.nodeColor[v.index] = v.fill;
        if (anyBorder)
            g_.borderColor[v.index] = v.border;
        if (anyLabel)
            g_.labels[v.index] = v.label;
    }
    // The arrays end at the last edge that had such a parameter; they are brought to the full
    // number of edges here, as RawGraph requires of arrays that are not empty.
    const size_t m = g_.edges.size();
    if (!g_.edgeColor.empty())
        g_.edgeColor.resize(m);
    if (!g_.edgeWidth.empty())
        g_.edgeWidth.resize(m, kMissing);
    if (!g_.edgeLabels.empty())
        g_.edgeLabels.resize(m);
    if (anyWeight_)
        g_.attributes.push_back(numericAttribute("weight", false, weights_, nanWeights_));
    if (firstMode_ > 0) {
        // The two sides in two colours, as Pajek draws them, where the file gives none.
        for (size_t i = 0; i < g_.nodeColor.size(); ++i)
            if (!g_.nodeColor[i])
                g_.nodeColor[i] = i < firstMode_ ? defaultNodeColor : secondModeNodeColor;
        // Only the first mode is stored, as the default of 1 covers the rest: with 5 vertices and
        // 2 in the first mode, indices 0 and 1 get 0, and 2 to 4 are left to the default.
        RawAttribute type; // 0 for the first mode, 1 for the second
        type.name = "type";
        type.numberDefault = 1.0;
        for (unsigned i = 0; i < unsigned(firstMode_); ++i)
            type.numbers.emplace_back(i, 0.0);
        g_.attributes.push_back(std::move(type));
    }
    for (const auto &[name, a] : nodeAttrs_)
        g_.attributes.push_back(toAttribute(name, true, a, size_t(count_)));
    for (const auto &[name, a] : edgeAttrs_)
        g_.attributes.push_back(toAttribute(name, false, a, m));
    return true;
}

} // namespace

bool readPajek(const std::string &path, RawGraph &g, ReadError &err,
               std::vector<std::string> &warnings, Progress &progress) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err.message = "cannot open the file";
        return false;
    }
    in.seekg(0, std::ios::end);
    // At least 1, so that the fraction reported below never divides by zero.
    const double total = std::max<double>(1, double(in.tellg()));
    in.seekg(0);
    const unsigned network = progress.options().network;
    // The option counts networks from 1, the reader from 0; 0 and 1 both select the first.
    PajekReader reader(g, err, warnings, network > 0 ? network - 1 : 0);
    std::string text;
    long no = 0;
    while (std::getline(in, text)) {
        ++no;
        // A byte order mark is no separator, so left in place it would hide the '*' of a header on
        // the first line and turn that line into ignored text.
        if (no == 1 && text.compare(0, 3, "\xef\xbb\xbf") == 0)
            text.erase(0, 3);
        // Asks once every 65536 lines, as a call for each line would be costly. On a cancel err is
        // left untouched, since an empty message is how callers tell a cancelled read from a
        // failed one.
        if ((no & 0xffff) == 0 && !progress.report(0.9 * double(in.tellg()) / total, "reading"))
            return false;
        if (!reader.line(no, text))
            return false;
    }
    return reader.finish();
}

} // namespace cvn::io
