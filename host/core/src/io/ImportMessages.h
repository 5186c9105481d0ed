#ifndef CORVENA_IO_IMPORTMESSAGES_H
#define CORVENA_IO_IMPORTMESSAGES_H

// The import's warnings as a person reads them: a hostile file can give a million.

#include <string>
#include <string_view>
#include <vector>

namespace cvn::io {

/// How many messages of one kind are shown before the rest are counted.
inline constexpr size_t kShownOfAKind = 3;

/// What a message says without its details: the leading "line N: " dropped, quoted names and
/// values (after a space, '(' or '=', up to a quote before a space or punctuation) and digits
/// emptied. "line 4: key 'k1' ..." and "line 9: key 'k2' ..." are of one kind.
std::string messageKind(std::string_view message);

/// Keeps the first kShownOfAKind different messages of each kind, in their order, and adds
/// " (... and N more like it)" to the last one kept: N counts the kind's others, repeats of
/// the kept ones included.
void collapseMessages(std::vector<std::string> &messages);

} // namespace cvn::io

#endif
