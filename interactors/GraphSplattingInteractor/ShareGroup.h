#ifndef SHAREGROUP_H
#define SHAREGROUP_H

class QObject;

namespace cvn {
/// Identifies the group of GL contexts that share objects with the current one (null without
/// a current context). Kept apart because Qt's context header clashes with GLEW's.
QObject *currentShareGroup();
} // namespace cvn

#endif
