#ifndef CORVENA_APPS_COMMANDLINE_H
#define CORVENA_APPS_COMMANDLINE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace cvn::app {

/// The two views a program can show.
enum class ViewKind { NodeLink, ScatterPlot };

/// "node-link" or "scatter-plot"; nothing for anything else.
std::optional<ViewKind> parseViewKind(const QString &text);
QString viewKindArgument(ViewKind kind);

/// An argument's bytes as text: the locale's decoding where it gives the bytes back, else
/// UTF-8 with each byte that is no part of a character (a file name in Latin-1, say) kept as
/// U+DC80..U+DCFF, so that fileNameBytes() gives the bytes back and the file can be opened.
QString argumentText(const char *bytes);
/// The bytes of a file name for the system: QFile::encodeName, with the bytes argumentText()
/// kept restored.
QByteArray fileNameBytes(const QString &name);

/// Walks argv (without the program name) and splits "--name=value" into name and value, so
/// both "--name value" and "--name=value" read the same. Used by the programs' parsers.
class ArgumentReader {
public:
    explicit ArgumentReader(const QStringList &arguments) : args_(arguments) {}

    bool atEnd() const { return pos_ >= args_.size(); }
    /// The next argument; for "--name=value" the "--name" part unless raw (after "--").
    QString next(bool raw = false);
    /// The value of the option just read: the "=value" part or the following argument.
    /// Nothing (and error set) when there is none.
    std::optional<QString> value(const QString &option, QString *error);
    /// True when the argument just read carried its value after '='.
    bool hadInlineValue() const { return inlineValue_.has_value(); }

private:
    QStringList args_;
    int pos_ = 0;
    std::optional<QString> inlineValue_;
};

} // namespace cvn::app

#endif
