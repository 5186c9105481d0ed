// GML: igraph checks the syntax and reads the structure; the nodes' and edges' flat
// attributes and graphics lists are read here by a small tokenizer. igraph keeps a value of
// every attribute for every element (5,000 keys on 20,000 nodes: 1.6 GB), so it is handed the
// file without those attributes.

#include "IgraphReaders.h"
#include "ImportInternal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>

namespace cvn::io {
namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

struct Token {
    enum Kind { Key, Number, String, Open, Close, End } kind = End;
    std::string text;
    long line = 0;
};

bool keyChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A flat pair of a node or edge that the attribute pass reads and igraph is not shown: a plain
// key other than the structure's, with a string or a number. The filter for igraph and the
// pass decide by these, on the same tokens.
bool isAttributeKey(const std::string &k) {
    return !k.empty() && !std::isdigit(static_cast<unsigned char>(k[0])) &&
           std::all_of(k.begin(), k.end(), keyChar) && k != "id" && k != "source" && k != "target";
}
// A number as igraph reads it, "inf" and "nan" included (read here, so that a NaN is seen).
bool isNumberWord(const std::string &w) {
    if (w == "inf" || w == "nan")
        return true;
    return !w.empty() && !std::isalpha(static_cast<unsigned char>(w[0])) && w[0] != '_' &&
           w[0] != '"' && parseNumber(w).has_value();
}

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
        line_ += c == '\n';
        return c;
    }
    long line() const { return line_; }

private:
    std::FILE *f_;
    long line_ = 1;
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
        t.line = s_.line();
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

// The flat attributes of the nodes or of the edges, by key, in file order.
struct FlatValues {
    std::vector<std::pair<unsigned, std::string>> values; // numbers as written
    bool numbers = true;
};
struct FlatAttributes {
    std::map<std::string, FlatValues> nodes, edges;
    std::string entityWarning; // igraph's one warning of a file, for the first odd '&'
};

// XML's five named entities decoded, the rest kept as written, as igraph does; the first odd
// '&' of the file gets igraph's words (it warns once a file).
std::string decodeEntities(const std::string &s, long line, std::string &warning) {
    static const std::pair<const char *, char> known[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const auto semi = s.find(';', i);
        const auto entity = std::find_if(std::begin(known), std::end(known), [&](const auto &k) {
            return s.compare(i, std::strlen(k.first), k.first) == 0;
        });
        if (semi != std::string::npos && entity != std::end(known)) {
            out += entity->second;
            i += std::strlen(entity->first) - 1;
            continue;
        }
        if (warning.empty())
            warning = "line " + std::to_string(line) + ": " +
                      (semi == std::string::npos
                           ? std::string("Unterminated entity or stray & character found, will "
                                         "be returned verbatim.")
                           : "One or more unknown entities will be returned verbatim (" +
                                 s.substr(i, semi - i + 1) + ").");
        out += '&';
    }
    return out;
}

// A node or edge list: its graphics, and its flat attributes into `flat` as element `index`.
bool readElement(Lexer &lex, Graphics &gr, unsigned index, std::map<std::string, FlatValues> &flat,
                 std::string &entityWarning) {
    return readList(lex, [&](const Token &k, const Token &v) {
        if (k.text == "graphics" && v.kind == Token::Open)
            return readGraphics(lex, gr);
        if (k.text == "id" || k.text == "source" || k.text == "target") {
            const double d = num(v);
            (k.text == "id" ? gr.id : k.text == "source" ? gr.source : gr.target) = d;
            return true;
        }
        if (isAttributeKey(k.text) && (v.kind == Token::String || isNumberWord(v.text))) {
            FlatValues &f = flat[k.text];
            if (v.kind == Token::String) {
                f.numbers = false;
                f.values.emplace_back(index, decodeEntities(v.text, v.line, entityWarning));
            } else {
                f.values.emplace_back(index, v.text);
            }
            return true;
        }
        return skipValue(lex, v);
    });
}

bool readElementsOfFile(const std::string &path, std::vector<Graphics> &nodes,
                        std::vector<Graphics> &edges, FlatAttributes &flat) {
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
        if (v.kind == Token::String)
            decodeEntities(v.text, v.line, flat.entityWarning);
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
            const bool node = k.text == "node";
            auto &list = node ? nodes : edges;
            list.emplace_back();
            if (!readElement(lex, list.back(), unsigned(list.size() - 1),
                             node ? flat.nodes : flat.edges, flat.entityWarning))
                return false;
        } else {
            if (v.kind == Token::String)
                decodeEntities(v.text, v.line, flat.entityWarning);
            if (!skipValue(lex, v))
                return false;
        }
    }
}

