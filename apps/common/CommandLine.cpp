/*
 * Carries command-line arguments into text without losing undecodable bytes, and splits options
 * from their values. argumentText() and fileNameBytes() are a pair: the first hides each stray
 * byte in a lone low surrogate, the second turns it back. ArgumentReader keeps one position and
 * the inline value left by the last next(), so value() belongs directly after the next() that read
 * its option.
 */
#include "CommandLine.h"

#include <QFile>

#include <cstring>

namespace cvn::app {

namespace {
// Byte 0xE9 is kept as U+DCE9. Well-formed UTF-8 never decodes to a lone surrogate, so a kept byte
// cannot be confused with a real character.
constexpr ushort kByteBase = 0xDC00; // + a byte of 0x80..0xFF: a lone low surrogate

// The length of the well-formed UTF-8 character at s (n bytes left), 0 when there is none.
int utf8Length(const unsigned char *s, size_t n) {
    // 0xC0 and 0xC1 could only begin overlong forms, and lead bytes from 0xF5 on would pass
    // U+10FFFF. A continuation byte in first place gives 0 too.
    const int len = s[0] < 0x80                   ? 1
                    : s[0] >= 0xC2 && s[0] < 0xE0 ? 2
                    : s[0] >= 0xE0 && s[0] < 0xF0 ? 3
                    : s[0] >= 0xF0 && s[0] < 0xF5 ? 4
                                                  : 0;
    // A character cut off by the end of the string counts as malformed, which also keeps the reads
    // below inside the n bytes.
    if (len == 0 || size_t(len) > n)
        return 0;
    for (int i = 1; i < len; ++i)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((s[0] == 0xE0 && s[1] < 0xA0) || (s[0] == 0xED && s[1] >= 0xA0) ||
        (s[0] == 0xF0 && s[1] < 0x90) || (s[0] == 0xF4 && s[1] >= 0x90))
        return 0;
    return len;
}
} // namespace

QString argumentText(const char *bytes) {
    const QByteArray raw(bytes);
    const QString text = QFile::decodeName(raw);
    // Decoding does not report bad bytes, so encoding the text again and comparing is the test for
    // a loss.
    if (QFile::encodeName(text) == raw)
        return text;
    QString out;
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    for (size_t i = 0, n = std::strlen(bytes); i < n;) {
        // For the bytes 61 E9 2E 74, E9 announces three bytes but 2E is no continuation, so the
        // result is "a", U+DCE9, ".t". Each pass consumes at least one byte.
        if (const int len = utf8Length(s + i, n - i)) {
            out += QString::fromUtf8(bytes + i, len);
            i += size_t(len);
        } else {
            out += QChar(ushort(kByteBase + s[i++]));
        }
    }
    return out;
}

QByteArray fileNameBytes(const QString &name) {
    QByteArray out;
    int from = 0; // the start of the text not yet encoded
    // Runs one step past the last character, so that the final stretch is encoded as well.
    for (int i = 0; i <= name.size(); ++i) {
        // A low surrogate after a high one is half of a real character: U+1F4DC is D83D DCDC, and
        // its second half lies in the range of kept bytes.
        const bool kept = i < name.size() && name[i].unicode() >= kByteBase + 0x80 &&
                          name[i].unicode() <= kByteBase + 0xFF &&
                          !(i > 0 && name[i - 1].isHighSurrogate());
        if (!kept && i < name.size())
            continue;
        out += QFile::encodeName(name.mid(from, i - from));
        if (kept)
            out += char(name[i].unicode() - kByteBase);
        from = i + 1;
    }
    return out;
}

std::optional<ViewKind> parseViewKind(const QString &text) {
    if (text == QLatin1String("node-link"))
        return ViewKind::NodeLink;
    if (text == QLatin1String("scatter-plot"))
        return ViewKind::ScatterPlot;
    return std::nullopt;
}

QString viewKindArgument(ViewKind kind) {
    return kind == ViewKind::NodeLink ? QStringLiteral("node-link")
                                      : QStringLiteral("scatter-plot");
}

QString ArgumentReader::next(bool raw) {
    // Drops an inline value the caller did not fetch, so it cannot pass to the next option. The
    // caller checks atEnd() first, as at() needs a valid index.
    inlineValue_.reset();
    QString arg = args_.at(pos_++);
    // Only long options carry inline values; "-o=x" is not a form anyone expects.
    if (!raw && arg.startsWith(QLatin1String("--"))) {
        const int eq = arg.indexOf(QLatin1Char('='));
        // Splits at the first '=', so "--a=b=c" gives "--a" and "b=c". With "--=x" the name would
        // be empty, and the argument stays whole.
        if (eq > 2) {
            inlineValue_ = arg.mid(eq + 1);
            arg.truncate(eq);
        }
    }
    return arg;
}

std::optional<QString> ArgumentReader::value(const QString &option, QString *error) {
    // "--name=" has an empty inline value, which is returned as it is instead of taking the next
    // argument. Fetching it clears it, so hadInlineValue() is false afterwards.
    if (inlineValue_) {
        QString v = *inlineValue_;
        inlineValue_.reset();
        return v;
    }
    if (atEnd()) {
        *error = QStringLiteral("%1 needs a value").arg(option);
        return std::nullopt;
    }
    // The following argument is taken whatever it looks like, even when it begins with "--".
    return args_.at(pos_++);
}

} // namespace cvn::app
