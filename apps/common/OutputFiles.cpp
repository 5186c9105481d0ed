#include "OutputFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace cvn::app {

namespace {

// Messages continue a sentence: "...cannot be written: no space left on device".
QString phrase(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

QString systemReason(int error) {
    return phrase(QString::fromLocal8Bit(std::strerror(error)));
}

bool statPath(const QString &path, struct stat *st) {
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

// An existing target that is not a regular file is written in place: renaming a new file
// over /dev/null or a pipe would replace the device or the pipe.
bool writtenInPlace(const QString &path) {
    struct stat st;
    return statPath(path, &st) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

QString deviceReason(const QFileDevice &file, const QString &fallback) {
    return file.error() != QFileDevice::NoError ? phrase(file.errorString()) : fallback;
}

} // namespace

QString outputProblem(const QString &path) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    struct stat st;
    if (statPath(info.absoluteFilePath(), &st)) {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("it is a folder, not a file");
        if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) != 0)
            return systemReason(errno);
        if (!S_ISREG(st.st_mode))
            return {};
    } else if (errno != ENOENT) {
        return systemReason(errno);
    }
    // The new file is made in the folder and renamed there.
    if (!statPath(folder, &st))
        return errno == ENOENT ? QStringLiteral("the folder %1 does not exist").arg(folder)
                               : systemReason(errno);
    if (!S_ISDIR(st.st_mode))
        return systemReason(ENOTDIR);
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return systemReason(errno);
    return {};
}

bool sameOutputFile(const QString &a, const QString &b) {
    struct stat sa, sb;
    const bool hasA = statPath(a, &sa), hasB = statPath(b, &sb);
    if (hasA || hasB)
        return hasA && hasB && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
               sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    const auto spelt = [](const QString &path) {
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return folder.isEmpty() ? info.absoluteFilePath()
                                : folder + QLatin1Char('/') + info.fileName();
    };
    return spelt(a) == spelt(b);
}

bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile replacing(path);
    QFile inPlace(path);
    QFileDevice &file = writtenInPlace(path) ? static_cast<QFileDevice &>(inPlace) : replacing;
    // Unbuffered: a write that stops short (a full disk, a file size limit) is followed by
    // one that says why.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = deviceReason(file, systemReason(EIO));
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done < bytes.size() || !file.flush()) {
        *error = deviceReason(file, QStringLiteral("not all bytes were written"));
        if (&file == &replacing)
            replacing.cancelWriting(); // the new file goes, the old one stays
        return false;
    }
    if (&file == &replacing && !replacing.commit()) {
        *error = deviceReason(file, systemReason(EIO));
        return false;
    }
    return true;
}

QByteArray encodePng(const QImage &image, int quality, QString *error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    if (writer.write(image) && !bytes.isEmpty())
        return bytes;
    *error = phrase(writer.errorString());
    return {};
}

} // namespace cvn::app
