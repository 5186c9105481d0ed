#include "CommandLine.h"

namespace cvn::app {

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
    inlineValue_.reset();
    QString arg = args_.at(pos_++);
    // Only long options carry inline values; "-o=x" is not a form anyone expects.
    if (!raw && arg.startsWith(QLatin1String("--"))) {
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq > 2) {
            inlineValue_ = arg.mid(eq + 1);
            arg.truncate(eq);
        }
    }
    return arg;
}

std::optional<QString> ArgumentReader::value(const QString &option, QString *error) {
    if (inlineValue_) {
        QString v = *inlineValue_;
        inlineValue_.reset();
        return v;
    }
    if (atEnd()) {
        *error = QStringLiteral("%1 needs a value").arg(option);
        return std::nullopt;
    }
    return args_.at(pos_++);
}

} // namespace cvn::app
