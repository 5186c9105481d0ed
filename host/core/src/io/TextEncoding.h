#ifndef CORVENA_IO_TEXTENCODING_H
#define CORVENA_IO_TEXTENCODING_H

// Files in UTF-16 and UTF-32 (spreadsheets' "Unicode text", XML saved by Windows tools) turned
// into UTF-8 as they are read, so that the readers and the XML tokenizer see one encoding.

#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cvn::io {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

struct DetectedEncoding {
    TextEncoding encoding = TextEncoding::Utf8;
    size_t bom = 0; ///< bytes of the byte order mark (UTF-8's too)
};

/// From the first bytes of a file: a byte order mark, else XML's "<?" in UTF-16 or UTF-32
/// (the only start XML allows those without a mark), else UTF-8.
DetectedEncoding detectEncoding(std::string_view head);

/// "UTF-16LE" and the like, for messages.
const char *encodingName(TextEncoding e);

/// Code units to UTF-8, fed in pieces of any length. A unit split between two pieces waits
/// for the next one. An unpaired surrogate or a value past U+10FFFF is an error: the decoder
/// stops there.
class Utf8Decoder {
public:
    /// offset: the file's bytes before the first one fed (a byte order mark), for messages.
    explicit Utf8Decoder(TextEncoding e, std::uint64_t offset = 0) : encoding_(e), fed_(offset) {}
    /// Appends the UTF-8 of bytes to out; false at the first invalid unit (see error()).
    bool feed(const char *bytes, size_t n, std::string &out);
    /// False when the input ended inside a unit or a surrogate pair.
    bool finish();
    /// "not valid UTF-16LE at byte N" once feed or finish failed; N counts from the start
    /// of the file.
    const std::string &error() const { return error_; }

private:
    bool fail(std::uint64_t at);
    TextEncoding encoding_;
    unsigned char pending_[4] = {};
    size_t pendingCount_ = 0;
    char32_t highSurrogate_ = 0;
    std::uint64_t fed_; // bytes before the current unit
    std::string error_;
};

/// The start of a file in encoding e (without its byte order mark) as UTF-8, for sniffing: a
/// unit cut at the end is dropped; false, with error set, when it holds an invalid unit.
bool headToUtf8(std::string_view head, const DetectedEncoding &e, std::string &out,
                std::string &error);

/// A sequential device giving the UTF-8 of a UTF-16 or UTF-32 device (its byte order mark
/// left out), for XmlTokenizer. A read past an invalid unit fails; decodeError() says why.
class Utf8Device : public QIODevice {
public:
    Utf8Device(QIODevice &source, const DetectedEncoding &e);
    bool isSequential() const override { return true; }
    const std::string &decodeError() const { return decoder_.error(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &source_;
    Utf8Decoder decoder_;
    std::string out_;
    size_t outPos_ = 0;
    bool ended_ = false, failed_ = false;
};

} // namespace cvn::io

#endif
