// The current Qt GL context, for files that include GLEW (which cannot be combined with
// Qt's own GL headers in one translation unit).
#ifndef CORVENA_GLCONTEXT_H
#define CORVENA_GLCONTEXT_H

class QObject;

namespace cvn::glcontext {

/// QOpenGLContext::currentContext(), or null.
QObject *current();
/// Whether GL names of context a are valid in context b.
bool sameShareGroup(const QObject *a, const QObject *b);

} // namespace cvn::glcontext

#endif
