#ifndef CORVENA_APPS_OUTPUTFILES_H
#define CORVENA_APPS_OUTPUTFILES_H

#include <QByteArray>
#include <QString>

class QImage;

namespace cvn::app {

/// Why a new file cannot be written at path, for a check before any long work: empty when
/// it can. The reason is one phrase, such as "the folder /x does not exist", "it is a
/// folder, not a file", or the system's word for the failure ("permission denied",
/// "read-only file system", "not a directory").
QString outputProblem(const QString &path);

/// True when a and b name the same file, however spelt (relative, with "..", through links
/// or hard links). Files that do not exist yet are the same when their folders are.
/// Existing files that are not regular (/dev/null, a pipe) are never counted the same:
/// writing one twice replaces nothing.
bool sameOutputFile(const QString &a, const QString &b);

/// Writes bytes as the file at path. They go into a new file in the same folder, which
/// replaces path only once all of them are on disk: a failure or a kill on the way leaves
/// what was at path as it was. An existing path that is not a regular file (a device, a
/// pipe) is written in place. False, and error set to the reason (the system's word where
/// it has one, e.g. "no space left on device"), when it cannot be written.
bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error);

/// The image as a PNG file's bytes, at QImageWriter's quality (-1: Qt's default); empty,
/// and error set, when it cannot be encoded.
QByteArray encodePng(const QImage &image, int quality, QString *error);

} // namespace cvn::app

#endif
