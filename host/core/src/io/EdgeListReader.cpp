// Edge lists with an optional node table; the convention is documented in GraphImport.h.

#include "ImportInternal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace cvn::io {
namespace {

// A carriage return counts as a separator, so lines ending in CR LF split like plain ones. Runs of
// separators collapse: "a,,b" gives two fields, and an empty field can only be written as "".
bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r';
}

// Splits a line into at most `max` fields, dropping surrounding double quotes.
size_t splitFields(std::string_view line, std::string_view *fields, size_t max, bool &more) {
    // The fields are views into line's storage and hold only while that text is unchanged. For
    // a,,"b c";3 they are a, b c and 3.
    size_t count = 0;
    size_t i = 0;
    more = false;
    while (i < line.size()) {
        while (i < line.size() && isSeparator(line[i]))
            ++i;
        if (i >= line.size())
            break;
        size_t start = i, end;
        if (line[i] == '"') {
            ++start;
            // There is no escape for a quote inside quotes: the next quote ends the field, and
            // without one the field runs to the end of the line.
            const size_t close = line.find('"', start);
            end = close == std::string_view::npos ? line.size() : close;
            i = end == line.size() ? end : end + 1;
        } else {
            while (i < line.size() && !isSeparator(line[i]))
                ++i;
            end = i;
        }
        // Tested only once a further field has been found, so trailing separators do not set more.
        if (count == max) {
            more = true;
            break;
        }
        fields[count++] = line.substr(start, end - start);
    }
    return count;
}

// Only a is folded, so b must be given in lower case.
bool equalsNoCase(std::string_view a, const char *b) {
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The cast matters for bytes above 127: std::tolower is undefined for a negative char.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

bool isHeaderWord(std::string_view f) {
    for (const char *w : {"source", "from", "src", "id", "name", "node"})
        if (equalsNoCase(f, w))
            return true;
    return false;
}

// Most edge lists name nodes by integers: an open-addressing table of those avoids the
// string hashing and the scattered key comparisons of a string map.
class IntIndex {
public:
    // Returns the slot value for key, or inserts `fresh` and returns it.
    unsigned findOrInsert(std::uint64_t key, unsigned fresh, bool &inserted) {
        // The table stays at most half full, so every probe loop meets an empty slot and ends.
        // With 1024 slots, the first call that finds 512 entries stored doubles the table, even if
        // its key is already there.
        if ((size_ + 1) * 2 > keys_.size())
            grow();
        size_t i = slot(key);
        for (;; i = (i + 1) & (keys_.size() - 1)) {
            // A slot is empty by its value, not its key, because 0 is a valid key. So fresh must
            // never be kEmpty.
            if (values_[i] == kEmpty) {
                keys_[i] = key;
                values_[i] = fresh;
                ++size_;
                inserted = true;
                return fresh;
            }
            if (keys_[i] == key) {
                inserted = false;
                return values_[i];
            }
        }
    }
    bool contains(std::uint64_t key) const {
        // Before the first insertion there are no slots, and the mask in slot() would wrap to all
        // ones and index past the vector.
        if (keys_.empty())
            return false;
        for (size_t i = slot(key);; i = (i + 1) & (keys_.size() - 1)) {
            if (values_[i] == kEmpty)
                return false;
            if (keys_[i] == key)
                return true;
        }
    }

private:
    static constexpr unsigned kEmpty = ~0u;
    // The mask keeps only the low bits, so the shifts and the multiplication first mix the high
    // bits down into them. The mask needs a power-of-two capacity, which grow() keeps by starting
    // at 1024 and doubling.
    size_t slot(std::uint64_t k) const {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return size_t(k) & (keys_.size() - 1);
    }
    void grow() {
        std::vector<std::uint64_t> oldKeys = std::move(keys_);
        std::vector<unsigned> oldValues = std::move(values_);
        const size_t cap = std::max<size_t>(1024, oldKeys.size() * 2);
        keys_.assign(cap, 0);
        values_.assign(cap, kEmpty);
        // findOrInsert counts the entries again. It cannot call grow() from here, since the old
        // entries fill at most a quarter of the doubled table.
        size_ = 0;
        bool dummy;
        for (size_t i = 0; i < oldKeys.size(); ++i)
            if (oldValues[i] != kEmpty)
                findOrInsert(oldKeys[i], oldValues[i], dummy);
    }
    std::vector<std::uint64_t> keys_;
    std::vector<unsigned> values_;
    size_t size_ = 0;
};

// A canonical decimal integer ("0", "17", not "017" or "+1") fitting 18 digits.
bool canonicalInteger(std::string_view s, std::uint64_t &out) {
    // Eighteen digits stay below 2^64, so the sum cannot overflow. Refusing leading zeros keeps
    // "7" and "007" two different nodes, as each accepted text has a number of its own. On failure
    // out is left unset.
    if (s.empty() || s.size() > 18 || (s.size() > 1 && s[0] == '0'))
        return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + std::uint64_t(c - '0');
    }
    out = v;
    return true;
}

