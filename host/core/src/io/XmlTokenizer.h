#ifndef CORVENA_IO_XMLTOKENIZER_H
#define CORVENA_IO_XMLTOKENIZER_H

// A non-validating pull tokenizer for UTF-8 XML over large blocks of a file, for the graph
// readers: Qt's reader turns every tag into UTF-16 strings and took most of a GraphML import.
// Names and attribute values are views into the block, decoded only when asked for; text
// between elements is checked and skipped as it streams by, so that long runs of whitespace,
// comments or CDATA cost no memory. It checks what Qt's reader checked, with its messages:
// nesting, names, attributes, references, UTF-8, namespace prefixes, the XML declaration.
// UTF-16 and UTF-32 come decoded to UTF-8 (Utf8Device); files in another encoding are left
// to Qt's reader (foreignEncoding()).

#include "TextEncoding.h"

#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cvn::io {

/// The longest tag or run of kept text the XML readers hold: past it a file is refused.
inline constexpr long long kMaxXmlToken = 64ll << 20;
/// The message for that, without the line.
std::string xmlTooLongMessage(long long maxKept);
/// The longest name, in bytes (Qt's reader: characters), and the messages past it.
inline constexpr long kMaxXmlName = 4096;
inline constexpr const char *kLongElementName =
    "an element name of more than 4 KiB: not a graph file this reader can hold";
inline constexpr const char *kLongTargetName =
    "a processing instruction's name of more than 4 KiB: not a graph file this reader can hold";

class XmlTokenizer {
public:
    enum class Token { StartElement, EndElement, Dtd, End };

    /// Reads the first block of file; maxKept: lowered by tests. decodedFrom: the encoding
    /// file's UTF-8 was decoded from (a Utf8Device), which its declaration may name.
    explicit XmlTokenizer(QIODevice &file, long long maxKept = kMaxXmlToken,
                          TextEncoding decodedFrom = TextEncoding::Utf8);

    /// A UTF-16 or UTF-32 byte order mark, or a declared encoding other than UTF-8.
    bool foreignEncoding() const { return foreign_; }

    /// The next start or end element (an empty one gives both) or DOCTYPE; End at the end of
    /// the document or on an error. Text, comments and processing instructions are skipped.
    Token next();
    /// The current element's local name (without its prefix).
    std::string_view name() const { return local_; }
    size_t attributeCount() const { return attrs_.size(); }
    /// Qualified name; namespace declarations are not attributes.
    std::string_view attributeName(size_t i) const { return attrs_[i].name; }
    /// Decoded; valid until the next call that reads on.
    std::string_view attributeValue(size_t i);
    bool hasAttribute(std::string_view qname) const { return find(qname) < attrs_.size(); }
    /// The attribute's decoded value, empty when there is none.
    std::string_view attribute(std::string_view qname);
    /// After a Dtd token: whether its internal subset declares entities.
    bool dtdDeclaresEntities() const { return dtdEntities_; }

    /// After a start element: the text up to its end (comments and processing instructions
    /// left out), its children's included, or else a child is an error. False on an error.
    bool readElementText(std::string &out, bool children);
    /// After a start element: reads on past its end.
    bool skipElement();

    /// The file's line at the reader's position: after the current token.
    long line();
    bool hasError() const { return failed_; }
    const std::string &errorString() const { return error_; }
    /// Whether the error is a token longer than maxKept.
    bool tooLong() const { return tooLong_; }
    /// Bytes of the file read so far, for progress.
    long long consumed() const { return consumed_; }

private:
    enum class Status { Ok, More, Bad };
    enum class Markup { Start, End, Dtd, Other, Bad };
    struct Attr {
        std::string_view name, raw;
        bool plain; // no reference, no white space to normalise
        bool decoded;
        bool prefixed;
    };

    size_t find(std::string_view qname) const;
    bool fill();
    /// The file offset of pos_.
    long long offset() const { return consumed_ - (long long)(end_ - pos_); }
    bool ensure(size_t n);
    template <class Parse> bool hold(Parse parse);
    void countLines(size_t to);
    bool fail(const char *at, std::string message);
    bool failTooLong();

    Status chars(std::string *sink, bool cdata);
    bool text(std::string *sink);
    bool cdata(std::string *sink);
    bool comment();
    Markup markup(std::string *sink);
    Status startTag();
    Status endTag();
    Status instruction();
    Status xmlDeclaration(const char *p, const char *e);
    Status doctype();
    Status scanValue(const char *&p, const char *e, bool &plain);
    enum class NameOf { Element, EndTag, Attribute, Target };
    Status scanName(const char *&p, const char *e, const char *&colon, NameOf what);
    Status reference(const char *&p, const char *e, std::string *sink);
    Status utf8(const char *&p, const char *e);
    bool finishElement(std::string *sink, bool children = true);
    void push(std::string_view qname);
    void pop();
    void declare(std::string_view prefix);
    bool declared(std::string_view prefix) const;
    const Attr *redefined() const;

    QIODevice &file_;
    long long maxKept_;
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false, atEnd_ = false, foreign_ = false;
    long long consumed_ = 0, run_ = 0;
    size_t bom_ = 0; // bytes of a UTF-8 byte order mark
    // Lines: breaks before lineAt_ in the buffer; cr_: the last byte counted was a '\r'.
    long lines_ = 0;
    size_t lineAt_ = 0;
    bool cr_ = false;

    std::string error_;
    bool failed_ = false, tooLong_ = false;

    std::string_view local_;
    std::vector<Attr> attrs_;
    std::vector<std::string> decoded_;
    bool pendingEnd_ = false, rootSeen_ = false, dtdSeen_ = false, dtdEntities_ = false;
    std::string open_;           // qualified names of the open elements, one after another
    std::vector<size_t> openAt_; // where each starts in open_
    std::vector<std::pair<std::string, size_t>> prefixes_; // declared prefix, its depth
    std::unordered_map<std::string, size_t> inScope_;      // prefix: its declarations open
};

} // namespace cvn::io

#endif
