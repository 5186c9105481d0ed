#ifndef CORVENA_GLALLOCATION_H
#define CORVENA_GLALLOCATION_H

// GL storage that may not be had: a big graph's buffers can be more than the driver finds
// memory for, and a driver that is out of memory leaves the object without storage (drawing
// from it reads nothing or crashes inside the driver). These make the storage and tell.

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace cvn {

/// glBufferData on the buffer bound to target. False when the driver reports
/// GL_OUT_OF_MEMORY or bytes is above OpenGlConfigManager's allocation cap: the buffer then
/// holds no storage (size 0) and must not be drawn from. Errors of earlier calls are dropped
/// first, so that they do not count as this one's.
bool allocateBuffer(GLenum target, std::size_t bytes, const void *data, GLenum usage);

/// glTexImage1D / glTexImage2D of the texture bound to target, checked as allocateBuffer
/// (bytes: the texture's size, for the cap). On failure the level is left empty (0 texels).
bool allocateTexture1D(GLenum target, GLint internalFormat, GLsizei width, GLenum format,
                       GLenum type, const void *texels, std::size_t bytes);
bool allocateTexture2D(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                       GLenum format, GLenum type, const void *texels, std::size_t bytes);

/// Drops pending GL errors (bounded: a lost context repeats one); true when one of them was
/// GL_OUT_OF_MEMORY.
bool takeGlErrors();

/// "12 MB", "1.5 GB": sizes in messages.
std::string memoryText(std::uint64_t bytes);

} // namespace cvn

#endif
