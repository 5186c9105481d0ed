#ifndef SHAREGROUP_H
#define SHAREGROUP_H

namespace cvn {
/// Identifies the group of GL contexts that share objects with the current one (null without
/// a current context). Kept apart because Qt's context header clashes with GLEW's.
const void *currentShareGroup();
} // namespace cvn

#endif
