#include "ShareGroup.h"

#include <QOpenGLContext>

namespace cvn {
const void *currentShareGroup() {
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? static_cast<const void *>(context->shareGroup()) : nullptr;
}
} // namespace cvn
