#ifndef CORVENA_IO_QTFILES_H
#define CORVENA_IO_QTFILES_H

// Qt's file classes for the XML readers, opened by the path's bytes.

#include "ImportInternal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace cvn::io {

/// Opens path for reading. A QString file name would replace the bytes of a name that is not
/// UTF-8, and the file could not be found; the descriptor keeps them as they are.
inline bool openFile(const std::string &path, QFile &file, ReadError &err) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err.message = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        err.message = "cannot open the file: " + file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace cvn::io

#endif