// Names that are not integers: node ids in an open-addressing table, hashed and compared by
// the node's label, which holds its name; the names are stored once.
class NameIndex {
public:
    // Keeps a reference to the vector itself, which must outlive the index but may grow, since
    // names are looked up by id each time.
    explicit NameIndex(const std::vector<std::string> &names) : names_(names) {}
    static constexpr unsigned kNone = ~0u;
    unsigned find(std::string_view name) const {
        if (slots_.empty())
            return kNone;
        for (size_t i = slot(name);; i = (i + 1) & (slots_.size() - 1)) {
            // One return serves both results: an empty slot holds kNone, which is also the answer
            // for an unknown name.
            if (slots_[i] == kNone || names_[slots_[i]] == name)
                return slots_[i];
        }
    }
    // Adds id, whose name is names[id] and not in the table yet.
    void insert(unsigned id) {
        if ((size_ + 1) * 2 > slots_.size())
            grow();
        place(id);
        ++size_;
    }

private:
    size_t slot(std::string_view name) const {
        return std::hash<std::string_view>()(name) & (slots_.size() - 1);
    }
    void place(unsigned id) {
        size_t i = slot(names_[id]);
        while (slots_[i] != kNone)
            i = (i + 1) & (slots_.size() - 1);
        slots_[i] = id;
    }
    // Rehashes by reading each name again through its id. size_ stays as it is, because place()
    // does not count.
    void grow() {
        std::vector<unsigned> old = std::move(slots_);
        slots_.assign(std::max<size_t>(1024, old.size() * 2), kNone);
        for (unsigned id : old)
            if (id != kNone)
                place(id);
    }
    const std::vector<std::string> &names_;
    std::vector<unsigned> slots_;
    size_t size_ = 0;
};

// The file a line at a time through a fixed buffer, so that memory follows the longest line,
// not the file.
class LineReader {
public:
    // The file is borrowed: the caller closes it, after the reader's last use.
    explicit LineReader(std::FILE *f) : f_(f), buf_(1 << 20) {}
    /// False at the end of the file (or on a read error: error() tells).
    bool next(std::string &line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (pos_ == len_) {
                len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
                pos_ = 0;
                // An unterminated last line is still handed out; the call after it reads nothing
                // and returns false.
                if (len_ == 0)
                    return any;
            }
            any = true;
            const char *begin = buf_.data() + pos_;
            const auto *eol = static_cast<const char *>(std::memchr(begin, '\n', len_ - pos_));
            const size_t n = eol ? size_t(eol - begin) : len_ - pos_;
            // Tested before the piece is appended, and the position does not move, so line is
            // incomplete here. The caller must check sawNul() before it uses the text.
            if (std::memchr(begin, '\0', n)) { // stop here: a hole can be gigabytes long
                nul_ = true;
                return true;
            }
            line.append(begin, n);
            pos_ += n;
            consumed_ += n;
            if (eol) {
                ++pos_;
                ++consumed_;
                return true;
            }
        }
    }
    bool error() const { return std::ferror(f_) != 0; }
    bool sawNul() const { return nul_; }
    std::uint64_t consumed() const { return consumed_; }

private:
    std::FILE *f_;
    std::vector<char> buf_;
    size_t pos_ = 0, len_ = 0;
    std::uint64_t consumed_ = 0;
    bool nul_ = false;
};

struct FileCloser {
    // unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(std::FILE *f) const { std::fclose(f); }
};

} // namespace

