#ifndef CORVENA_IO_QTFILES_H
#define CORVENA_IO_QTFILES_H

// What the XML readers share: the file opened by the path's bytes, handed to XmlTokenizer or,
// for files in other encodings, to Qt's reader behind the same interface.

#include "ImportInternal.h"
#include "TextEncoding.h"
#include "XmlTokenizer.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace cvn::io {

/// Opens path for reading. A QString file name would replace the bytes of a name that is not
/// UTF-8, and the file could not be found; the descriptor keeps them as they are.
inline bool openFile(const std::string &path, QFile &file, ReadError &err) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err.message = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        err.message = "cannot open the file: " + file.errorString().toStdString();
        return false;
    }
    return true;
}

/// The most attributes (namespace declarations included) one element may have on Qt's reader,
/// which compares each with all before it: 10,000 took it a third of a second, so that a file
/// of such elements read at 0.3 MB/s; 1,000 read at 3 MB/s.
inline constexpr long kMaxQtXmlAttributes = 1000;

/// Follows the tags in a stream of characters (bytes, or UTF-16 code units) outside comments,
/// CDATA and declarations, for what Qt's reader would be slow at or name wrongly: more than
/// `most` attributes on a start tag, and element or instruction names past kMaxXmlName.
class TagCheck {
public:
    enum class Fault { None, TooManyAttributes, LongElementName, LongTargetName };
    explicit TagCheck(long most) : most_(most) {}
    /// Fault::None while the tags are fine.
    Fault feed(char32_t c) {
        const unsigned ascii = c < 0x80 ? unsigned(c) : 0x80u;
        tail_ = (tail_ << 8 | ascii) & 0xffffffu;
        if (name_ >= 0) { // in an element's or instruction's name
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' ||
                c == '?') {
                name_ = -1;
            } else if (++name_ > kMaxXmlName) {
                return state_ == State::Until ? Fault::LongTargetName : Fault::LongElementName;
            }
        }
        switch (state_) {
        case State::Text:
            if (c == '<')
                state_ = State::Lt;
            break;
        case State::Lt:
            if (c == '!') {
                state_ = State::Bang;
            } else if (c == '?') {
                state_ = State::Until;
                end_ = '?' << 8 | '>';
                name_ = 0;
            } else {
                state_ = State::Tag;
                quote_ = 0;
                count_ = 0;
                name_ = c == '/' ? 0 : 1;
            }
            break;
        case State::Bang: // the character after "<!"
            end_ = c == '-'   ? '-' << 16 | '-' << 8 | '>'
                   : c == '[' ? ']' << 16 | ']' << 8 | '>'
                              : '>';
            state_ = State::Until;
            break;
        case State::Until: {
            const unsigned mask = end_ > 0xffff ? 0xffffffu : end_ > 0xff ? 0xffffu : 0xffu;
            if ((tail_ & mask) == end_)
                state_ = State::Text;
            break;
        }
        case State::Tag:
            if (quote_) {
                quote_ = c == quote_ ? 0 : quote_;
            } else if (c == '"' || c == '\'') {
                quote_ = c;
                if (++count_ > most_)
                    return Fault::TooManyAttributes;
            } else if (c == '>') {
                state_ = State::Text;
            }
            break;
        }
        return Fault::None;
    }

private:
    enum class State { Text, Lt, Bang, Until, Tag };
    State state_ = State::Text;
    unsigned tail_ = 0, end_ = 0; // the last three characters; what ends a skipped markup
    char32_t quote_ = 0;
    long count_ = 0, most_;
    long name_ = -1; // characters of the name so far, -1 outside one
};

