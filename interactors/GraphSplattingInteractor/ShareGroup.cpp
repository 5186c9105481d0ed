/*
 * Asks Qt for the current context's share group, null without a context.
 */
#include "ShareGroup.h"

#include <QOpenGLContext>

namespace cvn {
QObject *currentShareGroup() {
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->shareGroup() : nullptr;
}
} // namespace cvn