// Reads line by line, gives nodes their ids in order of first appearance and fills g as it goes,
// so g is partly filled when this returns false. A refused progress report also returns false,
// with err untouched.
bool readEdgeList(const std::string &path, RawGraph &g, ReadError &err,
                  std::vector<std::string> &warnings, Progress &progress) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        err.message = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    // The size scales the progress; a stream whose position cannot be told, such as a pipe, is
    // refused.
    std::fseek(f.get(), 0, SEEK_END);
    const long size = std::ftell(f.get());
    std::fseek(f.get(), 0, SEEK_SET);
    if (size < 0) {
        err.message = "cannot read the file";
        return false;
    }
    LineReader reader(f.get());

    NameIndex index(g.labels);
    IntIndex intIndex;
    // Integer names and other names have separate tables but share one run of ids: for the line "7
    // a", 7 gets id 0 and a gets id 1. It relies on g.labels having one entry per node, so that a
    // new label lands at index id.
    auto nodeFor = [&](std::string_view name) {
        std::uint64_t key;
        bool inserted = false;
        unsigned id;
        if (canonicalInteger(name, key)) {
            id = intIndex.findOrInsert(key, g.nodeCount, inserted);
        } else {
            id = index.find(name);
            inserted = id == NameIndex::kNone;
            if (inserted)
                id = g.nodeCount;
        }
        if (inserted) {
            ++g.nodeCount;
            // The label must be stored before index.insert(id), which hashes the name it finds at
            // g.labels[id]. An integer name is already in its table by now.
            g.labels.emplace_back(name);
            if (!canonicalInteger(name, key))
                index.insert(id);
        }
        return id;
    };
    // Looks a name up without adding it, which nodeFor cannot do.
    auto known = [&](std::string_view name) {
        std::uint64_t key;
        return canonicalInteger(name, key) ? intIndex.contains(key)
                                           : index.find(name) != NameIndex::kNone;
    };

    enum class Section { Edges, Nodes };
    // A file without any section tag is a plain edge list.
    Section section = Section::Edges;
    bool sectionStart = true;
    bool haveWeights = false, haveTable = false, warnedExtra = false;
    std::vector<double> weights;
    size_t nanWeights = 0; // "nan": left out of the attribute, counted for its warning
    std::vector<float> nodeSize;
    long lineNo = 0;
    std::uint64_t nextReport = 1 << 20;
    // Room for the longest line kind, a node with size and colour. The views point into text and
    // end with the next reader.next().
    std::string_view fields[5];
    std::string text;
    while (reader.next(text)) {
        ++lineNo;
        if (reader.sawNul()) { // a file with holes or a binary file: not a list of names
            err = {"not a graph file (binary content: a NUL byte)", lineNo};
            return false;
        }
        std::string_view line(text);
        // A UTF-8 byte order mark would otherwise become part of the first name.
        if (lineNo == 1 && line.substr(0, 3) == "\xef\xbb\xbf")
            line.remove_prefix(3);
        if (reader.consumed() > nextReport) {
            // Advances one step per line, so after a very long line the next lines report until it
            // has caught up.
            nextReport += 1 << 20;
            if (!progress.report(double(reader.consumed()) / double(std::max(1L, size)), "reading"))
                return false;
        }
        size_t first = 0;
        while (first < line.size() && isSeparator(line[first]))
            ++first;
        // Skipped lines still count in lineNo. A name that starts with #, % or [ can open a line
        // if it is quoted, since the test then sees the quote.
        if (first == line.size() || line[first] == '#' || line[first] == '%')
            continue;
        if (line[first] == '[') {
            std::string_view tag = line.substr(first);
            while (!tag.empty() && isSeparator(tag.back()))
                tag.remove_suffix(1);
            if (equalsNoCase(tag, "[nodes]")) {
                // After an edge, its end names are in the indexes, and known() would call them
                // listed twice in the table.
                if (!g.edges.empty() || haveTable) {
                    err = {"the [nodes] section must come first, and only once", lineNo};
                    return false;
                }
                section = Section::Nodes;
                haveTable = true;
            } else if (equalsNoCase(tag, "[edges]")) {
                section = Section::Edges;
            } else {
                err = {"unknown section " + std::string(tag) + " (expected [nodes] or [edges])",
                       lineNo};
                return false;
            }
            sectionStart = true;
            continue;
        }
        bool more = false;
        const size_t count = splitFields(line, fields, section == Section::Nodes ? 5 : 3, more);
        // Only the first data line of the file or after a tag can be a header; later lines
        // starting with such a word are data.
        if (sectionStart) {
            sectionStart = false;
            if (count > 0 && isHeaderWord(fields[0]))
                continue;
        }
        if (more && !warnedExtra) {
            warnings.push_back("line " + std::to_string(lineNo) +
                               ": fields after the weight (or colour) are ignored");
            warnedExtra = true;
        }
        if (section == Section::Nodes) {
            if (count < 3) {
                err = {"a node line needs NAME X Y", lineNo};
                return false;
            }
            const auto x = parseNumber(fields[1].data(), fields[1].data() + fields[1].size());
            const auto y = parseNumber(fields[2].data(), fields[2].data() + fields[2].size());
            if (!x || !y) {
                err = {"the coordinates of node " + quoted(fields[0]) + " are not numbers", lineNo};
                return false;
            }
            // Must come before nodeFor, which would return the existing id without a sign of the
            // duplicate.
            if (known(fields[0])) {
                err = {"node " + quoted(fields[0]) + " is listed twice", lineNo};
                return false;
            }
            const unsigned id = nodeFor(fields[0]);
            // Only node lines lengthen these arrays. Nodes first named by an edge come after the
            // table, so x and y can end shorter than nodeCount.
            g.x.resize(g.nodeCount, kMissing);
            g.y.resize(g.nodeCount, kMissing);
            g.x[id] = float(*x);
            g.y[id] = float(*y);
            if (count >= 4) {
                const auto s = parseNumber(fields[3].data(), fields[3].data() + fields[3].size());
                if (!s) {
                    err = {"the size of node " + quoted(fields[0]) + " is not a number", lineNo};
                    return false;
                }
                // Created by the first line that has a size: if only the third node has one, 4,
                // width becomes kMissing, kMissing, 4.
                g.width.resize(g.nodeCount, kMissing);
                g.width[id] = float(*s);
            }
            if (count >= 5) {
                const auto c = parseHexColor(std::string(fields[4]));
                if (!c) {
                    err = {"the colour of node " + quoted(fields[0]) +
                               " is not #RRGGBB or #RRGGBBAA",
                           lineNo};
                    return false;
                }
                g.nodeColor.resize(g.nodeCount);
                g.nodeColor[id] = *c;
            }
            continue;
        }
        if (count < 2) {
            err = {"an edge line needs SOURCE TARGET", lineNo};
            return false;
        }
        // Two statements fix the order, so a new source gets its id before a new target.
        // Self-loops and repeated edges are kept.
        const unsigned s = nodeFor(fields[0]);
        const unsigned t = nodeFor(fields[1]);
        g.edges.emplace_back(s, t);
        if (count >= 3) {
            const auto w = parseNumber(fields[2].data(), fields[2].data() + fields[2].size());
            if (!w) {
                err = {"the weight " + quoted(fields[2]) + " is not a number", lineNo};
                return false;
            }
            if (!haveWeights) {
                // The first weight fills in NaN for the edges before it; the current edge is
                // already in g.edges, hence the minus one. If the third edge is the first with a
                // weight, two NaNs go in and then its value, keeping weights as long as the edges
                // read.
                weights.assign(g.edges.size() - 1, std::nan(""));
                haveWeights = true;
            }
            weights.push_back(*w);
            nanWeights += std::isnan(*w);
        } else if (haveWeights) {
            // A missing weight is stored as NaN too but not counted in nanWeights, which covers
            // only a written "nan".
            weights.push_back(std::nan(""));
        }
    }
    // next() returns false for a read error as well as for the end, so without this check a
    // cut-off file would pass as complete.
    if (reader.error()) {
        err = {"cannot read the file", lineNo};
        return false;
    }
    if (haveWeights)
        g.attributes.push_back(numericAttribute("weight", false, weights, nanWeights));
    // Reached by an empty file or one with only comments, headers and tags.
    if (g.nodeCount == 0) {
        err.message = "no edges or nodes found";
        return false;
    }
    return true;
}

} // namespace cvn::io