/// The file for QXmlStreamReader, which keeps a whole token (the text between two tags, a
/// comment, a tag) in memory as UTF-16, twice its size: a gigabyte of whitespace would need
/// two. The text the reader keeps (inside the elements named by `kept`, e.g. GraphML's <data>)
/// and tags pass as they are, up to kMaxKept bytes a token, past which the input ends with
/// tooLong() set. Other text keeps its first kIgnoredHead bytes, comments and CDATA outside
/// kept elements lose their content: skipped as they stream by, in memory that does not
/// follow their length. Their line breaks past the first are dropped too and counted, and
/// line() gives the file's line for one of the reader's. A start tag with more than
/// maxAttributes attributes ends the input too, with tooManyAttributes() set.
class XmlInput : public QIODevice {
public:
    static constexpr qint64 kMaxKept = kMaxXmlToken;
    static constexpr qint64 kIgnoredHead = 4096;
    /// kept: local names, without namespace prefix; maxKept: lowered by tests.
    XmlInput(QFile &file, std::vector<std::string> kept, qint64 maxKept = kMaxKept,
             long maxAttributes = kMaxQtXmlAttributes)
        : file_(file), kept_(std::move(kept)), maxKept_(maxKept), tags_(maxAttributes),
          maxAttributes_(maxAttributes) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool tooLong() const { return tooLong_; }
    /// Whether the input was ended: tooLong(), or a fault of TagCheck.
    bool refused() const { return tooLong_ || fault_ != TagCheck::Fault::None; }
    /// The message for tooLong(), without the line.
    std::string tooLongMessage() const { return xmlTooLongMessage(maxKept_); }
    /// The message for refused(), without the line.
    std::string refusedMessage() const {
        switch (fault_) {
        case TagCheck::Fault::TooManyAttributes:
            return "more than " + withThousands((unsigned long long)maxAttributes_) +
                   " attributes on one element: not a graph file this reader can hold";
        case TagCheck::Fault::LongElementName:
            return kLongElementName;
        case TagCheck::Fault::LongTargetName:
            return kLongTargetName;
        case TagCheck::Fault::None:
            break;
        }
        return tooLongMessage();
    }
    /// The file's line for a line of the reader's.
    long line(qint64 readerLine) const {
        auto it = std::upper_bound(
            lineShifts_.begin(), lineShifts_.end(), readerLine,
            [](qint64 l, const std::pair<qint64, qint64> &s) { return l < s.first; });
        return long(readerLine + (it == lineShifts_.begin() ? 0 : std::prev(it)->second));
    }
    /// Bytes of the file read so far, for progress.
    qint64 consumed() const { return consumed_; }

protected:
    qint64 readData(char *data, qint64 max) override {
        if (refused() || max <= 0)
            return refused() ? -1 : 0;
        max_ = max;
        // What did not fit last time (a step can give a few bytes) goes first.
        qint64 n = std::min<qint64>(max, qint64(spill_.size()));
        std::memcpy(data, spill_.data(), size_t(n));
        spill_.erase(0, size_t(n));
        while (n == 0) { // skipped input gives nothing: read on until there is some
            if (pos_ == len_) {
                len_ = file_.read(buf_, sizeof buf_);
                pos_ = 0;
                if (len_ <= 0) {
                    len_ = 0;
                    return n;
                }
                if (consumed_ == 0 && len_ >= 2 &&
                    (std::memcmp(buf_, "\xfe\xff", 2) == 0 ||
                     std::memcmp(buf_, "\xff\xfe", 2) == 0)) {
                    state_ = State::Raw; // UTF-16: bytes are no characters here
                    bigEndian_ = buf_[0] == '\xfe';
                }
                consumed_ += len_;
            }
            while (pos_ < len_ && n < max) {
                if (state_ == State::Text && cutting_)
                    skipToTag(data, n);
                // Refused: what came before goes out, so that the reader's line is right.
                if (pos_ < len_ && !step(buf_[pos_++], data, n))
                    return n > 0 ? n : -1;
            }
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    enum class State { Text, Lt, Bang, Tag, Comment, Cdata, Decl, Pi, Raw };

    bool keptHere() const { return keptDepth_ >= 0; }
    void put(char c, char *data, qint64 &n) {
        if (extraLines_ > 0) { // the line after a skipped run: later lines shift by its count
            shiftTotal_ += extraLines_;
            lineShifts_.emplace_back(linesOut_ + 1, shiftTotal_);
            extraLines_ = 0;
        }
        sawBreak_ = false;
        if (c == '\n')
            ++linesOut_;
        if (n < max_)
            data[n++] = c;
        else
            spill_ += c;
    }
    // A skipped byte: its first line break still goes out, the others are counted.
    void skip(char c, char *data, qint64 &n) {
        if (c != '\n')
            return;
        if (!sawBreak_) {
            put(c, data, n);
            sawBreak_ = true;
        } else {
            ++extraLines_;
        }
    }
    bool count(char *data, qint64 &n, char c) { // a byte of a kept token
        put(c, data, n);
        if (++run_ > maxKept_) {
            tooLong_ = true;
            return false;
        }
        return true;
    }
    void text(char c, char *data, qint64 &n) { // a byte of text outside a kept element
        // Cut only between characters, outside a reference, so that what goes out parses.
        if (!cutting_ && run_ >= kIgnoredHead && (static_cast<unsigned char>(c) & 0xc0) != 0x80 &&
            (!inRef_ || run_ >= kIgnoredHead + 64))
            cutting_ = true;
        if (cutting_) {
            skip(c, data, n);
            return;
        }
        if (c == '&')
            inRef_ = true;
        else if (c == ';' || std::isspace(static_cast<unsigned char>(c)))
            inRef_ = false;
        ++run_;
        put(c, data, n);
    }
    // The skipped rest of a text up to the next '<', a buffer at a time.
    void skipToTag(char *data, qint64 &n) {
        const char *begin = buf_ + pos_, *end = buf_ + len_;
        const char *lt = static_cast<const char *>(std::memchr(begin, '<', size_t(end - begin)));
        const char *stop = lt ? lt : end;
        qint64 breaks = std::count(begin, stop, '\n');
        if (breaks > 0 && !sawBreak_) {
            skip('\n', data, n); // its first line break goes out
            --breaks;
        }
        extraLines_ += breaks;
        pos_ = stop - buf_;
    }
    std::string localName() const {
        size_t b = tag_.size() > 1 && tag_[1] == '/' ? 2 : 1, e = b;
        while (e < tag_.size() && !std::isspace(static_cast<unsigned char>(tag_[e])) &&
               tag_[e] != '/' && tag_[e] != '>')
            ++e;
        std::string name = tag_.substr(b, e - b);
        const auto colon = name.rfind(':');
        return colon == std::string::npos ? name : name.substr(colon + 1);
    }
    void tagDone() {
        const bool end = tag_[1] == '/';
        const bool empty = tag_.size() >= 2 && tag_[tag_.size() - 2] == '/';
        if (end) {
            --depth_;
            if (depth_ == keptDepth_)
                keptDepth_ = -1;
        } else if (!empty) {
            if (!keptHere() && std::find(kept_.begin(), kept_.end(), localName()) != kept_.end())
                keptDepth_ = depth_;
            ++depth_;
        }
        tag_.clear();
    }

    // Tags are checked on characters: UTF-16's code units, other encodings' bytes.
    bool checkTags(char c) {
        if (state_ == State::Raw) {
            unit_ = bigEndian_ ? char16_t(unit_ << 8 | static_cast<unsigned char>(c))
                               : char16_t(unit_ >> 8 | static_cast<unsigned char>(c) << 8);
            if (++unitBytes_ % 2 != 0)
                return true;
        }
        fault_ = tags_.feed(state_ == State::Raw ? unit_ : static_cast<unsigned char>(c));
        return fault_ == TagCheck::Fault::None;
    }

    bool step(char c, char *data, qint64 &n) {
        if (!checkTags(c))
            return false;
        switch (state_) {
        case State::Raw:
            put(c, data, n);
            return true;
        case State::Text:
            if (c == '<') {
                run_ = 0;
                inRef_ = cutting_ = false;
                state_ = State::Lt;
                tag_ = "<";
                return count(data, n, c);
            }
            if (keptHere())
                return count(data, n, c);
            text(c, data, n);
            return true;
        case State::Lt:
            if (c == '!') {
                state_ = State::Bang;
                tag_ += c;
                return count(data, n, c);
            }
            state_ = c == '?' ? State::Pi : State::Tag;
            quote_ = 0;
            bracket_ = 0;
            tag_ += c;
            return count(data, n, c);
        case State::Bang: // "<!": a comment, CDATA or a declaration
            tag_ += c;
            if (tag_ == "<!--" || tag_ == "<![CDATA[") {
                state_ = tag_[2] == '-' ? State::Comment : State::Cdata;
                tail_.clear();
                run_ = 0;
                tag_.clear();
                return count(data, n, c);
            }
            if (!(std::string("<!--").compare(0, tag_.size(), tag_) == 0 ||
                  std::string("<![CDATA[").compare(0, tag_.size(), tag_) == 0)) {
                state_ = State::Decl;
                quote_ = 0;
                bracket_ = 0;
                tag_.clear();
                if (c == '>')
                    state_ = State::Text;
            }
            return count(data, n, c);
        case State::Comment:
        case State::Cdata: {
            tail_ += c;
            if (tail_.size() > 3)
                tail_.erase(0, 1);
            const bool done = tail_ == (state_ == State::Comment ? "-->" : "]]>");
            if (state_ == State::Cdata && keptHere()) {
                if (!count(data, n, c))
                    return false;
            } else if (done) {
                // The content was skipped: only the end goes out, after the line break.
                for (char k : std::string(state_ == State::Comment ? "-->" : "]]>"))
                    put(k, data, n);
            } else {
                skip(c, data, n);
            }
            if (done) {
                state_ = State::Text;
                run_ = 0;
            }
            return true;
        }
        case State::Pi:
        case State::Decl:
            if (quoted(c)) {
                // brackets and '>' inside a value count for nothing
            } else if (c == '[') {
                ++bracket_;
            } else if (c == ']') {
                --bracket_;
            } else if (c == '>' && bracket_ <= 0) {
                state_ = State::Text;
                run_ = 0;
            }
            tag_.clear();
            return count(data, n, c);
        case State::Tag:
            if (!quoted(c) && c == '>') {
                tag_ += c;
                tagDone();
                state_ = State::Text;
                run_ = 0;
                inRef_ = false;
                return count(data, n, c);
            }
            // Only the name is needed, and the end of the tag ("/>").
            if (tag_.size() < 256)
                tag_ += c;
            else
                tag_.back() = c;
            return count(data, n, c);
        }
        return true;
    }

    // Follows quoted values in markup: true while c opens, is inside or closes one.
    bool quoted(char c) {
        if (quote_) {
            if (c == quote_)
                quote_ = 0;
            return true;
        }
        if (c == '"' || c == '\'') {
            quote_ = c;
            return true;
        }
        return false;
    }

    QFile &file_;
    std::vector<std::string> kept_;
    qint64 maxKept_;
    qint64 max_ = 0;    // room in the reader's buffer of this readData()
    std::string spill_; // what did not fit there
    char buf_[1 << 16];
    qint64 pos_ = 0, len_ = 0, consumed_ = 0;
    State state_ = State::Text;
    std::string tag_, tail_;
    char quote_ = 0;
    int bracket_ = 0;
    long depth_ = 0, keptDepth_ = -1;
    qint64 run_ = 0;
    bool inRef_ = false, cutting_ = false, tooLong_ = false, sawBreak_ = false;
    TagCheck tags_;
    long maxAttributes_;
    TagCheck::Fault fault_ = TagCheck::Fault::None;
    bool bigEndian_ = false;
    char16_t unit_ = 0;
    qint64 unitBytes_ = 0;
    qint64 linesOut_ = 0, extraLines_ = 0, shiftTotal_ = 0;
    std::vector<std::pair<qint64, qint64>> lineShifts_; // (reader's line, lines to add from it)
};

// Qt's reader behind the tokenizer's interface, for the files the tokenizer leaves to it.
class QtXml {
public:
    /// kept: the elements whose text is read, as for XmlInput.
    QtXml(QFile &file, std::vector<std::string> kept)
        : input_(file, std::move(kept)), xml_(&input_) {}
    XmlTokenizer::Token next() {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                name_ = xml_.name().toString().toStdString();
                attrs_.clear();
                for (const QXmlStreamAttribute &a : xml_.attributes())
                    attrs_.emplace_back(a.qualifiedName().toString().toStdString(),
                                        a.value().toString().toStdString());
                return XmlTokenizer::Token::StartElement;
            case QXmlStreamReader::EndElement:
                name_ = xml_.name().toString().toStdString();
                return XmlTokenizer::Token::EndElement;
            case QXmlStreamReader::DTD:
                return XmlTokenizer::Token::Dtd;
            default:
                break;
            }
        }
        return XmlTokenizer::Token::End;
    }
    std::string_view name() const { return name_; }
    size_t attributeCount() const { return attrs_.size(); }
    std::string_view attributeName(size_t i) const { return attrs_[i].first; }
    std::string_view attributeValue(size_t i) const { return attrs_[i].second; }
    bool hasAttribute(std::string_view qname) const { return find(qname) < attrs_.size(); }
    std::string_view attribute(std::string_view qname) const {
        const size_t i = find(qname);
        return i < attrs_.size() ? std::string_view(attrs_[i].second) : std::string_view();
    }
    bool dtdDeclaresEntities() const { return !xml_.entityDeclarations().isEmpty(); }
    bool readElementText(std::string &out, bool children) {
        out = xml_.readElementText(children ? QXmlStreamReader::IncludeChildElements
                                            : QXmlStreamReader::ErrorOnUnexpectedElement)
                  .toStdString();
        return !hasError();
    }
    bool skipElement() {
        xml_.skipCurrentElement();
        return !hasError();
    }
    long line() const { return input_.line(xml_.lineNumber()); }
    bool hasError() const { return input_.refused() || xml_.hasError(); }
    std::string errorString() const {
        return input_.refused() ? input_.refusedMessage() : xml_.errorString().toStdString();
    }
    long long consumed() const { return input_.consumed(); }

private:
    size_t find(std::string_view qname) const {
        size_t i = 0;
        while (i < attrs_.size() && attrs_[i].first != qname)
            ++i;
        return i;
    }
    XmlInput input_;
    QXmlStreamReader xml_;
    std::string name_;
    std::vector<std::pair<std::string, std::string>> attrs_;
};

