#ifndef CORVENA_IO_QTFILES_H
#define CORVENA_IO_QTFILES_H

// Qt's file classes for the XML readers, opened by the path's bytes.

#include "ImportInternal.h"

#include <QFile>

#include <algorithm>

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

/// The file for QXmlStreamReader, which keeps a whole text token (the characters between two
/// tags) in memory, twice its size: a gigabyte of whitespace would need two. A run of more
/// than kMaxText bytes without a '<' ends the input with tooLong() set, so that the reader
/// stops with little memory; real files hold a few MB at most (yEd's embedded images).
class XmlInput : public QIODevice {
public:
    static constexpr qint64 kMaxText = 64ll << 20;
    explicit XmlInput(QFile &file) : file_(file) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool tooLong() const { return tooLong_; }
    /// The message for tooLong(), without the line.
    static std::string tooLongMessage() {
        return "more than " + std::to_string(kMaxText >> 20) +
               " MB of text between two tags: not a graph file this reader can hold";
    }

protected:
    qint64 readData(char *data, qint64 max) override {
        if (tooLong_)
            return -1;
        const qint64 n = file_.read(data, std::min<qint64>(max, 1 << 16));
        for (qint64 i = 0; i < n; ++i)
            run_ = data[i] == '<' ? 0 : run_ + 1;
        if (run_ > kMaxText) {
            tooLong_ = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &file_;
    qint64 run_ = 0;
    bool tooLong_ = false;
};

} // namespace cvn::io

#endif
