// GML: igraph reads structure and flat attributes and ignores nested lists, so the
// graphics lists of nodes and edges are read here by a small tokenizer. igraph has
// already checked the syntax when this runs.

#include "IgraphReaders.h"
#include "ImportInternal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

namespace cvn::io {
namespace {

struct Token {
    enum Kind { Key, Number, String, Open, Close, End } kind = End;
    std::string text;
};

// The file a character at a time through a fixed buffer: the overlay never holds the file.
class CharSource {
public:
    explicit CharSource(const std::string &path) : f_(std::fopen(path.c_str(), "rb")) {}
    ~CharSource() {
        if (f_)
            std::fclose(f_);
    }
    CharSource(const CharSource &) = delete;
    CharSource &operator=(const CharSource &) = delete;
    /// The next byte, or -1 at the end.
    int peek() {
        if (pos_ == len_) {
            len_ = f_ ? std::fread(buf_, 1, sizeof buf_, f_) : 0;
            pos_ = 0;
            if (len_ == 0)
                return -1;
        }
        return static_cast<unsigned char>(buf_[pos_]);
    }
    int get() {
        const int c = peek();
        if (c >= 0)
            ++pos_;
        return c;
    }

private:
    std::FILE *f_;
    char buf_[1 << 16];
    size_t pos_ = 0, len_ = 0;
};

class Lexer {
public:
    explicit Lexer(CharSource &s) : s_(s) {}
    Token next() {
        for (;;) {
            while (s_.peek() >= 0 && std::isspace(s_.peek()))
                s_.get();
            if (s_.peek() == '#') { // comment to the end of the line
                while (s_.peek() >= 0 && s_.peek() != '\n')
                    s_.get();
                continue;
            }
            break;
        }
        Token t;
        int c = s_.peek();
        if (c < 0)
            return t;
        if (c == '[' || c == ']') {
            s_.get();
            t.kind = c == '[' ? Token::Open : Token::Close;
            return t;
        }
        if (c == '"') {
            s_.get();
            while ((c = s_.get()) >= 0 && c != '"')
                t.text += char(c);
            t.kind = Token::String;
            return t;
        }
        t.kind = (std::isalpha(c) || c == '_') ? Token::Key : Token::Number;
        while ((c = s_.peek()) >= 0 && !std::isspace(c) && c != '[' && c != ']') {
            t.text += char(c);
            s_.get();
        }
        return t;
    }

private:
    CharSource &s_;
};

struct Graphics {
    float x = kMissing, y = kMissing, z = kMissing, w = kMissing, h = kMissing, width = kMissing;
    std::optional<Color> fill, outline;
    std::vector<Coord> line;
    double id = std::nan(""), source = std::nan(""), target = std::nan("");
};

float num(const Token &t) {
    if (t.kind != Token::Number)
        return kMissing;
    const auto v = parseNumber(t.text);
    return v ? float(*v) : kMissing;
}

// Skips the rest of a list whose '[' was read; false at the end of input.
bool skipList(Lexer &lex) {
    for (int depth = 1; depth > 0;) {
        const Token t = lex.next();
        if (t.kind == Token::End)
            return false;
        depth += t.kind == Token::Open ? 1 : t.kind == Token::Close ? -1 : 0;
    }
    return true;
}

bool skipValue(Lexer &lex, const Token &value) {
    return value.kind != Token::Open || skipList(lex);
}

// Reads the "key value" pairs of a list whose '[' was read, up to its ']'; entry(key, value)
// handles one pair and returns false on bad input, as does a key that is not a key.
template <class Entry> bool readList(Lexer &lex, Entry &&entry) {
    for (;;) {
        const Token k = lex.next();
        if (k.kind == Token::Close)
            return true;
        if (k.kind != Token::Key)
            return false;
        const Token v = lex.next();
        if (!entry(k, v))
            return false;
    }
}

bool readPoint(Lexer &lex, Coord &p) {
    float x = kMissing, y = kMissing;
    const bool ok = readList(lex, [&](const Token &k, const Token &v) {
        if (k.text == "x")
            x = num(v);
        else if (k.text == "y")
            y = num(v);
        else
            return skipValue(lex, v);
        return true;
    });
    if (!ok)
        return false;
    p = Coord(x, y, 0.f);
    return true;
}

bool readGraphics(Lexer &lex, Graphics &gr) {
    return readList(lex, [&](const Token &k, const Token &v) {
        if (k.text == "x")
            gr.x = num(v);
        else if (k.text == "y")
            gr.y = num(v);
        else if (k.text == "z")
            gr.z = num(v);
        else if (k.text == "w")
            gr.w = num(v);
        else if (k.text == "h")
            gr.h = num(v);
        else if (k.text == "width")
            gr.width = num(v);
        else if (k.text == "fill" && v.kind == Token::String)
            gr.fill = parseHexColor(v.text);
        else if (k.text == "outline" && v.kind == Token::String)
            gr.outline = parseHexColor(v.text);
        else if (k.text == "Line" && v.kind == Token::Open)
            return readList(lex, [&](const Token &pk, const Token &pv) {
                if (pk.text != "point" || pv.kind != Token::Open)
                    return skipValue(lex, pv);
                Coord p;
                if (!readPoint(lex, p))
                    return false;
                gr.line.push_back(p);
                return true;
            });
        else
            return skipValue(lex, v);
        return true;
    });
}

// A node or edge list: only its graphics matter here.
bool readElement(Lexer &lex, Graphics &gr) {
    return readList(lex, [&](const Token &k, const Token &v) {
        if (k.text == "graphics" && v.kind == Token::Open)
            return readGraphics(lex, gr);
        if (k.text == "id" || k.text == "source" || k.text == "target") {
            const double d = num(v);
            (k.text == "id" ? gr.id : k.text == "source" ? gr.source : gr.target) = d;
            return true;
        }
        return skipValue(lex, v);
    });
}

bool readGraphicsOfFile(const std::string &path, std::vector<Graphics> &nodes,
                        std::vector<Graphics> &edges) {
    CharSource source(path);
    Lexer lex(source);
    for (;;) {
        const Token k = lex.next();
        if (k.kind == Token::End)
            return false;
        if (k.kind != Token::Key)
            return false;
        const Token v = lex.next();
        if (k.text == "graph" && v.kind == Token::Open)
            break;
        if (!skipValue(lex, v))
            return false;
    }
    for (;;) {
        const Token k = lex.next();
        if (k.kind == Token::Close || k.kind == Token::End)
            return true;
        if (k.kind != Token::Key)
            return false;
        const Token v = lex.next();
        if ((k.text == "node" || k.text == "edge") && v.kind == Token::Open) {
            auto &list = k.text == "node" ? nodes : edges;
            list.emplace_back();
            if (!readElement(lex, list.back()))
                return false;
        } else if (!skipValue(lex, v)) {
            return false;
        }
    }
}

bool near(const Coord &a, float x, float y) {
    const float tol = 1e-4f * (1.f + std::abs(x) + std::abs(y));
    return std::abs(a.getX() - x) <= tol && std::abs(a.getY() - y) <= tol;
}

// The lines of '&'s that do not start one of XML's five named entities or a numeric one.
struct TextScan {
    std::vector<long> unusualEntities; // the lines of '&'s that start no known entity
    bool graphics = false;             // "graphics" occurs somewhere
};

TextScan scanText(const std::string &path) {
    TextScan scan;
    CharSource src(path);
    static constexpr char kWord[] = "graphics"; // no prefix of it recurs inside it
    size_t matched = 0;
    const auto see = [&](int c) {
        matched = c == kWord[matched] ? matched + 1 : c == kWord[0] ? 1 : 0;
        if (matched == sizeof kWord - 1) {
            scan.graphics = true;
            matched = 0;
        }
    };
    long line = 1;
    for (int c; (c = src.get()) >= 0;) {
        see(c);
        if (c == '\n')
            ++line;
        if (c != '&')
            continue;
        // The name after '&' up to its ';' (none of it a '&' or a line break).
        std::string ahead = "&";
        for (int p; ahead.size() < 4096 && (p = src.peek()) >= 0 &&
                    (std::isalnum(p) || p == '#' || p == ';');) {
            ahead += char(src.get());
            see(p);
            if (p == ';')
                break;
        }
        bool known = false;
        for (const char *e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            known = known || ahead.compare(0, std::strlen(e), e) == 0;
        if (!known && ahead.size() > 3 && ahead[1] == '#' && ahead.back() == ';')
            known = std::all_of(ahead.begin() + 2, ahead.end() - 1,
                                [](char a) { return std::isalnum(static_cast<unsigned char>(a)); });
        if (!known)
            scan.unusualEntities.push_back(line);
    }
    return scan;
}

// igraph's GML parser names two limits of its own in words of its grammar: lists nested 32
// deep ("unexpected ERROR") and node ids outside 32 bits ("Non-integer node id"). Finds the
// cause in the file and says it plainly; err is left as it is for any other failure.
void explainFailure(const std::string &path, ReadError &err) {
    const bool depth = err.message.find("unexpected ERROR") != std::string::npos;
    const bool id = err.message.find("Non-integer node id") != std::string::npos;
    if (!depth && !id)
        return;
    std::ifstream in(path, std::ios::binary);
    std::istreambuf_iterator<char> it(in), end;
    long line = 1;
    std::vector<std::string> lists; // the keys of the open lists
    std::string token, previous;
    bool idNext = false;
    const auto finish = [&]() -> bool { // handles `token`; true when the cause is found
        if (token.empty())
            return false;
        if (idNext) {
            idNext = false;
            const auto v = parseNumber(token);
            if (!v || *v != std::floor(*v)) {
                err = {"node id '" + token + "' is not a whole number", line};
                return true;
            }
            if (*v < -2147483648.0 || *v > 2147483647.0) {
                err = {"node id " + token + " is out of range (-2147483648 to 2147483647)", line};
                return true;
            }
        } else if (token == "id" && !lists.empty() && lists.back() == "node") {
            idNext = true;
        }
        previous = std::move(token);
        token.clear();
        return false;
    };
    for (; it != end; ++it) {
        const char c = *it;
        if (c == '"') { // strings hold no structure
            if (finish())
                return;
            for (++it; it != end && *it != '"'; ++it)
                line += *it == '\n';
            if (it == end)
                break;
            previous = "\"";
            idNext = false;
            continue;
        }
        if (c == '#' && token.empty()) {
            while (it != end && *it != '\n')
                ++it;
            if (it == end)
                break;
        }
        if (c == '[' || c == ']' || std::isspace(static_cast<unsigned char>(c)) || *it == '\n') {
            if (finish())
                return;
            if (*it == '\n')
                ++line;
            if (c == '[') {
                lists.push_back(previous);
                if (depth && lists.size() >= 32) {
                    err = {"lists are nested more than 31 deep, which cannot be read", line};
                    return;
                }
            } else if (c == ']' && !lists.empty()) {
                lists.pop_back();
            }
            if (c == '[' || c == ']')
                previous.clear();
            continue;
        }
        token += c;
    }
    finish();
}

} // namespace

bool readGml(const std::string &path, RawGraph &g, ReadError &err,
             std::vector<std::string> &warnings, Progress &progress) {
    IgraphGraph ig;
    std::vector<std::string> igWarnings;
    if (!ig.read(path, err, igWarnings)) {
        explainFailure(path, err);
        return false;
    }
    const TextScan scan = scanText(path);
    // igraph's entity warnings name no line: give them the lines of the '&'s it stumbled on.
    const std::vector<long> &ampersands = scan.unusualEntities;
    size_t nextAmpersand = 0;
    for (std::string &w : igWarnings) {
        if (w.find("attribute 'graphics' ignored") != std::string::npos ||
            w.find("attribute 'LabelGraphics' ignored") != std::string::npos)
            continue;
        if (w.find("entity") != std::string::npos && nextAmpersand < ampersands.size())
            w = "line " + std::to_string(ampersands[nextAmpersand++]) + ": " + w;
        warnings.push_back(std::move(w));
    }
    if (!progress.report(0.6, "reading"))
        return false;
    if (!ig.extract(g, err, warnings, nullptr))
        return false;

    if (!scan.graphics)
        return true;
    std::vector<Graphics> nodes, edges;
    if (!readGraphicsOfFile(path, nodes, edges)) {
        warnings.push_back("graphics lists could not be read and are ignored");
        return true;
    }
    if (nodes.size() == g.nodeCount) {
        const size_t n = g.nodeCount;
        g.x.resize(n, kMissing);
        g.y.resize(n, kMissing);
        g.z.resize(n, kMissing);
        g.width.resize(n, kMissing);
        g.height.resize(n, kMissing);
        g.nodeColor.resize(n);
        g.borderColor.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Graphics &gr = nodes[i];
            if (std::isfinite(gr.x) && std::isfinite(gr.y)) {
                g.x[i] = gr.x;
                g.y[i] = gr.y;
                g.z[i] = gr.z;
            }
            g.width[i] = gr.w;
            g.height[i] = gr.h;
            g.nodeColor[i] = gr.fill;
            g.borderColor[i] = gr.outline;
        }
    } else {
        warnings.push_back("node graphics ignored: node count differs from the graph's");
    }
    if (edges.size() == g.edges.size()) {
        const size_t m = edges.size();
        // igraph stores undirected edges with their ends ordered by index; restore the file's.
        std::unordered_map<double, unsigned> index;
        for (size_t i = 0; i < nodes.size(); ++i)
            index.emplace(nodes[i].id, unsigned(i));
        for (size_t i = 0; i < m; ++i) {
            auto s = index.find(edges[i].source), t = index.find(edges[i].target);
            if (s != index.end() && t != index.end() && g.edges[i].first == t->second &&
                g.edges[i].second == s->second)
                std::swap(g.edges[i].first, g.edges[i].second);
        }
        g.edgeColor.resize(m);
        g.edgeWidth.resize(m, kMissing);
        g.bends.resize(m);
        for (size_t i = 0; i < m; ++i) {
            Graphics &gr = edges[i];
            g.edgeColor[i] = gr.fill;
            g.edgeWidth[i] = gr.width;
            // A Line usually starts and ends at the node centres; keep the bends only.
            auto [s, t] = g.edges[i];
            auto &pts = gr.line;
            if (!pts.empty() && s < g.x.size() && near(pts.front(), g.x[s], g.y[s]))
                pts.erase(pts.begin());
            if (!pts.empty() && t < g.x.size() && near(pts.back(), g.x[t], g.y[t]))
                pts.pop_back();
            g.bends[i] = std::move(pts);
        }
    } else {
        warnings.push_back("edge graphics ignored: edge count differs from the graph's");
    }
    return true;
}

} // namespace cvn::io
