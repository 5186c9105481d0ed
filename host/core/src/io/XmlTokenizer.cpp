/*
 * Splits XML read from a QIODevice into tokens, through one buffer that grows when a token does
 * not fit. next() and finishElement() alternate between text(), which passes character data up to
 * a '<', and markup(), which picks a scanner by the bytes after it. Scanners answer Ok, More or
 * Bad: on More, hold() has fill() read on and runs the scanner again from the token's start. Names
 * and plain attribute values are views into the buffer, good until the next read. The first
 * failure is kept and ends the token stream.
 */
#include "XmlTokenizer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cvn::io {

// Whole megabytes are shown, rounded down, and a limit below one megabyte in bytes: 64 << 20 reads
// "64 MB", 1000 reads "1000 bytes".
std::string xmlTooLongMessage(long long maxKept) {
    const long long mb = maxKept >> 20;
    return "more than " +
           (mb > 0 ? std::to_string(mb) + " MB" : std::to_string(maxKept) + " bytes") +
           " in one tag or element text: not a graph file this reader can hold";
}

namespace {

// The buffer's first size; fill() doubles it when an unfinished token takes up all of it.
constexpr size_t kBlock = 1 << 20;

// Byte classes of character data.
enum : std::uint8_t { Plain, Space, Cr, Lt, Amp, Bracket, High, Control };
// A lookup table built at compile time. The ranges are set first and the single characters after
// them, because tab, '\n' and '\r' lie below 0x20 and would otherwise stay Control.
struct Classes {
    std::uint8_t c[256];
    constexpr Classes() : c() {
        for (int i = 0; i < 256; ++i)
            c[i] = i >= 0x80 ? High : i < 0x20 ? Control : Plain;
        c[int(' ')] = c[int('\t')] = c[int('\n')] = Space;
        c[int('\r')] = Cr;
        c[int('<')] = Lt;
        c[int('&')] = Amp;
        c[int(']')] = Bracket;
    }
};
constexpr Classes kClasses;

// The cast matters where char is signed: a byte from 0x80 up would be a negative index.
inline std::uint8_t cls(char c) {
    return kClasses.c[static_cast<unsigned char>(c)];
}

// Bytes of names: 1 may start one, 2 only follow. Past its first byte a name runs up to one of
// the delimiters below, as Qt's reader scans it; ':' is neither: prefixes are checked apart.
struct NameBytes {
    std::uint8_t c[256];
    // The loop starts at 0x21, so controls and the space keep the 0 that c() gave them and end a
    // name. Digits, '-' and '.' get 2: they may follow but not start one.
    constexpr NameBytes() : c() {
        for (int i = 0x21; i < 256; ++i)
            c[i] =
                (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || i == '_' || i >= 0x80 ? 1 : 2;
        for (const char d : "&#'\"<>[]=%/;?!^|,()+*:")
            c[static_cast<unsigned char>(d)] = 0;
    }
};
constexpr NameBytes kNameBytes;
inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// Names are short: a loop beats a call to memcmp.
inline bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Returns e when the buffer runs out first; the scanners take that as a reason to ask for more
// input, not as the end of the spaces.
inline const char *spaces(const char *p, const char *e) {
    while (p < e && isSpace(*p))
        ++p;
    return p;
}
// Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61), while the
// neighbours '@' and '[' become 0x60 and 0x7b, just outside the range.
inline bool isLetter(char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Start tags' names are checked as Qt's reader checks them, closer than attribute names (an end
// tag's name that fails it cannot match).
bool elementName(std::string_view n) {
    return std::all_of(n.begin(), n.end(), [](char c) {
        return isLetter(c) || isDigit(c) || c == '.' || c == '-' || c == '_' || c == ':' ||
               static_cast<unsigned char>(c) >= 0x80;
    });
}

inline bool nameStart(char c) {
    return kNameBytes.c[static_cast<unsigned char>(c)] == 1;
}
inline bool nameChar(char c) {
    return kNameBytes.c[static_cast<unsigned char>(c)] != 0;
}

// A character as Qt's reader names it in its messages.
std::string shown(char c) {
    if (isLetter(c))
        return "[a-zA-Z]";
    if (isDigit(c))
        return "[0-9]";
    return std::string(1, c);
}
std::string expected(const char *what, char got) {
    return std::string("Expected ") + what + ", but got '" + shown(got) + "'.";
}

// The characters XML 1.0 allows. Surrogates, 0xfffe, 0xffff and most controls are out, even when
// written as a reference.
bool validChar(std::uint32_t c) {
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) ||
           (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

void appendUtf8(std::string &s, std::uint32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xc0 | c >> 6);
        s += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        s += char(0xe0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3f));
        s += char(0x80 | (c & 0x3f));
    } else {
        s += char(0xf0 | c >> 18);
        s += char(0x80 | (c >> 12 & 0x3f));
        s += char(0x80 | (c >> 6 & 0x3f));
        s += char(0x80 | (c & 0x3f));
    }
}

// Breaks in [b, e): "\r\n", a lone '\r' and '\n' each count one; cr: the byte before was '\r'.
long breaks(const char *b, const char *e, bool &cr) {
    // An empty range must leave cr alone, so that a '\r' from the range before can still pair with
    // a '\n' in the next one.
    if (b == e)
        return 0;
    long n = 0;
    bool anyCr = false;
    const char *p = b;
#if defined(__SSE2__)
    // 16 bytes at a time: this runs over every byte of the file. Matches count down in byte
    // lanes, summed before a lane can wrap.
    const __m128i nl = _mm_set1_epi8('\n'), cr16 = _mm_set1_epi8('\r');
    __m128i crs = _mm_setzero_si128();
    while (e - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int i = 0; i < 255 && e - p >= 16; ++i, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // A matching lane compares to 0xff, which is -1, so subtracting it adds one to that
            // lane. 255 rounds is the most a lane of 8 bits can count.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, nl));
            crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr16));
        }
        // The 16 lanes are added up in two groups of eight, each at most 8 * 255 = 2040, so the
        // low 16 bits of the upper half hold its whole sum.
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        n += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
    anyCr = _mm_movemask_epi8(crs) != 0;
#endif
    for (; p < e; ++p) {
        n += *p == '\n';
        anyCr = anyCr || *p == '\r';
    }
    // Without a '\r' in the range every '\n' is a break of its own, except a first byte that
    // completes a "\r\n" begun in the range before and counted there.
    if (!anyCr) {
        if (cr && *b == '\n')
            --n;
        cr = false;
        return n;
    }
    // With a '\r' present the quick count is thrown away and the range walked byte by byte.
    // "a\r\nb\r" counts 2: the first '\r', nothing for the '\n' behind it, then the last '\r',
    // which leaves cr set.
    n = 0;
    for (; b < e; ++b) {
        if (*b == '\n')
            n += cr ? 0 : 1;
        else if (*b == '\r')
            ++n;
        cr = *b == '\r';
    }
    return n;
}

