#ifndef CORVENA_IO_FORMATSNIFFING_H
#define CORVENA_IO_FORMATSNIFFING_H

// Which reader a file wants: by its extension, else by the start of its content.

#include "ImportInternal.h"

#include <string>
#include <vector>

namespace cvn::io {

using Reader = bool (*)(const std::string &path, RawGraph &g, ReadError &err,
                        std::vector<std::string> &warnings, Progress &progress);

/// True when head (the start of a file) holds a NUL byte or too many control characters.
bool looksBinary(const std::string &head);

/// The reader for the file at path whose content starts with head; null when neither the
/// extension nor the content names a format.
Reader chooseReader(const std::string &path, const std::string &head);

} // namespace cvn::io

#endif
