#include "GlContext.h"

#include <corvena/OpenGlConfigManager.h>

#include <GL/glew.h>

#include <QObject>
#include <QtGlobal>

namespace cvn {

OpenGlConfigManager &OpenGlConfigManager::getInst() {
    static OpenGlConfigManager instance;
    return instance;
}

bool OpenGlConfigManager::isGlewInitialized() const {
    return initialized_.count(glcontext::current()) != 0;
}

bool OpenGlConfigManager::initGlew() {
    QObject *ctx = glcontext::current();
    if (!ctx) {
        qWarning("corvena: no current OpenGL context, cannot load GL entry points");
        return false;
    }
    if (initialized_.count(ctx))
        return true;
    glewExperimental = GL_TRUE;
    const GLenum err = glewInit();
    if (err != GLEW_OK) {
        qWarning("corvena: glewInit failed: %s",
                 reinterpret_cast<const char *>(glewGetErrorString(err)));
        return false;
    }
    glGetError(); // glewInit may leave GL_INVALID_ENUM behind on core-ish contexts
    initialized_.insert(ctx);
    // A later context may get this address again; it must be initialised afresh.
    QObject::connect(ctx, &QObject::destroyed, ctx, [this, ctx] { initialized_.erase(ctx); });
    return true;
}

bool OpenGlConfigManager::floatRenderTargetsSupported() {
    if (!initGlew())
        return false;
    return GLEW_VERSION_3_0 ||
           (GLEW_ARB_texture_float && GLEW_ARB_framebuffer_object && GLEW_ARB_color_buffer_float);
}

namespace {
int queryLimit(GLenum name, int cap) {
    if (!glcontext::current())
        return 0;
    GLint size = 0;
    glGetIntegerv(name, &size);
    return cap > 0 && cap < size ? cap : size;
}
} // namespace

int OpenGlConfigManager::maxTextureSize() {
    return queryLimit(GL_MAX_TEXTURE_SIZE, maxSizeOverride_);
}

int OpenGlConfigManager::maxRenderbufferSize() {
    return queryLimit(GL_MAX_RENDERBUFFER_SIZE, maxSizeOverride_);
}

int OpenGlConfigManager::maxFragmentUniformComponents() {
    return queryLimit(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, maxUniformsOverride_);
}

} // namespace cvn
