/*
 * Wraps Qt's current-context and share-group queries behind plain QObject pointers.
 */
#include "GlContext.h"

#include <QOpenGLContext>

namespace cvn::glcontext {

QObject *current() {
    return QOpenGLContext::currentContext();
}

bool sameShareGroup(const QObject *a, const QObject *b) {
    // A null or non-context pointer casts to null and gives false, even for two nulls.
    const auto *ca = qobject_cast<const QOpenGLContext *>(a);
    const auto *cb = qobject_cast<const QOpenGLContext *>(b);
    return ca && cb && (ca == cb || ca->shareGroup() == cb->shareGroup());
}

} // namespace cvn::glcontext
