// Warnings collapsed by kind (see ImportMessages.h).

#include "ImportMessages.h"
#include "TextFields.h"

#include <unordered_map>
#include <unordered_set>

namespace cvn::io {
namespace {

// The message without a leading "line N: ", so that repeats on other lines group together.
std::string_view withoutLine(std::string_view m) {
    if (m.substr(0, 5) != "line ")
        return m;
    size_t i = 5;
    while (i < m.size() && m[i] >= '0' && m[i] <= '9')
        ++i;
    return i > 5 && m.substr(i, 2) == ": " ? m.substr(i + 2) : m;
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

std::string messageKind(std::string_view message) {
    const std::string_view m = withoutLine(message);
    std::string kind;
    kind.reserve(m.size());
    for (size_t i = 0; i < m.size(); ++i) {
        const char c = m[i];
        // An opening quote follows a space, '(' or '=' (not a letter: "the file's"); the
        // closing one is the first quote that no letter follows.
        if ((c == '\'' || c == '"') && (i == 0 || !isWordChar(m[i - 1]))) {
            size_t j = i + 1;
            while (j < m.size() && !(m[j] == c && (j + 1 == m.size() || !isWordChar(m[j + 1]))))
                ++j;
            if (j < m.size()) {
                kind += c;
                kind += c;
                i = j;
                continue;
            }
        }
        if (c >= '0' && c <= '9') {
            if (kind.empty() || kind.back() != '#')
                kind += '#';
            continue;
        }
        kind += c;
    }
    return kind;
}

void collapseMessages(std::vector<std::string> &messages) {
    struct Kind {
        size_t shown = 0, last = 0, more = 0; // last: index of the last one kept
    };
    std::unordered_map<std::string, Kind> kinds;
    std::unordered_set<std::string_view> texts; // views into `messages`
    std::vector<char> keep(messages.size(), 0);
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::string_view text = withoutLine(messages[i]);
        Kind &k = kinds[messageKind(text)];
        if (k.shown < kShownOfAKind && texts.insert(text).second) {
            ++k.shown;
            k.last = i;
            keep[i] = 1;
        } else {
            ++k.more;
        }
    }
    std::vector<size_t> more(messages.size(), 0);
    for (const auto &[kind, k] : kinds)
        more[k.last] = k.more;
    std::vector<std::string> out;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (!keep[i])
            continue;
        out.push_back(std::move(messages[i]));
        if (more[i] > 0)
            out.back() += " (... and " + withThousands(more[i]) + " more like it)";
    }
    messages = std::move(out);
}

} // namespace cvn::io
