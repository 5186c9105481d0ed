// Tables of edges as spreadsheets, data frames and data-set sites write them: RFC 4180
// quoting, one delimiter per file, a header whose columns are taken by name. The convention
// is documented in GraphImport.h.

#include "ImportInternal.h"
#include "StringIndex.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>

namespace cvn::io {
namespace {

// A record longer than this is no row of a table (an unclosed quote swallowing the file).
constexpr size_t kMaxRecord = 64u << 20;
// The rows read before the header is decided.
constexpr size_t kSampleRows = 20;

using Pieces = std::function<bool(std::string &piece)>;

// Records of a delimited text, a piece of the input at a time.
class Records {
public:
    // Keeps the piece source and pulls from it on demand, so a table is parsed without holding the
    // whole input. The parsing position lives in the object between calls, which lets one record
    // run across pieces and one piece hold many records.
    Records(Pieces pieces, char delimiter) : pieces_(std::move(pieces)), delim_(delimiter) {}

    enum class Result { Record, End, Error };
    /// The next record's fields (surrounding blanks of unquoted fields dropped) and the line
    /// it starts on.
    Result next(std::vector<std::string> &fields, long &line);
    const std::string &error() const { return error_; }
    long errorLine() const { return errorLine_; }

private:
    // Empty pieces are passed over, since a source may return true with nothing in it. Text handed
    // over together with a false return is still parsed; once ended_ is set, the source is not
    // asked again.
    bool fill() {
        pos_ = 0;
        piece_.clear();
        while (!ended_ && piece_.empty())
            ended_ = !pieces_(piece_);
        return !piece_.empty();
    }
    // A tab counts as a blank to be trimmed except in a tab-separated table, where it separates
    // fields.
    bool blank(char c) const { return c == ' ' || (c == '\t' && delim_ != '\t'); }
    Result fail(long line, std::string message) {
        error_ = std::move(message);
        errorLine_ = line;
        return Result::Error;
    }