bool startsWith(const char *p, const char *e, std::string_view s) {
    return size_t(e - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

} // namespace

XmlTokenizer::XmlTokenizer(QIODevice &file, long long maxKept, TextEncoding decodedFrom)
    : file_(file), maxKept_(maxKept), buf_(kBlock) {
    // A read may return fewer bytes than asked for, so this repeats until 512 are there or the
    // file ends. A shorter file is examined with what it has.
    while (end_ < 512 && fill()) { // the byte order mark or declaration
    }
    const char *b = buf_.data(), *e = b + end_;
    // A UTF-16 or UTF-32 mark, or a '<' with a zero beside it. foreign_ is set and nothing more is
    // examined; next() does not look at it, so the caller has to before it asks for tokens.
    if (startsWith(b, e, "\xfe\xff") || startsWith(b, e, "\xff\xfe") ||
        startsWith(b, e, std::string_view("\0\0\xfe\xff", 4)) ||
        startsWith(b, e, std::string_view("\0<", 2)) ||
        startsWith(b, e, std::string_view("<\0", 2))) {
        foreign_ = true;
        return;
    }
    // bom_ stays behind when pos_ moves on: instruction() compares against it to see that an XML
    // declaration stands at the very start.
    if (startsWith(b, e, "\xef\xbb\xbf"))
        bom_ = pos_ = 3;
    // The declaration's encoding: another one is left to Qt's reader.
    const char *d = b + pos_;
    if (!startsWith(d, e, "<?xml") || !(e - d > 5 && isSpace(d[5])))
        return;
    const char *close = static_cast<const char *>(std::memchr(d, '>', size_t(e - d)));
    const std::string_view decl(d, size_t((close ? close : e) - d));
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return;
    size_t q = decl.find_first_of("\"'", at);
    if (q == std::string_view::npos)
        return;
    const size_t qe = decl.find(decl[q], q + 1);
    // An opening quote without a closing one gives an empty name, which is not UTF-8 and so counts
    // as another encoding below.
    std::string enc(decl.substr(q + 1, qe == std::string_view::npos ? 0 : qe - q - 1));
    for (char &c : enc)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (decodedFrom == TextEncoding::Utf8) {
        foreign_ = !(enc == "utf-8" || enc == "utf8");
        return;
    }
    // Decoded from UTF-16 or UTF-32: the declaration names that family (or UTF-8, as some
    // tools write whatever they save); another encoding contradicts the bytes.
    const bool sixteen =
        decodedFrom == TextEncoding::Utf16LE || decodedFrom == TextEncoding::Utf16BE;
    // rfind(x, 0) == 0 tests for a prefix, so "utf-16le" and "utf-16be" fit as well as "utf-16".
    // The byte order named is not compared with the one the file was decoded from.
    const bool fits = enc == "utf-8" || enc == "utf8" ||
                      (sixteen ? enc.rfind("utf-16", 0) == 0 || enc == "utf16" || enc == "ucs-2" ||
                                     enc == "iso-10646-ucs-2"
                               : enc.rfind("utf-32", 0) == 0 || enc == "utf32" || enc == "ucs-4" ||
                                     enc == "iso-10646-ucs-4");
    if (!fits)
        fail(d, std::string("The file is written in ") + encodingName(decodedFrom) +
                    " but declares the encoding '" + enc.substr(0, 40) + "'.");
}

// A linear search by the name as written, prefix included. attrs_.size() means not found.
size_t XmlTokenizer::find(std::string_view qname) const {
    for (size_t i = 0; i < attrs_.size(); ++i) {
        if (same(attrs_[i].name, qname))
            return i;
    }
    return attrs_.size();
}

// Keeps the bytes from pos_ on, moved to the front, and reads more after them.
bool XmlTokenizer::fill() {
    if (eof_)
        return false;
    if (pos_ > 0) {
        // Lines must be counted before the bytes are overwritten. This also brings lineAt_ to pos_
        // at least, so the subtraction below cannot go under zero.
        countLines(pos_);
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        lineAt_ -= pos_;
        pos_ = 0;
    }
    // The buffer grows only when the bytes kept fill it. Moving or resizing invalidates pointers
    // and views into it, which is why the scanners take theirs anew on each run.
    if (end_ == buf_.size())
        buf_.resize(buf_.size() * 2);
    const qint64 n = file_.read(buf_.data() + end_, qint64(buf_.size() - end_));
    // A read that gives nothing is taken as the end of the file, and eof_ stops further reads.
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    end_ += size_t(n);
    consumed_ += n;
    return true;
}

// False means that the file ends before n bytes are there; those that remain are in the buffer all
// the same.
bool XmlTokenizer::ensure(size_t n) {
    while (end_ - pos_ < n)
        if (!fill())
            return false;
    return true;
}

// Runs parse over the token at pos_ until it is whole in the buffer.
template <class Parse> bool XmlTokenizer::hold(Parse parse) {
    // Measured as an offset because pos_ itself changes when fill() moves the token to the front
    // of the buffer.
    const long long start = offset();
    for (;;) {
        const Status s = parse();
        if (s == Status::Bad)
            return false;
        // The limit is applied to a whole token too, since one that fits in the buffer may still
        // be longer than maxKept_.
        if (s == Status::Ok)
            return offset() - start <= maxKept_ || failTooLong();
        if ((long long)(end_ - pos_) > maxKept_)
            return failTooLong();
        if (!fill())
            return fail(buf_.data() + end_, "Premature end of document.");
    }
}

void XmlTokenizer::countLines(size_t to) {
    // Counting only goes forward: a stretch already counted is skipped, so line() can be called at
    // will between tokens without adding a break twice.
    if (to > lineAt_) {
        lines_ += breaks(buf_.data() + lineAt_, buf_.data() + to, cr_);
        lineAt_ = to;
    }
}

long XmlTokenizer::line() {
    countLines(pos_);
    return lines_ + 1;
}

// at must point into the buffer as it is now. pos_ moves forward to it, never back, so that line()
// gives the line of the error. A second failure changes nothing, and the result is false so that
// callers can return it.
bool XmlTokenizer::fail(const char *at, std::string message) {
    if (!failed_) {
        pos_ = std::max(pos_, size_t(at - buf_.data()));
        error_ = std::move(message);
        failed_ = true;
    }
    return false;
}

bool XmlTokenizer::failTooLong() {
    tooLong_ = true;
    return fail(buf_.data() + pos_, xmlTooLongMessage(maxKept_));
}

// One UTF-8 sequence at p, which holds a byte above 0x7f.
XmlTokenizer::Status XmlTokenizer::utf8(const char *&p, const char *e) {
    const auto u = [&](ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned c = u(0);
    // The first byte gives the length. 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 would
    // start overlong ones, and 0xf5 and up would pass U+10FFFF.
    const int n = c >= 0xc2 && c <= 0xdf   ? 2
                  : c >= 0xe0 && c <= 0xef ? 3
                  : c >= 0xf0 && c <= 0xf4 ? 4
                                           : 0;
    if (n == 0)
        return fail(p, "Encountered incorrectly encoded content."), Status::Bad;
    // A sequence cut by the end of the buffer waits for more input with p unmoved; cut by the end
    // of the file it is an error.
    if (e - p < n)
        return eof_ ? (fail(p, "Encountered incorrectly encoded content."), Status::Bad)
                    : Status::More;
    // Four first bytes narrow the second: after 0xe0 and 0xf0 the low values would be overlong
    // forms, after 0xed the high ones surrogates, after 0xf4 the high ones past U+10FFFF.
    unsigned lo = 0x80, hi = 0xbf;
    if (c == 0xe0)
        lo = 0xa0;
    else if (c == 0xed)
        hi = 0x9f;
    else if (c == 0xf0)
        lo = 0x90;
    else if (c == 0xf4)
        hi = 0x8f;
    if (u(1) < lo || u(1) > hi)
        return fail(p, "Encountered incorrectly encoded content."), Status::Bad;
    for (int i = 2; i < n; ++i)
        if ((u(i) & 0xc0) != 0x80)
            return fail(p, "Encountered incorrectly encoded content."), Status::Bad;
    p += n;
    return Status::Ok;
}

// A reference at p ('&'): checked, and its character added to sink when there is one.
XmlTokenizer::Status XmlTokenizer::reference(const char *&p, const char *e, std::string *sink) {
    // p moves only on Ok, so a caller that gets More can start over at the '&'.
    const char *q = p + 1;
    if (q == e)
        return Status::More;
    if (*q == '#') {
        ++q;
        const bool hex = q < e && *q == 'x';
        if (hex)
            ++q;
        std::uint32_t v = 0;
        const char *digits = q;
        // At most 16 digits are read, leading zeros included; a longer run then fails the test for
        // ';'. In "&#x41;" v goes 4, then 4 * 16 + 1 = 65, an 'A'.
        for (; q < e && q - digits < 16; ++q) {
            const char c = *q;
            int d = isDigit(c)                                      ? c - '0'
                    : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                    : -1;
            if (d < 0)
                break;
            v = v * (hex ? 16 : 10) + std::uint32_t(d);
            // Held just past the last code point, v cannot wrap round to a valid one however many
            // digits follow, and validChar refuses it.
            if (v > 0x10ffff)
                v = 0x110000;
        }
        if (q == e)
            return Status::More;
        if (*q != ';' || q == digits || !validChar(v))
            return fail(q, "Invalid character reference."), Status::Bad;
        if (sink)
            appendUtf8(*sink, v);
        p = q + 1;
        return Status::Ok;
    }
    if (!nameStart(*q) && *q != ':')
        return fail(q, expected("'#' or '[a-zA-Z]'", *q)), Status::Bad;
    const char *b = q;
    // The bound keeps an '&' followed by endless name characters from asking for more and more
    // input.
    while (q < e && (nameChar(*q) || *q == ':') && q - b < 256)
        ++q;
    if (q == e)
        return Status::More;
    const std::string_view n(b, size_t(q - b));
    if (*q != ';')
        return fail(q, expected("';'", *q)), Status::Bad;
    char c = 0;
    if (n == "lt")
        c = '<';
    else if (n == "gt")
        c = '>';
    else if (n == "amp")
        c = '&';
    else if (n == "quot")
        c = '"';
    else if (n == "apos")
        c = '\'';
    else
        return fail(q, "Entity '" + std::string(n) + "' not declared."), Status::Bad;
    if (sink)
        *sink += c;
    p = q + 1;
    return Status::Ok;
}

// Character data from pos_: up to a '<', or in CDATA past its "]]>". More: pos_ is where to go
// on once more of the file is read; Ok at the end of the file too (atEnd_).
XmlTokenizer::Status XmlTokenizer::chars(std::string *sink, bool cdata) {
    const char *const b = buf_.data() + pos_, *const e = buf_.data() + end_;
    // Outside the root element white space is the only character data allowed; other bytes go to
    // misplaced().
    const bool outside = openAt_.empty() && !cdata;
    const char *p = b, *run = b;
    // run is the start of the bytes not yet copied. They are appended in one go when something has
    // to be decoded or the scan stops.
    const auto flush = [&](const char *to) {
        if (sink)
            sink->append(run, size_t(to - run));
    };
    // Copies what is pending and commits pos_, so the next call goes on from here. The length is
    // added up when text is kept only: skipped text may be longer than maxKept_.
    const auto stop = [&](const char *at, Status s) {
        flush(at);
        pos_ = size_t(at - buf_.data());
        if (sink && (run_ += at - b) > maxKept_)
            return failTooLong(), Status::Bad;
        return s;
    };
    const auto misplaced = [&](const char *at) {
        return fail(at, rootSeen_ ? "Extra content at end of document." : "Start tag expected."),
               Status::Bad;
    };
    while (p < e) {
        const std::uint8_t k = cls(*p);
        if (k == Plain) {
            if (outside)
                return misplaced(p);
            ++p;
            continue;
        }
        switch (k) {
        case Space:
            ++p;
            break;
        case Lt:
            if (!cdata)
                return stop(p, Status::Ok);
            ++p;
            break;
        case Amp: {
            if (cdata) {
                ++p;
                break;
            }
            if (outside)
                return misplaced(p);
            // The text before the '&' must reach the sink first, as reference() appends its
            // character directly.
            flush(p);
            const char *r = p;
            const Status s = reference(r, e, sink);
            if (s == Status::Bad)
                return s;
            if (s == Status::More) {
                if (eof_)
                    return fail(e, "Premature end of document."), Status::Bad;
                // The bytes before the '&' are copied already. Moving run up to p keeps the flush
                // in stop() from adding them twice.
                run = p;
                return stop(p, Status::More);
            }
            p = run = r;
            break;
        }
        case Bracket:
            if (outside)
                return misplaced(p);
            // Three bytes are needed to tell "]]>" from a plain bracket, so near the end of the
            // buffer the scan waits for them.
            if (e - p < 3 && !eof_)
                return stop(p, Status::More);
            if (e - p >= 3 && p[1] == ']' && p[2] == '>') {
                if (!cdata)
                    return fail(p, "Sequence ']]>' not allowed in content."), Status::Bad;
                const Status s = stop(p, Status::Ok);
                pos_ += 3;
                return s;
            }
            ++p;
            break;
        case Cr:
            if (sink) {
                // A '\r' at the end of the buffer waits until the byte after it is known, or a
                // "\r\n" cut there would give two line ends.
                if (p + 1 == e && !eof_)
                    return stop(p, Status::More);
                // Line ends reach the sink as '\n': a lone '\r' is replaced, while in "\r\n" the
                // '\r' is left out and the next run starts at the '\n'.
                flush(p);
                if (p + 1 == e || p[1] != '\n')
                    *sink += '\n';
                run = p + 1;
            }
            ++p;
            break;
        case High: {
            const char *at = p;
            const Status s = utf8(p, e);
            if (s == Status::Bad)
                return s;
            if (s == Status::More)
                return stop(p, Status::More);
            // The sequence is checked before its place, so broken UTF-8 outside the root is
            // reported as an encoding error. utf8() has moved p on, hence at.
            if (outside)
                return misplaced(at);
            break;
        }
        default:
            return fail(p, "Unexpected ''."), Status::Bad; // Qt's reader names no character
        }
    }
    if (eof_ && cdata)
        return fail(e, "Premature end of document."), Status::Bad;
    atEnd_ = eof_;
    return stop(e, eof_ ? Status::Ok : Status::More);
}

// Text up to the next tag or the end of the file (atEnd_).
bool XmlTokenizer::text(std::string *sink) {
    run_ = 0;
    for (;;) {
        const Status s = chars(sink, false);
        if (s == Status::Bad)
            return false;
        if (s == Status::Ok)
            return true;
        // The result can be ignored: at the end of the file fill() sets eof_, and with that set
        // chars() returns Ok or Bad, not More, so the loop ends.
        fill();
    }
}

// After "<![CDATA[": its content, to sink when there is one.
bool XmlTokenizer::cdata(std::string *sink) {
    if (openAt_.empty())
        return fail(buf_.data() + pos_,
                    rootSeen_ ? "Extra content at end of document." : "Start tag expected.");
    // The length of the opening mark. run_ starts at zero again, so each section is measured on
    // its own and not with the text around it.
    pos_ += 9;
    run_ = 0;
    for (;;) {
        const Status s = chars(sink, true);
        if (s == Status::Bad)
            return false;
        if (s == Status::Ok)
            return true;
        fill();
    }
}

// After "<!--": skipped up to its end, in the memory of a block.
bool XmlTokenizer::comment() {
    // Past the opening first, so that its own dashes cannot serve as part of the end mark.
    pos_ += 4;
    for (;;) {
        const char *b = buf_.data() + pos_, *e = buf_.data() + end_;
        for (const char *p = b; e - p >= 3;) {
            // The last two bytes are left out of the search, so p[1] and p[2] can be read whenever
            // a '-' is found.
            p = static_cast<const char *>(std::memchr(p, '-', size_t(e - p - 2)));
            if (!p)
                break;
            if (p[1] == '-' && p[2] == '>') {
                pos_ = size_t(p + 3 - buf_.data());
                return true;
            }
            ++p;
        }
        // All but the last two bytes are given up before the next read, so a comment of any length
        // does not make the buffer grow. The maximum keeps pos_ from going back into the opening
        // mark.
        pos_ = std::max(pos_, end_ >= 2 ? end_ - 2 : 0); // a "--" may continue
        if (!fill())
            return fail(buf_.data() + end_, "Premature end of document.");
    }
}

XmlTokenizer::Status XmlTokenizer::scanName(const char *&p, const char *e, const char *&colon,
                                            NameOf what) {
    // On Ok p stands on the byte that ended the name, which is in the buffer, so callers may read
    // *p without a check. colon points at the one ':' allowed, or is null.
    colon = nullptr;
    if (p == e)
        return Status::More;
    if (!nameStart(*p))
        return fail(p, what == NameOf::Element ? "Unexpected '" + shown(*p) + "'."
                                               : expected("'[a-zA-Z]'", *p)),
               Status::Bad;
    for (const char *b = p; p < e; ++p) {
        // Tested on each byte, so an endless name fails here without being read to its end.
        if (p - b > kMaxXmlName)
            return fail(p, what == NameOf::Attribute
                               ? "Length of XML attribute name exceeds implementation limits "
                                 "(4KiB characters)."
                           : what == NameOf::Target ? kLongTargetName
                                                    : kLongElementName),
                   Status::Bad;
        if (nameChar(*p)) {
            if (static_cast<unsigned char>(*p) >= 0x80) { // checked as UTF-8
                const Status s = utf8(p, e);
                if (s != Status::Ok)
                    return s;
                // utf8() has gone past the whole sequence, and the loop's own step adds one more:
                // this takes it back.
                --p;
            }
            continue;
        }
        if (*p != ':')
            return Status::Ok;
        // A second ':' is an error, as is one not followed by a byte that can start a name. If
        // that byte is not in the buffer yet, the scan waits for it.
        if (colon || p + 1 == e || !nameStart(p[1]))
            return p + 1 == e ? Status::More : (fail(p, expected("'>' or '/'", ':')), Status::Bad);
        colon = p;
    }
    return Status::More;
}

// An attribute's value from its opening quote at p, checked; plain: nothing to decode.
XmlTokenizer::Status XmlTokenizer::scanValue(const char *&p, const char *e, bool &plain) {
    const char quote = *p++;
    plain = true;
    while (p < e) {
        // Most values are plain bytes and stay in this loop; the quote is tested here because its
        // class is Plain too.
        while (p < e && cls(*p) == Plain && *p != quote)
            ++p;
        if (p == e)
            break;
        const char c = *p;
        if (c == quote)
            return ++p, Status::Ok;
        switch (cls(c)) {
        case Plain:
        case Bracket:
            ++p;
            break;
        case Space:
            // A tab or line break must become a space in the value, so such a value is not plain
            // and goes through attributeValue()'s decoding.
            plain = plain && c == ' ';
            ++p;
            break;
        case Cr:
            plain = false;
            ++p;
            break;
        case Lt:
            return fail(p, "Unexpected '<'."), Status::Bad;
        case Amp: {
            plain = false;
            // Checked without a sink, since a value may not be asked for. attributeValue() relies
            // on this check when it decodes.
            const Status s = reference(p, e, nullptr);
            if (s != Status::Ok)
                return s;
            break;
        }
        case High: {
            const Status s = utf8(p, e);
            if (s != Status::Ok)
                return s;
            break;
        }
        default:
            return fail(p, "Unexpected ''."), Status::Bad;
        }
    }
    return Status::More;
}

XmlTokenizer::Status XmlTokenizer::startTag() {
    const char *p = buf_.data() + pos_ + 1, *const e = buf_.data() + end_;
    const char *const qb = p, *colon;
    if (Status s = scanName(p, e, colon, NameOf::Element); s != Status::Ok)
        return s;
    const std::string_view qname(qb, size_t(p - qb));
    if (!elementName(qname))
        return fail(p, "Invalid XML name."), Status::Bad;
    // Cleared on each run: a tag cut by the end of the buffer is scanned again and would otherwise
    // collect its first attributes twice.
    attrs_.clear();
    bool empty = false;
    for (;;) {
        // If spaces() does not move p from here, the name or value before runs straight into the
        // next attribute, which is refused below. A '>' or '/' needs no space.
        const char *const before = p;
        if ((p = spaces(p, e)) == e)
            return Status::More;
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (++p == e)
                return Status::More;
            if (*p != '>')
                return fail(p, expected("'>'", *p)), Status::Bad;
            ++p;
            empty = true;
            break;
        }
        if (p == before)
            return fail(p, expected("'>' or '/'", *p)), Status::Bad;
        const char *const nb = p, *acolon;
        if (Status s = scanName(p, e, acolon, NameOf::Attribute); s != Status::Ok)
            return s;
        const std::string_view an(nb, size_t(p - nb));
        if ((p = spaces(p, e)) == e)
            return Status::More;
        if (*p != '=')
            return fail(p, expected("'='", *p)), Status::Bad;
        ++p;
        if ((p = spaces(p, e)) == e)
            return Status::More;
        if (*p != '"' && *p != '\'')
            return fail(p, expected("''' or '\"'", *p)), Status::Bad;
        const char *const vb = p + 1;
        bool plain;
        if (Status s = scanValue(p, e, plain); s != Status::Ok)
            return s;
        // p is just past the closing quote, so the raw value ends at p - 1.
        attrs_.push_back(
            {an, std::string_view(vb, size_t(p - 1 - vb)), plain, false, acolon != nullptr});
    }
    // The tag is whole from here on. The element stack and the prefixes change below this point
    // only, because a run that ends in More is repeated.
    pos_ = size_t(p - buf_.data());
    const char *const end = p;
    if (openAt_.empty() && rootSeen_)
        return fail(qb - 1, "Extra content at end of document."), Status::Bad;
    // Looked for before the namespace declarations are taken out, so that a prefix declared twice
    // in one tag is caught as well.
    if (const Attr *twice = redefined())
        return fail(end, "Attribute '" + std::string(twice->name) + "' redefined."), Status::Bad;
    rootSeen_ = true;
    // Pushed before the declarations are read: declare() notes the depth with this element
    // counted, and pop() goes by that depth to release them.
    push(qname);
    // Namespace declarations are taken out; every prefix used must be declared.
    bool prefixed = colon != nullptr;
    size_t kept = 0;
    for (size_t i = 0; i < attrs_.size(); ++i) {
        const std::string_view an = attrs_[i].name;
        if (an[0] == 'x' && an.substr(0, 5) == "xmlns" && (an.size() == 5 || an[5] == ':')) {
            // A prefix cannot be bound to an empty name. The default namespace can, so a plain
            // xmlns with an empty value passes.
            if (an.size() > 5 && attrs_[i].raw.empty())
                return fail(end, "Illegal namespace declaration."), Status::Bad;
            if (an.size() > 5)
                declare(an.substr(6));
            continue;
        }
        prefixed = prefixed || attrs_[i].prefixed;
        attrs_[kept++] = attrs_[i];
    }
    attrs_.resize(kept);
    const auto check = [&](std::string_view n) {
        const size_t c = n.find(':');
        if (c == std::string_view::npos || declared(n.substr(0, c)))
            return true;
        return fail(end, "Namespace prefix '" + std::string(n.substr(0, c)) + "' not declared");
    };
    // Checked after the whole list has been gone through, because a tag may use a prefix before
    // the attribute that declares it. Tags without prefixes skip this.
    if (prefixed) {
        if (!check(qname))
            return Status::Bad;
        for (const Attr &a : attrs_)
            if (!check(a.name))
                return Status::Bad;
    }
    local_ = colon ? qname.substr(size_t(colon - qb) + 1) : qname;
    // An empty element stays on the stack as if it were open; the next call to next() or
    // finishElement() closes it without reading.
    pendingEnd_ = empty;
    // Sized here: a later resize would move the decoded values that views point into.
    if (decoded_.size() < attrs_.size())
        decoded_.resize(attrs_.size());
    return Status::Ok;
}

XmlTokenizer::Status XmlTokenizer::endTag() {
    const char *p = buf_.data() + pos_ + 2, *const e = buf_.data() + end_;
    const char *const qb = p, *colon;
    if (Status s = scanName(p, e, colon, NameOf::EndTag); s != Status::Ok)
        return s;
    const std::string_view qname(qb, size_t(p - qb));
    if ((p = spaces(p, e)) == e)
        return Status::More;
    if (*p != '>')
        return fail(p, expected("'>'", *p)), Status::Bad;
    pos_ = size_t(p + 1 - buf_.data());
    // open_ holds the names of the open elements end to end, so the part from the last offset on
    // is the innermost name.
    if (openAt_.empty() || !same(std::string_view(open_).substr(openAt_.back()), qname))
        return fail(p + 1, "Opening and ending tag mismatch."), Status::Bad;
    pop();
    // qname can still be used after pop(): it views the buffer, not the open_ string that was just
    // shortened.
    local_ = colon ? qname.substr(size_t(colon - qb) + 1) : qname;
    return Status::Ok;
}

XmlTokenizer::Status XmlTokenizer::instruction() {
    const char *p = buf_.data() + pos_ + 2, *const e = buf_.data() + end_;
    const char *const tb = p, *colon;
    if (Status s = scanName(p, e, colon, NameOf::Target); s != Status::Ok)
        return s;
    const std::string_view target(tb, size_t(p - tb));
    if (*p != '?' && !isSpace(*p))
        return fail(p, expected("' ' or '?'", *p)), Status::Bad;
    const char *q = p;
    for (;; ++q) {
        // Looks for the closing "?>". A '?' on the last byte in the buffer may be half of it, so
        // that asks for more as well.
        q = static_cast<const char *>(std::memchr(q, '?', size_t(e - q)));
        if (!q || q + 1 == e)
            return Status::More;
        if (q[1] == '>')
            break;
    }
    if (target == "xml") {
        // pos_ has not moved yet, so offset() is where this instruction begins: 0, or 3 after a
        // UTF-8 mark, is the one place for a declaration.
        if (offset() != (long long)bom_)
            return fail(p, "XML declaration not at start of document."), Status::Bad;
        if (xmlDeclaration(p, q) == Status::Bad)
            return Status::Bad;
    }
    pos_ = size_t(q + 2 - buf_.data());
    return Status::Ok;
}

// The pseudo-attributes of <?xml ...?> in [p, e).
XmlTokenizer::Status XmlTokenizer::xmlDeclaration(const char *p, const char *e) {
    // The whole declaration is in the buffer by now, so running out of bytes is an error here, not
    // a reason for More. version must come first, and encoding may not follow standalone.
    bool standalone = false, first = true;
    for (;;) {
        while (p < e && isSpace(*p))
            ++p;
        if (p == e)
            return Status::Ok;
        const char *nb = p;
        while (p < e && nameChar(*p))
            ++p;
        const std::string_view n(nb, size_t(p - nb));
        if (first && n != "version")
            return fail(nb, expected("'version'", *nb)), Status::Bad;
        first = false;
        while (p < e && isSpace(*p))
            ++p;
        if (p == e || *p != '=')
            return fail(p, "Invalid attribute in XML declaration."), Status::Bad;
        ++p;
        while (p < e && isSpace(*p))
            ++p;
        if (p == e || (*p != '"' && *p != '\''))
            return fail(p, "Invalid attribute in XML declaration."), Status::Bad;
        const char *vb = p + 1,
                   *ve = static_cast<const char *>(std::memchr(vb, *p, size_t(e - vb)));
        if (!ve)
            return fail(p, "Invalid attribute in XML declaration."), Status::Bad;
        const std::string_view v(vb, size_t(ve - vb));
        p = ve + 1;
        if (n == "version") {
            // Digits, a dot and digits make a well-formed version: "1.x" is invalid, while "1.1"
            // is well formed but not supported.
            const size_t dot = v.find('.');
            const auto digits = [](std::string_view s) {
                return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
            };
            if (dot == std::string_view::npos || !digits(v.substr(0, dot)) ||
                !digits(v.substr(dot + 1)))
                return fail(p, "Invalid XML version string."), Status::Bad;
            if (v != "1.0")
                return fail(p, "Unsupported XML version."), Status::Bad;
        } else if (n == "encoding") {
            if (standalone)
                return fail(p, "The standalone pseudo attribute must appear after the encoding."),
                       Status::Bad;
        } else if (n == "standalone") {
            if (v != "yes" && v != "no")
                return fail(p, "Standalone accepts only yes or no."), Status::Bad;
            standalone = true;
        } else {
            return fail(p, "Invalid attribute in XML declaration."), Status::Bad;
        }
    }
}

// <!DOCTYPE ...> whole: its internal subset is skipped, noting entity declarations.
XmlTokenizer::Status XmlTokenizer::doctype() {
    const char *p = buf_.data() + pos_ + 9, *const e = buf_.data() + end_;
    bool subset = false, entities = false;
    char quote = 0;
    for (; p < e; ++p) {
        const char c = *p;
        // Inside quotes nothing else counts, so a '>' or a bracket in a system identifier or an
        // entity's value does not end the declaration.
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (subset && c == '<' && startsWith(p, e, "<!--")) {
            // Comments are stepped over whole, because an apostrophe in one would otherwise open a
            // quote. p stops on the final '>' and the loop's step leaves it behind.
            const char *q = p + 4;
            for (; e - q >= 3 && !startsWith(q, e, "-->"); ++q) {
            }
            if (e - q < 3)
                return Status::More;
            p = q + 2;
        } else if (subset && c == '<' && e - p < 8) {
            // Eight bytes are needed to recognise an entity declaration. Going on with fewer could
            // miss one cut by the end of the buffer.
            return Status::More;
        } else if (subset && startsWith(p, e, "<!ENTITY")) {
            entities = true;
        } else if (c == '[') {
            subset = true;
        } else if (c == ']') {
            subset = false;
        } else if (c == '>' && !subset) {
            pos_ = size_t(p + 1 - buf_.data());
            // Set once the end is found, so that a run cut short leaves no half result.
            dtdEntities_ = entities;
            return Status::Ok;
        }
    }
    return Status::More;
}

// The markup at pos_ ('<').
XmlTokenizer::Markup XmlTokenizer::markup(std::string *sink) {
    if (!ensure(2))
        return fail(buf_.data() + end_, "Premature end of document."), Markup::Bad;
    const char c = buf_[pos_ + 1];
    if (c == '/')
        return hold([this] { return endTag(); }) ? Markup::End : Markup::Bad;
    if (c == '?')
        return hold([this] { return instruction(); }) ? Markup::Other : Markup::Bad;
    if (c != '!')
        return hold([this] { return startTag(); }) ? Markup::Start : Markup::Bad;
    // Nine bytes are the longest mark tested below. The result is ignored because a short comment
    // can end the file with fewer, and the tests check the length themselves.
    ensure(9);
    const char *p = buf_.data() + pos_, *e = buf_.data() + end_;
    if (startsWith(p, e, "<!--"))
        return comment() ? Markup::Other : Markup::Bad;
    if (startsWith(p, e, "<![CDATA["))
        return cdata(sink) ? Markup::Other : Markup::Bad;
    if (startsWith(p, e, "<!DOCTYPE")) {
        // A document type is accepted once, and before the root element only.
        if (rootSeen_ || dtdSeen_)
            return fail(p, "Unexpected '<!DOCTYPE'."), Markup::Bad;
        dtdSeen_ = true;
        return hold([this] { return doctype(); }) ? Markup::Dtd : Markup::Bad;
    }
    if (e - p < 9 && eof_)
        return fail(e, "Premature end of document."), Markup::Bad;
    return fail(p + 2, expected("'-', '[CDATA[', or 'DOCTYPE'", p[2])), Markup::Bad;
}

XmlTokenizer::Token XmlTokenizer::next() {
    // End stands for a failure as well as for the regular end of the document, and once failed
    // every further call gives it again.
    if (failed_)
        return Token::End;
    // The second half of an empty element: the buffer is untouched since its start tag, so local_
    // still names it.
    if (pendingEnd_) {
        pendingEnd_ = false;
        pop();
        return Token::EndElement;
    }
    for (;;) {
        if (!text(nullptr))
            return Token::End;
        if (atEnd_) {
            // The file may end only after the root element was seen and closed; an empty file
            // fails here too.
            if (!openAt_.empty() || !rootSeen_)
                fail(buf_.data() + end_, "Premature end of document.");
            return Token::End;
        }
        switch (markup(nullptr)) {
        case Markup::Start:
            return Token::StartElement;
        case Markup::End:
            return Token::EndElement;
        case Markup::Dtd:
            return Token::Dtd;
        case Markup::Other:
            continue;
        case Markup::Bad:
            return Token::End;
        }
    }
}

bool XmlTokenizer::finishElement(std::string *sink, bool children) {
    if (failed_)
        return false;
    // An empty element has no content to read and no end tag, so closing it is all there is to do.
    if (pendingEnd_) {
        pendingEnd_ = false;
        pop();
        return true;
    }
    // The element being finished is counted in depth. Its end tag makes the stack smaller than
    // this, while those of its descendants bring it back to depth at least.
    const size_t depth = openAt_.size();
    for (;;) {
        if (!text(sink))
            return false;
        if (atEnd_)
            return fail(buf_.data() + end_, "Premature end of document.");
        switch (markup(sink)) {
        case Markup::Start:
            if (!children)
                return fail(buf_.data() + pos_, "Expected character data.");
            // An empty child has no end tag to wait for, so it is closed here; left pending, it
            // would keep the stack one too deep.
            if (pendingEnd_) {
                pendingEnd_ = false;
                pop();
            }
            break;
        case Markup::End:
            if (openAt_.size() < depth)
                return true;
            break;
        case Markup::Dtd:
            return fail(buf_.data() + pos_, "Unexpected '<!DOCTYPE'.");
        case Markup::Other:
            break;
        case Markup::Bad:
            return false;
        }
    }
}

// To be called after a start tag, and reads up to the matching end tag. With children allowed,
// their text is joined into out in document order; after a failure out holds what came before it.
bool XmlTokenizer::readElementText(std::string &out, bool children) {
    out.clear();
    return finishElement(&out, children);
}

bool XmlTokenizer::skipElement() {
    return finishElement(nullptr);
}

std::string_view XmlTokenizer::attributeValue(size_t i) {
    Attr &a = attrs_[i];
    if (a.plain)
        return a.raw;
    // Each attribute has its own string, so decoding one leaves the views of the others intact.
    // They are reused for later elements, so a view must not be kept past the current one.
    std::string &out = decoded_[i];
    if (!a.decoded) {
        // Values were checked: references decode, white space becomes spaces.
        out.clear();
        const char *p = a.raw.data(), *const e = p + a.raw.size();
        while (p < e) {
            if (*p == '&') {
                // A decoded character is appended as it is, so "&#10;" stays a line break in the
                // value while a literal one becomes a space.
                reference(p, e, &out);
                continue;
            }
            // "\r\n" counts as one line end: a value of a, '\r', '\n', b becomes "a b" with a
            // single space.
            if (*p == '\r' && p + 1 < e && p[1] == '\n')
                ++p;
            out += isSpace(*p) ? ' ' : *p;
            ++p;
        }
        a.decoded = true;
    }
    return out;
}

// An attribute that is not there and one with an empty value both give an empty view; find() tells
// them apart.
std::string_view XmlTokenizer::attribute(std::string_view qname) {
    const size_t i = find(qname);
    return i < attrs_.size() ? attributeValue(i) : std::string_view();
}

// One string serves the whole stack, which spares an allocation for each element: graph and then
// node give "graphnode" with the offsets 0 and 5.
void XmlTokenizer::push(std::string_view qname) {
    openAt_.push_back(open_.size());
    open_.append(qname);
}

void XmlTokenizer::pop() {
    // Releases the prefixes this element declared. It has to run before openAt_ shrinks, since its
    // size is the depth that declare() noted.
    while (!prefixes_.empty() && prefixes_.back().second >= openAt_.size()) {
        const auto it = inScope_.find(prefixes_.back().first);
        // A count, because a nested element may declare the same prefix again: the outer
        // declaration must still hold when the inner one goes.
        if (--it->second == 0)
            inScope_.erase(it);
        prefixes_.pop_back();
    }
    open_.resize(openAt_.back());
    openAt_.pop_back();
}

void XmlTokenizer::declare(std::string_view prefix) {
    // Only the prefix and its depth are noted; the namespace it is bound to is not kept.
    prefixes_.emplace_back(std::string(prefix), openAt_.size());
    ++inScope_[prefixes_.back().first];
}

// xml is bound by the namespace standard and needs no declaration.
bool XmlTokenizer::declared(std::string_view prefix) const {
    return prefix == "xml" || inScope_.count(std::string(prefix)) > 0;
}

// A name given twice among the current element's attributes, or null. Pairs are compared
// while there are few; past that a hash set keeps an element of 10^6 attributes linear.
const XmlTokenizer::Attr *XmlTokenizer::redefined() const {
    constexpr size_t kFew = 16;
    // Up to 16 attributes take at most 120 comparisons, and most differ in length or in the first
    // letters, so no set has to be built.
    if (attrs_.size() <= kFew) {
        for (size_t i = 0; i < attrs_.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (same(attrs_[i].name, attrs_[j].name))
                    return &attrs_[i];
        return nullptr;
    }
    // The set holds views into the buffer, so no name is copied. insert() reports false at the
    // first name already there.
    std::unordered_set<std::string_view> seen;
    seen.reserve(attrs_.size());
    for (const Attr &a : attrs_)
        if (!seen.insert(a.name).second)
            return &a;
    return nullptr;
}

} // namespace cvn::io