/// Opens path and hands read(xml, file size) an XmlTokenizer over it (over its UTF-8 when it
/// is UTF-16 or UTF-32), or a QtXml keeping the text of `kept` when it is in another encoding
/// or viaQt is set.
template <class Read>
bool readXmlFile(const std::string &path, ReadError &err, std::vector<std::string> kept, bool viaQt,
                 Read read) {
    QFile file;
    if (!openFile(path, file, err))
        return false;
    if (!viaQt) {
        const DetectedEncoding enc = detectEncoding(file.peek(8).toStdString());
        if (enc.encoding != TextEncoding::Utf8) {
            // Decoded for the own tokenizer, which is linear where Qt's reader is slow at
            // some inputs. The size, for progress, as UTF-8 of mostly ASCII text.
            Utf8Device decoded(file, enc);
            XmlTokenizer xml(decoded, kMaxXmlToken, enc.encoding);
            const bool unit16 =
                enc.encoding == TextEncoding::Utf16LE || enc.encoding == TextEncoding::Utf16BE;
            const bool ok = read(xml, file.size() / (unit16 ? 2 : 4));
            if (decoded.decodeError().empty())
                return ok;
            err.message = decoded.decodeError();
            return false;
        }
        XmlTokenizer xml(file);
        if (!xml.foreignEncoding())
            return read(xml, file.size());
        if (!file.seek(0)) {
            err.message = "cannot read the file: " + file.errorString().toStdString();
            return false;
        }
    }
    QtXml xml(file, std::move(kept));
    return read(xml, file.size());
}

/// Compares with a literal, inlined where string_view's == calls memcmp: a few times a tag.
template <size_t N> bool is(std::string_view s, const char (&literal)[N]) {
    return s.size() == N - 1 && std::memcmp(s.data(), literal, N - 1) == 0;
}

} // namespace cvn::io

#endif