    Pieces pieces_;
    char delim_;
    std::string piece_;
    size_t pos_ = 0;
    bool ended_ = false;
    bool skipLf_ = false; // the last record ended with '\r': a '\n' after it is the same end
    // Counted in the text, from 1, including line ends inside quoted fields, so it can run ahead
    // of the number of records.
    long line_ = 1;
    std::string error_;
    long errorLine_ = 0;
};

// A state machine over single bytes. Start is before a field's first character, Plain inside
// unquoted text, Quoted between quotes, and QuoteSeen just after a quote that either closes the
// field or is the first half of a doubled one. An empty line comes back as a record with one empty
// field; telling it from data is left to the caller.
Records::Result Records::next(std::vector<std::string> &fields, long &line) {
    fields.clear();
    enum class State { Start, Plain, Quoted, QuoteSeen } state = State::Start;
    std::string field;
    size_t bytes = 0;
    bool any = false, cr = false;
    long quoteLine = 0;
    line = line_;
    // Trailing blanks go only in Plain, where they are padding. A field that ends in QuoteSeen
    // keeps what stood between its quotes, so `" a "` stays three characters long while an
    // unquoted `a b ` becomes `a b`.
    const auto endField = [&] {
        if (state == State::Plain)
            while (!field.empty() && blank(field.back()))
                field.pop_back();
        fields.push_back(std::move(field));
        field.clear();
        state = State::Start;
    };
    for (;;) {
        if (pos_ == piece_.size() && !fill())
            break;
        const char c = piece_[pos_++];
        // Dropped before `any` is set: a file ending in "\r\n" leaves just this '\n' for the next
        // call, which must then report End and not one more empty record. The flag is a member
        // because the two characters may fall into different pieces.
        if (skipLf_) {
            skipLf_ = false;
            if (c == '\n')
                continue;
        }
        if (c == '\0')
            return fail(line_, "not a graph file (binary content: a NUL byte)");
        // Counts the bytes of the whole record, not of one field, and the error names the line the
        // record starts on, as the current line may be far below it.
        if (++bytes > kMaxRecord)
            return fail(line, "a row of more than 64 MB (an unclosed quote?): not a table this "
                              "reader can hold");
        any = true;
        // Tested before the delimiter and the line ends, because inside quotes both are ordinary
        // text.
        if (state == State::Quoted) {
            if (c == '"') {
                state = State::QuoteSeen;
            } else {
                // "\r\n" inside quotes counts as one line: the '\r' is counted, and the '\n' after
                // it is not because `cr` is set. Both characters stay in the field.
                if (c == '\r' || (c == '\n' && !cr))
                    ++line_;
                field += c;
            }
            cr = c == '\r';
            continue;
        }
        if (c == delim_) {
            endField();
            continue;
        }
        if (c == '\n' || c == '\r') {
            endField();
            ++line_;
            skipLf_ = c == '\r';
            return Result::Record;
        }
        switch (state) {
        case State::Start:
            if (c == '"') {
                state = State::Quoted;
                quoteLine = line_;
            } else if (!blank(c)) {
                field += c;
                state = State::Plain;
            }
            break;
        // A quote in the middle of unquoted text is an ordinary character, so `5" pipe` is read as
        // written.
        case State::Plain:
            field += c;
            break;
        case State::QuoteSeen:
            // A second quote straight after the first stands for one quote character, and the
            // field goes on: `"a""b"` gives `a"b`.
            if (c == '"') {
                field += '"';
                state = State::Quoted;
            } else if (!blank(c)) { // text after the closing quote is kept as it is
                field += c;
                state = State::Plain;
            }
            break;
        // Quoted characters have been dealt with above and never reach the switch.
        case State::Quoted:
            break;
        }
    }
    // The input ended inside quotes. The line of the opening quote is reported, since the end of
    // the file says nothing about where the mistake is.
    if (state == State::Quoted)
        return fail(quoteLine, "a quoted field is not closed (the quote opens on line " +
                                   std::to_string(quoteLine) + ")");
    // Nothing was read since the last record, so this is the true end. Otherwise the last row
    // merely lacks a line end and is returned like the others; after "a," it has two fields, the
    // second empty.
    if (!any)
        return Result::End;
    endField();
    return Result::Record;
}

// An empty line, or a row of empty cells (spreadsheets write ";;;" below a table).
bool isBlankRecord(const std::vector<std::string> &f) {
    return std::all_of(f.begin(), f.end(), [](const std::string &s) { return s.empty(); });
}

// Looks at the first field after quotes and blanks are gone, so an indented '#' counts too.
// Callers ask this only before the first row of data, because further down a node's name may well
// begin with '#' or '%'.
bool isComment(const std::vector<std::string> &f) {
    return !f.empty() && !f[0].empty() && (f[0][0] == '#' || f[0][0] == '%');
}

// "sep=;", which spreadsheets write as the first line to name the delimiter.
char declaredDelimiter(std::string_view head) {
    // The delimiter must be the last character of its line, so a header that merely begins with
    // "sep=" is not mistaken for a declaration.
    if (head.size() >= 5 && head.compare(0, 4, "sep=") == 0 &&
        (head.size() == 5 || head[5] == '\n' || head[5] == '\r') &&
        (head[4] == ',' || head[4] == ';' || head[4] == '\t'))
        return head[4];
    return 0;
}

// The file as UTF-8 pieces, decoded from UTF-16 or UTF-32, without a byte order mark.
class DecodedFile {
public:
    bool open(const std::string &path, ReadError &err) {
        file_.reset(std::fopen(path.c_str(), "rb"));
        if (!file_) {
            err.message = std::string("cannot open the file: ") + std::strerror(errno);
            return false;
        }
        std::fseek(file_.get(), 0, SEEK_END);
        // At least 1, because fraction() divides by it: an empty file gives 0 and a failing ftell
        // gives -1.
        size_ = std::max(1L, std::ftell(file_.get()));
        std::fseek(file_.get(), 0, SEEK_SET);
        return true;
    }
    // Returns false at the end of the file as well as on a read or decoding error. The caller has
    // to ask readError() and decodeError() afterwards to tell these apart.
    bool next(std::string &piece) {
        std::vector<char> buf(1 << 20);
        const size_t n = std::fread(buf.data(), 1, buf.size(), file_.get());
        if (n == 0) {
            // A zero count from fread means either end of file or failure; ferror decides. The
            // decoder is finished here too, as it may still hold an incomplete character.
            readError_ = std::ferror(file_.get()) != 0;
            if (decoder_ && !decoder_->finish())
                decodeError_ = decoder_->error();
            return false;
        }
        std::string_view bytes(buf.data(), n);
        // The encoding is settled once, on the first block, and the byte order mark is cut off
        // there so that it does not become part of the first column's name.
        if (consumed_ == 0) {
            const DetectedEncoding e = detectEncoding(bytes);
            bytes.remove_prefix(std::min(e.bom, bytes.size()));
            if (e.encoding != TextEncoding::Utf8)
                decoder_ = std::make_unique<Utf8Decoder>(e.encoding, e.bom);
        }
        consumed_ += n;
        // UTF-8 is passed on as it is. A block may end inside a multi-byte character without harm:
        // the parser looks for ASCII characters, and their bytes do not occur inside such a
        // sequence.
        if (!decoder_) {
            piece.assign(bytes);
            return true;
        }
        if (!decoder_->feed(bytes.data(), bytes.size(), piece)) {
            decodeError_ = decoder_->error();
            return false;
        }
        return true;
    }
    // Counts bytes as read from disk, before decoding. It can exceed 1 when the size could not be
    // determined, so callers clamp it.
    double fraction() const { return double(consumed_) / double(size_); }
    bool readError() const { return readError_; }
    const std::string &decodeError() const { return decodeError_; }

private:
    struct Closer {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    long size_ = 1;
    std::uint64_t consumed_ = 0;
    std::unique_ptr<Utf8Decoder> decoder_;
    bool readError_ = false;
    std::string decodeError_;
};

// Lower case without blanks, '_', '-' and '.': "Vertex 1", "vertex_1" and "VERTEX1" alike.
std::string normalised(std::string_view name) {
    // The word lists below are compared with this form and must be written in it: lower case,
    // without separators. The cast matters because tolower is undefined for negative char values,
    // which UTF-8 bytes can be.
    std::string out;
    for (char c : name)
        if (c != ' ' && c != '_' && c != '-' && c != '.')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool oneOf(const std::string &s, std::initializer_list<const char *> words) {
    return std::any_of(words.begin(), words.end(), [&s](const char *w) { return s == w; });
}

bool isSourceName(const std::string &n) {
    return oneOf(n, {"source", "src", "from", "sourcenode", "sourceid", "fromnode", "fromid",
                     "fromnodeid", "node1", "vertex1", "id1", "v1", "n1"});
}

bool isTargetName(const std::string &n) {
    return oneOf(n, {"target", "tgt", "dst", "dest", "destination", "to", "targetnode", "targetid",
                     "tonode", "toid", "tonodeid", "node2", "vertex2", "id2", "v2", "n2"});
}

// Columns of a table of nodes: an id beside what describes a node.
bool isNodeIdName(const std::string &n) {
    return oneOf(n, {"id", "nodeid", "node", "name", "vertex", "vertexid"});
}
bool isNodeFieldName(const std::string &n) {
    return oneOf(n, {"label", "x", "y", "z", "size", "color", "colour", "r", "g", "b", "degree",
                     "indegree", "outdegree", "weighteddegree", "modularityclass", "pagerank"});
}

// The shortest text of v, to tell whether a number's text is its own.
std::string shortest(double v) {
    // Without a precision, to_chars writes the fewest digits that read back as the same double,
    // which fits well within 32 characters. So "0.5" is its own shortest text, and "0.50" is not.
    char buf[32];
    const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string();
}

// A column other than the source and the target: numeric while every value is a number.
struct Column {
    std::string name;
    bool weight = false; // must be numeric
    bool numeric = true;
    // Pairs of edge index and value, in rising order of edge, since rows are read in order. An
    // edge whose cell is empty has no entry. `texts` is ordered the same way, and makeText()
    // relies on that.
    std::vector<std::pair<unsigned, double>> numbers;
    // While numeric: the texts of numbers not written as shortest() writes them ("007",
    // "3,5"), so that a column turning out to be text keeps them as they were.
    std::vector<std::pair<unsigned, std::string>> texts;
    size_t notANumber = 0;

    // Turns a numeric column into text at the first value that is no number, by merging the two
    // ordered lists. Take "007", "5", "n/a" on edges 0 to 2: numbers holds 7 and 5, texts holds
    // only "007". The result is "007" from texts and "5" from shortest(); the caller then appends
    // "n/a".
    void makeText() {
        std::vector<std::pair<unsigned, std::string>> out;
        out.reserve(numbers.size());
        size_t k = 0;
        for (const auto &[i, v] : numbers) {
            while (k < texts.size() && texts[k].first < i)
                ++k;
            out.emplace_back(i, k < texts.size() && texts[k].first == i ? std::move(texts[k].second)
                                                                        : shortest(v));
        }
        numbers.clear();
        numbers.shrink_to_fit();
        texts = std::move(out);
        numeric = false;
    }
    // Moves the values out, so a column can be taken once. Texts are handed over only for a text
    // column; in a numeric one they are just the unusual spellings kept for makeText().
    RawAttribute take() {
        RawAttribute a;
        a.name = name;
        a.onNodes = false;
        a.numeric = numeric;
        a.notANumber = notANumber;
        a.numbers = std::move(numbers);
        if (!numeric)
            a.texts = std::move(texts);
        return a;
    }
};

// Builds the graph from records. start() must come first, with a sample of at least one row: it
// settles the header and the two end columns and then feeds the remaining sample rows through
// row(). Later rows go to row() directly, and finish() hands labels and attributes to the graph.
// After a false return, err_ holds the reason.
class TableReader {
public:
    TableReader(char delimiter, RawGraph &g, ReadError &err, std::vector<std::string> &warnings)
        : delim_(delimiter), g_(g), err_(err), warnings_(warnings) {}

    /// Decides the header from the first rows.
    bool start(std::vector<std::pair<long, std::vector<std::string>>> &sample);
    bool row(long line, std::vector<std::string> &fields);
    bool finish();

private:
    bool fail(long line, std::string message) {
        err_ = {std::move(message), line};
        return false;
    }
    // With ';' as delimiter "3,5" is read as 3.5. Text with two commas, or with a comma and a
    // point, is not converted, since the comma could then be a thousands separator.
    std::optional<double> number(const std::string &s) const {
        if (const auto v = parseNumber(s))
            return v;
        // A decimal comma, where the delimiter leaves the comma free for it.
        if (delim_ == ';' && std::count(s.begin(), s.end(), ',') == 1 &&
            s.find('.') == std::string::npos) {
            std::string t = s;
            t[t.find(',')] = '.';
            return parseNumber(t);
        }
        return std::nullopt;
    }
    // Columns are counted from 1 in messages and from 0 in the code.
    std::string where(size_t column) const {
        std::string at = "column " + std::to_string(column + 1);
        if (column < header_.size() && !header_[column].empty())
            at += " (" + quoted(header_[column]) + ")";
        return at;
    }
    Column &columnFor(size_t index);

    char delim_;
    RawGraph &g_;
    ReadError &err_;
    std::vector<std::string> &warnings_;
    bool hasHeader_ = false, warnedLong_ = false;
    std::vector<std::string> header_; // as written
    size_t source_ = 0, target_ = 1;
    // By field index: the column's slot in columns_, -1 for the ends (and ignored fields).
    std::vector<int> slot_;
    std::vector<Column> columns_;
    StringIndex nodes_;
};

bool TableReader::start(std::vector<std::pair<long, std::vector<std::string>>> &sample) {
    const std::vector<std::string> &first = sample.front().second;
    std::vector<std::string> names;
    for (const std::string &f : first)
        names.push_back(normalised(f));
    int source = -1, target = -1;
    // The first matching column wins for each end; a later column with such a name becomes an
    // ordinary attribute.
    for (size_t i = 0; i < names.size(); ++i) {
        if (source < 0 && isSourceName(names[i]))
            source = int(i);
        else if (target < 0 && isTargetName(names[i]))
            target = int(i);
    }
    const auto allText = [&] {
        return std::all_of(first.begin(), first.end(),
                           [this](const std::string &f) { return !number(f); });
    };
    // Three cases. Both ends named: a header for certain. Neither named and no number in the row:
    // the rows below must help to decide. Otherwise one end is named or the row holds a number,
    // and it is a header only if none of its cells is a number.
    if (source >= 0 && target >= 0) {
        hasHeader_ = true;
    } else if (source < 0 && target < 0 && allText()) {
        const bool ids = std::any_of(names.begin(), names.end(), isNodeIdName);
        const bool fields = std::any_of(names.begin(), names.end(), isNodeFieldName);
        if (ids && fields) {
            std::string listed;
            for (size_t i = 0; i < first.size() && i < 4; ++i)
                listed += (i ? ", " : "") + quoted(first[i]);
            if (first.size() > 4)
                listed += ", ...";
            return fail(sample.front().first,
                        "the table holds nodes (columns " + listed +
                            "), not edges: a table of edges has a source and a target column "
                            "(Source,Target,...)");
        }
        // A text row above a column of numbers names the columns, as does a first field
        // that edge lists use as a header word.
        bool numbersBelow = false;
        // One column that is a number in all the rows below is enough: "a,b,w" above "x,y,3" is a
        // header, while "a,b" above "x,y" is read as an edge. A sample of one row is excluded
        // because all_of over no rows would be true.
        for (size_t c = 0; c < first.size() && !numbersBelow && sample.size() > 1; ++c)
            numbersBelow = std::all_of(sample.begin() + 1, sample.end(), [&](const auto &row) {
                return c < row.second.size() && number(row.second[c]).has_value();
            });
        hasHeader_ = numbersBelow || isNodeIdName(names[0]);
    } else {
        hasHeader_ = allText();
    }
    if (hasHeader_) {
        header_ = first;
        std::vector<bool> taken(first.size(), false);
        // The first column not yet taken, or the number of columns when none is left, which the
        // range check below turns into an error.
        const auto unassigned = [&] {
            size_t i = 0;
            while (i < taken.size() && taken[i])
                ++i;
            return i;
        };
        // Both named columns are marked before either missing one is filled in; otherwise, with
        // only the target named and standing first, the source would fall on the same column.
        if (source >= 0)
            taken[size_t(source)] = true;
        if (target >= 0)
            taken[size_t(target)] = true;
        source_ = source >= 0 ? size_t(source) : unassigned();
        if (source_ < taken.size())
            taken[source_] = true;
        target_ = target >= 0 ? size_t(target) : unassigned();
        if (target_ < taken.size())
            taken[target_] = true;
        if (source_ >= first.size() || target_ >= first.size())
            return fail(sample.front().first, "the header names fewer than two columns");
        slot_.assign(first.size(), -1);
        std::unordered_set<std::string> used;
        for (size_t i = 0; i < first.size(); ++i) {
            if (i == source_ || i == target_)
                continue;
            Column c;
            const std::string &n = names[i];
            c.weight = n == "weight";
            c.numeric = n != "label"; // a label of digits is still a label
            // The names the builder takes for the edges' view fields in lower case.
            c.name = c.weight                                        ? "weight"
                     : n == "colour"                                 ? "color"
                     : oneOf(n, {"type", "label", "color", "width"}) ? n
                     : first[i].empty() ? "column " + std::to_string(i + 1)
                                        : first[i];
            // Names are made unique by a counter: two columns "a" become "a" and "a (2)". The loop
            // goes on while the numbered name is itself in use.
            for (int k = 2; used.count(c.name) > 0; ++k)
                c.name = (first[i].empty() ? "column" : first[i]) + " (" + std::to_string(k) + ")";
            used.insert(c.name);
            slot_[i] = int(columns_.size());
            columns_.push_back(std::move(c));
        }
        // The header row is removed so that the loop below adds only edges.
        sample.erase(sample.begin());
    }
    for (auto &[line, fields] : sample)
        if (!row(line, fields))
            return false;
    return true;
}

// Without a header the third column is the weight when all of it is a number, and the
// columns come as the rows bring them.
Column &TableReader::columnFor(size_t index) {
    if (index >= slot_.size())
        slot_.resize(index + 1, -1);
    if (slot_[index] < 0) {
        Column c;
        c.name = index == 2 ? "weight" : "column " + std::to_string(index + 1);
        slot_[index] = int(columns_.size());
        columns_.push_back(std::move(c));
    }
    return columns_[size_t(slot_[index])];
}

// Adds one edge and its attributes. The checks on both ends come before any change to the graph,
// so a row without a source or target adds neither node nor edge.
bool TableReader::row(long line, std::vector<std::string> &fields) {
    if (fields.size() <= std::max(source_, target_)) {
        const size_t missing = fields.size() <= source_ ? source_ : target_;
        return fail(line, "no " + std::string(missing == source_ ? "source" : "target") + " (" +
                              where(missing) + "): the row has " + std::to_string(fields.size()) +
                              (fields.size() == 1 ? " field" : " fields"));
    }
    for (size_t at : {source_, target_})
        if (fields[at].empty())
            return fail(line, where(at) + ": no node name");
    // The edge's index, taken before the edge is added; the attribute values below are filed under
    // it.
    const unsigned edge = unsigned(g_.edges.size());
    const unsigned s = nodes_.insert(fields[source_]).first;
    const unsigned t = nodes_.insert(fields[target_]).first;
    g_.edges.emplace_back(s, t);
    size_t count = fields.size();
    // Fields past the header have no slot in columns_, so they must be cut off before the loop.
    // The warning is given for the first such row only. Without a header, a longer row simply
    // brings new columns.
    if (hasHeader_ && count > header_.size()) {
        if (!warnedLong_)
            warnings_.push_back("line " + std::to_string(line) + ": the row has " +
                                std::to_string(count) + " fields, the header " +
                                std::to_string(header_.size()) + "; the others are ignored");
        warnedLong_ = true;
        count = header_.size();
    }
    for (size_t i = 0; i < count; ++i) {
        if (i == source_ || i == target_ || fields[i].empty())
            continue;
        // With a header, start() gave a slot to each column but the two ends, which are skipped
        // above, so the index here is not -1.
        Column &c = hasHeader_ ? columns_[size_t(slot_[i])] : columnFor(i);
        const std::string &text = fields[i];
        if (c.numeric) {
            if (const auto v = number(text)) {
                if (std::isnan(*v) && c.weight) {
                    ++c.notANumber; // the attribute's warning says so
                    continue;
                }
                c.numbers.emplace_back(edge, *v);
                if (shortest(*v) != text)
                    c.texts.emplace_back(edge, text);
                continue;
            }
            // A weight must not turn into text, so the row is refused. Other columns are
            // converted, and this value is then added as text below; from then on even numbers in
            // the column are stored as they are written.
            if (c.weight)
                return fail(line, where(i) + ": the weight " + quoted(text) + " is not a number");
            c.makeText();
        }
        c.texts.emplace_back(edge, text);
    }
    return true;
}

bool TableReader::finish() {
    g_.nodeCount = unsigned(nodes_.size());
    g_.labels = nodes_.takeKeys();
    // Goes by slot_ and not by columns_, so the attributes come in the order of the table's
    // columns.
    for (size_t i = 0; i < slot_.size(); ++i) {
        if (slot_[i] < 0)
            continue;
        Column &c = columns_[size_t(slot_[i])];
        if (!hasHeader_ && i == 2 && !c.numeric)
            c.name = "column 3";
        if (c.numeric)
            c.texts.clear();
        g_.attributes.push_back(c.take());
    }
    if (g_.edges.empty())
        return fail(0, hasHeader_ ? "the table has a header but no rows" : "no rows found");
    liftViewAttributes(g_, warnings_);
    return true;
}

} // namespace

// Works on the raw start of a file, so it removes a UTF-8 byte order mark itself. Returns 0 when
// none of the candidates splits the rows well enough.
char tableDelimiter(std::string_view head) {
    if (head.compare(0, 3, "\xef\xbb\xbf") == 0)
        head.remove_prefix(3);
    if (const char d = declaredDelimiter(head))
        return d;
    // Each candidate splits the sample's rows; of those that split them, the one that splits
    // most into the same number of fields wins, tab before semicolon before comma (a
    // semicolon table's decimal commas split its rows too).
    const bool cut = !head.empty() && head.back() != '\n' && head.back() != '\r';
    char best = 0;
    size_t bestScore = 0;
    for (const char d : {'\t', ';', ','}) {
        bool given = false;
        Records records(
            [&](std::string &piece) {
                if (given)
                    return false;
                piece.assign(head);
                given = true;
                return true;
            },
            d);
        std::vector<size_t> counts;
        std::vector<std::string> fields;
        long line = 0;
        bool data = false;
        // An error in the sample, such as a quote cut off by its end, just stops the count; the
        // rows read before it are still judged.
        while (counts.size() < 2 * kSampleRows &&
               records.next(fields, line) == Records::Result::Record) {
            if (isBlankRecord(fields) || (!data && isComment(fields)))
                continue;
            data = true;
            counts.push_back(fields.size());
        }
        if (cut && counts.size() > 1)
            counts.pop_back(); // the head may end inside a row
        // The first row splits (it is the header where there is one), and all but one row
        // in five (or one) do; a short row is the reader's to name.
        const auto shortRows =
            size_t(std::count_if(counts.begin(), counts.end(), [](size_t n) { return n < 2; }));
        // Rows with a single field are tolerated up to a limit: one among 4 rows, two among 10. A
        // first row that is not split rules the delimiter out.
        if (counts.empty() || counts.front() < 2 ||
            shortRows > std::max<size_t>(1, counts.size() / 5))
            continue;
        size_t score = 0;
        for (size_t n : counts)
            score = std::max(score, size_t(std::count(counts.begin(), counts.end(), n)));
        // Strictly greater, so a tie goes to the earlier candidate. Two rows like "a;b;1,5" split
        // alike by semicolon (three fields) and by comma (two fields), both scoring 2, and the
        // semicolon stays.
        if (score > bestScore) {
            best = d;
            bestScore = score;
        }
    }
    return best;
}

// Reads the first block to find the delimiter, holds back up to kSampleRows rows until the header
// can be decided, then passes rows to the table as they are parsed. On cancellation it returns
// false without setting err.
bool readCsv(const std::string &path, RawGraph &g, ReadError &err,
             std::vector<std::string> &warnings, Progress &progress) {
    DecodedFile file;
    if (!file.open(path, err))
        return false;
    std::string first;
    if (!file.next(first)) {
        err.message = file.decodeError().empty() ? "no rows found" : file.decodeError();
        return false;
    }
    const char declared = declaredDelimiter(first);
    const char delimiter = declared ? declared : tableDelimiter(first.substr(0, 1 << 16));
    if (!delimiter) {
        err = {"no delimiter found: the first rows are not split alike by commas, semicolons "
               "or tabs",
               1};
        return false;
    }
    double nextReport = 0;
    bool firstGiven = false;
    Records records(
        [&](std::string &piece) {
            // The block already read for the delimiter is handed to the parser first, as the file
            // is not rewound.
            if (!firstGiven) {
                piece = std::move(first);
                firstGiven = true;
                return true;
            }
            // Reports about once per hundredth of the file. Reading takes up no more than the
            // first 0.9 of the progress.
            if (file.fraction() >= nextReport) {
                nextReport = file.fraction() + 0.01;
                if (!progress.report(0.9 * std::min(1.0, file.fraction()), "reading"))
                    return false;
            }
            return file.next(piece);
        },
        delimiter);
    TableReader table(delimiter, g, err, warnings);
    std::vector<std::pair<long, std::vector<std::string>>> sample;
    std::vector<std::string> fields;
    long line = 0;
    bool started = false, skipDeclaration = declared != 0;
    for (;;) {
        const Records::Result r = records.next(fields, line);
        // Checked before the result is used: when progress stops the source, the parser sees an
        // ordinary end of input and may return a row that was cut short.
        if (progress.cancelled())
            return false;
        if (r == Records::Result::Error) {
            err = {records.error(), records.errorLine()};
            return false;
        }
        if (r == Records::Result::End)
            break;
        // The "sep=" line is the first record and is no row of the table.
        if (skipDeclaration) {
            skipDeclaration = false;
            continue;
        }
        // Blank rows are skipped anywhere, comments only before the first row.
        if (isBlankRecord(fields) || (!started && sample.empty() && isComment(fields)))
            continue;
        if (started) {
            if (!table.row(line, fields))
                return false;
            continue;
        }
        sample.emplace_back(line, std::move(fields));
        fields = {};
        if (sample.size() == kSampleRows) {
            if (!table.start(sample))
                return false;
            started = true;
        }
    }
    // A decoding or read error ends the input just as the end of the file does, so it has to be
    // looked for here; otherwise a truncated table would pass as complete.
    if (!file.decodeError().empty()) {
        err = {file.decodeError(), line};
        return false;
    }
    if (file.readError()) {
        err = {"cannot read the file", line};
        return false;
    }
    // A table of fewer than kSampleRows rows never filled the sample, so its header is decided
    // now. With no rows at all start() is left out, as it needs a first row, and finish() reports
    // the empty table.
    if (!started && !sample.empty() && !table.start(sample))
        return false;
    return table.finish();
}

} // namespace cvn::io
