// UTF-16 and UTF-32 files read as UTF-8.

#include "TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace cvn::io {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Bytes in one code unit, the amount feed gathers before it decodes. The largest, 4, is also the
// size of the decoder's pending_ array.
size_t unitSize(TextEncoding e) {
    switch (e) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return 2;
    case TextEncoding::Utf32LE:
    case TextEncoding::Utf32BE:
        return 4;
    case TextEncoding::Utf8:
        break;
    }
    return 1;
}

// c must not be a surrogate or lie past U+10FFFF: feed has refused those, nothing here does.
// U+20AC takes the three-byte form: 0xe0 | 0x02, 0x80 | 0x02 and 0x80 | 0x2c give e2 82 ac.
void appendUtf8(char32_t c, std::string &out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

} // namespace

// The patterns hold zero bytes, so they are sv literals: a plain C string would end at its first
// zero and match far more than it should. A head shorter than a pattern does not match it.
DetectedEncoding detectEncoding(std::string_view h) {
    using namespace std::string_view_literals;
    // UTF-32LE's mark starts with UTF-16LE's: tried first.
    if (startsWith(h, "\xff\xfe\0\0"sv))
        return {TextEncoding::Utf32LE, 4};
    if (startsWith(h, "\0\0\xfe\xff"sv))
        return {TextEncoding::Utf32BE, 4};
    if (startsWith(h, "\xff\xfe"sv))
        return {TextEncoding::Utf16LE, 2};
    if (startsWith(h, "\xfe\xff"sv))
        return {TextEncoding::Utf16BE, 2};
    if (startsWith(h, "\xef\xbb\xbf"sv))
        return {TextEncoding::Utf8, 3};
    if (startsWith(h, "<\0\0\0?\0\0\0"sv))
        return {TextEncoding::Utf32LE, 0};
    if (startsWith(h, "\0\0\0<\0\0\0?"sv))
        return {TextEncoding::Utf32BE, 0};
    if (startsWith(h, "<\0?\0"sv))
        return {TextEncoding::Utf16LE, 0};
    if (startsWith(h, "\0<\0?"sv))
        return {TextEncoding::Utf16BE, 0};
    return {};
}

const char *encodingName(TextEncoding e) {
    switch (e) {
    case TextEncoding::Utf16LE:
        return "UTF-16LE";
    case TextEncoding::Utf16BE:
        return "UTF-16BE";
    case TextEncoding::Utf32LE:
        return "UTF-32LE";
    case TextEncoding::Utf32BE:
        return "UTF-32BE";
    case TextEncoding::Utf8:
        break;
    }
    return "UTF-8";
}

// The first error is kept and a later one ignored. The result is false so that callers can return
// it directly.
bool Utf8Decoder::fail(std::uint64_t at) {
    if (error_.empty())
        error_ =
            std::string("not valid ") + encodingName(encoding_) + " at byte " + std::to_string(at);
    return false;
}

bool Utf8Decoder::feed(const char *bytes, size_t n, std::string &out) {
    if (!error_.empty())
        return false;
    const size_t unit = unitSize(encoding_);
    const bool little = encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf32LE;
    out.reserve(out.size() + n);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = p + n;
    while (p < end) {
        const unsigned char *u;
        // A unit split between pieces is completed in pending_ first. With 3 of 4 bytes waiting,
        // one byte is taken here and the units after it are read in place.
        if (pendingCount_ > 0 || size_t(end - p) < unit) {
            const size_t take = std::min(unit - pendingCount_, size_t(end - p));
            std::memcpy(pending_ + pendingCount_, p, take);
            pendingCount_ += take;
            p += take;
            if (pendingCount_ < unit)
                return true;
            pendingCount_ = 0;
            u = pending_;
        } else {
            u = p;
            p += unit;
        }
        char32_t c = 0;
        if (unit == 2)
            c = little ? char32_t(u[0] | u[1] << 8) : char32_t(u[0] << 8 | u[1]);
        else
            c = little ? char32_t(u[0]) | char32_t(u[1]) << 8 | char32_t(u[2]) << 16 |
                             char32_t(u[3]) << 24
                       : char32_t(u[3]) | char32_t(u[2]) << 8 | char32_t(u[1]) << 16 |
                             char32_t(u[0]) << 24;
        const std::uint64_t at = fed_;
        fed_ += unit;
        if (highSurrogate_) {
            if (c < 0xdc00 || c > 0xdfff)
                return fail(at);
            // The pair D83D DE00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
            appendUtf8(0x10000 + ((highSurrogate_ - 0xd800) << 10) + (c - 0xdc00), out);
            highSurrogate_ = 0;
            continue;
        }
        // Surrogates pair up in UTF-16 alone; in UTF-32 the same value falls through to the check
        // below and is an error.
        if (c >= 0xd800 && c <= 0xdbff && unit == 2) {
            highSurrogate_ = c;
            continue;
        }
        if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
            return fail(at);
        appendUtf8(c, out);
    }
    return true;
}

bool Utf8Decoder::finish() {
    if (!error_.empty())
        return false;
    // fed_ counts whole units, so it is where a cut unit starts. A high surrogate still waiting
    // for its partner is the unit before that, 2 bytes back.
    if (pendingCount_ > 0 || highSurrogate_)
        return fail(fed_ - (highSurrogate_ ? 2 : 0));
    return true;
}

// UTF-8 is copied as it is, its mark included. The other encodings are decoded without a call to
// finish(), because a head may stop in the middle of a unit or a pair.
bool headToUtf8(std::string_view head, const DetectedEncoding &e, std::string &out,
                std::string &error) {
    out.clear();
    if (e.encoding == TextEncoding::Utf8) {
        out.assign(head);
        return true;
    }
    head.remove_prefix(std::min(e.bom, head.size()));
    Utf8Decoder decoder(e.encoding, e.bom);
    if (decoder.feed(head.data(), head.size(), out))
        return true;
    error = decoder.error();
    return false;
}

// source is kept by reference, so it must outlive this device, and it must be open at the file's
// first byte. The mark is read away here, and its length goes to the decoder as the starting
// offset.
Utf8Device::Utf8Device(QIODevice &source, const DetectedEncoding &e)
    : source_(source), decoder_(e.encoding, e.bom) {
    char skip[4];
    if (e.bom > 0)
        source_.read(skip, qint64(e.bom));
    open(QIODevice::ReadOnly);
}

qint64 Utf8Device::readData(char *data, qint64 maxSize) {
    char block[1 << 16];
    // One block may decode to nothing, as when the source gives a single byte or a high surrogate
    // alone, so reading goes on until there is output or the input ends.
    while (outPos_ == out_.size() && !ended_) {
        out_.clear();
        outPos_ = 0;
        const qint64 n = source_.read(block, sizeof block);
        if (n <= 0) {
            ended_ = true;
            failed_ = !decoder_.finish();
        } else if (!decoder_.feed(block, size_t(n), out_)) {
            ended_ = failed_ = true;
        }
    }
    const qint64 n = std::min<qint64>(maxSize, qint64(out_.size() - outPos_));
    std::memcpy(data, out_.data() + outPos_, size_t(n));
    outPos_ += size_t(n);
    // Text decoded before an invalid unit is handed out first; -1 follows once out_ is used up.
    if (n == 0 && failed_)
        return -1;
    return n;
}

} // namespace cvn::io
