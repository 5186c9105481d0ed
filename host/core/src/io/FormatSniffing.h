#ifndef CORVENA_IO_FORMATSNIFFING_H
#define CORVENA_IO_FORMATSNIFFING_H

// Which reader a file wants: by the start of its content, and by its extension where the
// content does not say.

#include "ImportInternal.h"

#include <string>
#include <vector>

namespace cvn::io {

using Reader = bool (*)(const std::string &path, RawGraph &g, ReadError &err,
                        std::vector<std::string> &warnings, Progress &progress);

/// True when head (the start of a file) holds a NUL byte or too many control characters.
bool looksBinary(const std::string &head);

struct ReaderChoice {
    Reader reader = nullptr;  ///< null when neither the content nor the extension names one
    const char *format = "";  ///< "GraphML", "CSV", "edge list", ...
    bool readsUtf16 = false;  ///< whether the reader decodes UTF-16 and UTF-32 files itself
    std::string nameMismatch; ///< a warning when the extension names another format
};

/// The reader for the file at path whose content starts with head (as UTF-8). The content
/// decides where it is recognisable (XML, Pajek, GML, a table of a delimiter); the extension
/// where it is plain text of no sure kind.
ReaderChoice chooseReader(const std::string &path, const std::string &head);

} // namespace cvn::io

#endif