// The file for igraph without the nodes' and edges' flat attributes (isAttributeKey with a
// string or number), each pair replaced by its line breaks so that igraph's lines stay right.
// Anything else, broken input included, passes as it is, but for a word (a key or a bare
// value) longer than kMaxWord: igraph's scanner reads one in time that grows with its square
// (4 MB: half a minute), so the stream ends there and refused() is set.
class AttributeFilter {
public:
    static constexpr size_t kMaxWord = 4096;
    /// The message for refused(), without the line.
    static constexpr const char *kLongWord =
        "a key or unquoted value of more than 4 KiB: not a graph file this reader can hold";

    bool refused() const { return refused_; }
    /// The line of the word refused.
    long refusedLine() const { return refusedLine_; }

    /// Reports the read as the reading stage's first 40 % and ends the stream early when the
    /// caller cancels: igraph then stops with the part it has.
    AttributeFilter(std::FILE *in, Progress &progress, double size)
        : in_(in), progress_(progress), size_(std::max(size, 1.0)) {}
    /// The filtered stream; closing it closes nothing but itself.
    std::FILE *open() {
        cookie_io_functions_t io{};
        io.read = [](void *self, char *buf, size_t size) -> ssize_t {
            return static_cast<AttributeFilter *>(self)->read(buf, size);
        };
        return fopencookie(this, "r", io);
    }

private:
    // Where the list being read sits: the first graph, a node or edge in it, anything else.
    enum class List { Top, Graph, Element, Other };
    enum class State { Space, Word, String, Comment };

    ssize_t read(char *buf, size_t size) {
        while (out_.size() - outPos_ < size && !eof_) {
            if (!progress_.report(0.4 * std::min(1.0, double(read_) / size_), "reading"))
                return 0; // cancelled: the end of the file for igraph
            const size_t n = std::fread(inBuf_, 1, sizeof inBuf_, in_);
            read_ += n;
            if (n == 0) {
                eof_ = true;
                // An unfinished pair goes to igraph as it is, which reports it.
                out_ += pending_ + word_;
                pending_.clear();
                word_.clear();
                break;
            }
            for (size_t i = 0; i < n && !refused_; ++i)
                step(inBuf_[i]);
        }
        const size_t k = std::min(size, out_.size() - outPos_);
        std::memcpy(buf, out_.data() + outPos_, k);
        outPos_ += k;
        if (outPos_ == out_.size()) {
            out_.clear();
            outPos_ = 0;
        }
        return ssize_t(k);
    }

    List current() const { return lists_.empty() ? List::Top : lists_.back(); }
    void put(char c) { (holding_ ? pending_ : out_) += c; }
    void release() { // the held pair, as it is
        out_ += pending_;
        pending_.clear();
        holding_ = false;
    }
    void drop() { // the held pair, but for its line breaks
        for (char c : pending_)
            if (c == '\n')
                out_ += c;
        pending_.clear();
        holding_ = false;
    }
    // A word has ended: a key, or the value of the pair before it.
    void wordDone() {
        const bool key = expectKey_;
        expectKey_ = !expectKey_;
        if (key) {
            lastKey_ = word_;
            if (current() == List::Element && isAttributeKey(word_)) {
                holding_ = true;
                pending_ = word_;
            } else {
                out_ += word_;
            }
        } else if (holding_) {
            pending_ += word_;
            if (isNumberWord(word_))
                drop();
            else
                release();
        } else {
            out_ += word_;
        }
        word_.clear();
    }
    void openList() {
        if (holding_)
            release();
        List l = List::Other;
        if (current() == List::Top && lastKey_ == "graph" && !sawGraph_)
            l = List::Graph, sawGraph_ = true;
        else if (current() == List::Graph && (lastKey_ == "node" || lastKey_ == "edge"))
            l = List::Element;
        lists_.push_back(l);
        expectKey_ = true;
        out_ += '[';
    }
    void closeList() {
        if (holding_)
            release();
        if (!lists_.empty())
            lists_.pop_back();
        expectKey_ = true; // the list was a value
        out_ += ']';
    }

