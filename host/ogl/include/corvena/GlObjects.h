#ifndef CORVENA_GLOBJECTS_H
#define CORVENA_GLOBJECTS_H

#include <GL/glew.h>

#include <utility>

namespace cvn {

/// Move-only owner of one OpenGL object name of the kind given by Deleter. Deletes the
/// name with the owning context current (the caller's responsibility, as for every GL
/// call); 0 is the empty state and deletes nothing.
template <class Deleter> class GlName {
public:
    GlName() = default;
    explicit GlName(GLuint name) : name_(name) {}
    ~GlName() { reset(); }
    GlName(GlName &&o) noexcept : name_(std::exchange(o.name_, 0)) {}
    GlName &operator=(GlName &&o) noexcept {
        if (this != &o) {
            reset();
            name_ = std::exchange(o.name_, 0);
        }
        return *this;
    }
    GlName(const GlName &) = delete;
    GlName &operator=(const GlName &) = delete;

    GLuint get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    void reset(GLuint name = 0) {
        if (name_ != 0)
            Deleter()(name_);
        name_ = name;
    }
    GLuint release() { return std::exchange(name_, 0); }

private:
    GLuint name_ = 0;
};

struct GlBufferDeleter {
    void operator()(GLuint n) const { glDeleteBuffers(1, &n); }
};
struct GlTextureDeleter {
    void operator()(GLuint n) const { glDeleteTextures(1, &n); }
};
struct GlFramebufferDeleter {
    void operator()(GLuint n) const { glDeleteFramebuffers(1, &n); }
};
struct GlRenderbufferDeleter {
    void operator()(GLuint n) const { glDeleteRenderbuffers(1, &n); }
};
struct GlShaderDeleter {
    void operator()(GLuint n) const { glDeleteShader(n); }
};
struct GlProgramDeleter {
    void operator()(GLuint n) const { glDeleteProgram(n); }
};

using GlBuffer = GlName<GlBufferDeleter>;
using GlTexture = GlName<GlTextureDeleter>;
using GlFramebuffer = GlName<GlFramebufferDeleter>;
using GlRenderbuffer = GlName<GlRenderbufferDeleter>;
using GlShader = GlName<GlShaderDeleter>;
using GlProgram = GlName<GlProgramDeleter>;

} // namespace cvn

#endif