    void step(char c) {
        line_ += c == '\n';
        switch (state_) {
        case State::Comment:
            put(c);
            if (c == '\n')
                state_ = State::Space;
            return;
        case State::String:
            put(c);
            if (c == '"') {
                state_ = State::Space;
                expectKey_ = !expectKey_;
                if (holding_)
                    drop();
            }
            return;
        case State::Word:
            if (!(std::isspace(static_cast<unsigned char>(c)) || c == '[' || c == ']')) {
                word_ += c;
                if (word_.size() > kMaxWord) {
                    refused_ = eof_ = true;
                    refusedLine_ = line_;
                }
                return;
            }
            wordDone();
            state_ = State::Space;
            break;
        case State::Space:
            break;
        }
        if (c == '[')
            openList();
        else if (c == ']')
            closeList();
        else if (c == '"') {
            if (expectKey_ && holding_)
                release();
            put(c);
            state_ = State::String;
        } else if (c == '#') {
            put(c);
            state_ = State::Comment;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            put(c);
        } else {
            word_ = c;
            state_ = State::Word;
        }
    }

    std::FILE *in_;
    Progress &progress_;
    double size_;
    std::uint64_t read_ = 0;
    char inBuf_[1 << 16];
    bool eof_ = false;
    std::string out_, pending_, word_, lastKey_;
    size_t outPos_ = 0;
    State state_ = State::Space;
    std::vector<List> lists_;
    bool expectKey_ = true, holding_ = false, sawGraph_ = false, refused_ = false;
    long line_ = 1, refusedLine_ = 0;
};

bool near(const Coord &a, float x, float y) {
    const float tol = 1e-4f * (1.f + std::abs(x) + std::abs(y));
    return std::abs(a.getX() - x) <= tol && std::abs(a.getY() - y) <= tol;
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
                err = {"node id " + quoted(token) + " is not a whole number", line};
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
    {
        const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file) {
            err.message = std::string("cannot open the file: ") + std::strerror(errno);
            return false;
        }
        std::fseek(file.get(), 0, SEEK_END);
        const long size = std::ftell(file.get());
        std::rewind(file.get());
        AttributeFilter filter(file.get(), progress, double(std::max(size, 1L)));
        const std::unique_ptr<std::FILE, FileCloser> filtered(filter.open());
        if (!filtered) {
            err.message = "cannot read the file";
            return false;
        }
        const bool read = ig.read(filtered.get(), err, igWarnings);
        if (filter.refused()) {
            err = {AttributeFilter::kLongWord, filter.refusedLine()};
            return false;
        }
        if (progress.cancelled()) {
            err = ReadError{};
            return false;
        }
        if (!read) {
            explainFailure(path, err);
            return false;
        }
    }
    if (!progress.report(0.4, "reading"))
        return false;
    std::vector<Graphics> nodes, edges;
    FlatAttributes flat;
    const bool elementsRead = readElementsOfFile(path, nodes, edges, flat);
    for (std::string &w : igWarnings) {
        if (w.find("attribute 'graphics' ignored") != std::string::npos ||
            w.find("attribute 'LabelGraphics' ignored") != std::string::npos)
            continue;
        // igraph warns once a file about '&'s, without a line; the pass says where.
        if (!flat.entityWarning.empty() &&
            (w.find("entit") != std::string::npos || w.find("stray &") != std::string::npos))
            continue;
        warnings.push_back(std::move(w));
    }
    if (!flat.entityWarning.empty())
        warnings.push_back(std::move(flat.entityWarning));
    if (!progress.report(0.6, "reading"))
        return false;
    if (!ig.extract(g, err, warnings, nullptr))
        return false;
    if (!elementsRead) {
        warnings.push_back("the nodes' and edges' attributes and graphics lists could not be "
                           "read and are ignored");
        liftViewAttributes(g, warnings);
        return true;
    }
    for (bool onNodes : {true, false})
        for (auto &[name, f] : onNodes ? flat.nodes : flat.edges) {
            const size_t count = onNodes ? g.nodeCount : g.edges.size();
            RawAttribute a;
            a.name = name;
            a.onNodes = onNodes;
            a.numeric = f.numbers;
            for (auto &[i, text] : f.values) {
                if (i >= count)
                    continue;
                if (a.numeric)
                    a.numbers.emplace_back(i, *parseNumber(text));
                else
                    a.texts.emplace_back(i, std::move(text));
            }
            g.attributes.push_back(std::move(a));
        }
    liftViewAttributes(g, warnings);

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
