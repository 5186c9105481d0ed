/*
 * Answers what the current OpenGL context and the machine can provide, and gathers failures and
 * progress of the drawing, in one shared instance. The GL queries first ask glcontext::current()
 * and give false or 0 without a context, so they must run while the context in question is
 * current. The float target check loads the entry points through initGlew() before it reads GLEW's
 * flags. The overrides take part only when positive: they cap the GL limits but replace the memory
 * estimate outright.
 */
#include "GlContext.h"

#include <corvena/OpenGlConfigManager.h>

#include <GL/glew.h>

#include <QObject>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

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
    // Loading happens once per context, keyed by the context object's address. A failed load is
    // not recorded, so the next call tries again.
    if (initialized_.count(ctx))
        return true;
    // Must be set before glewInit(), so that GLEW also loads functions whose extensions the
    // context does not list.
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
    // GL 3.0 has these features in core; an older context must offer all three extensions
    // together.
    return GLEW_VERSION_3_0 ||
           (GLEW_ARB_texture_float && GLEW_ARB_framebuffer_object && GLEW_ARB_color_buffer_float);
}

namespace {
// A positive cap can only lower the driver's limit: with 16384 reported, a cap of 4096 gives 4096,
// while 32768 or 0 gives 16384.
int queryLimit(GLenum name, int cap) {
    if (!glcontext::current())
        return 0;
    GLint size = 0;
    glGetIntegerv(name, &size);
    return cap > 0 && cap < size ? cap : size;
}
} // namespace

bool OpenGlConfigManager::softwareRenderer() const {
    if (!glcontext::current())
        return false;
    const auto *name = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    if (!name)
        return false;
    // Matched as a substring, because drivers add details such as versions around the name.
    const std::string renderer(name);
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer.find(software) != std::string::npos)
            return true;
    return false;
}

int OpenGlConfigManager::maxTextureSize() {
    return queryLimit(GL_MAX_TEXTURE_SIZE, maxSizeOverride_);
}

int OpenGlConfigManager::maxRenderbufferSize() {
    return queryLimit(GL_MAX_RENDERBUFFER_SIZE, maxSizeOverride_);
}

int OpenGlConfigManager::maxFragmentUniformComponents() {
    return queryLimit(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, maxUniformsOverride_);
}

namespace {
// A "Key: N kB" line of a /proc file, in bytes; 0 when missing.
std::uint64_t procValue(const char *file, const char *key) {
    std::FILE *f = std::fopen(file, "r");
    if (!f)
        return 0;
    char line[256];
    unsigned long long kb = 0;
    const std::size_t keyLength = std::char_traits<char>::length(key);
    while (std::fgets(line, sizeof line, f))
        if (std::char_traits<char>::compare(line, key, keyLength) == 0) {
            // The scan starts behind the key and skips the blanks: "MemAvailable:   2048 kB" gives
            // 2048, returned as 2097152 bytes. Without a number kb stays 0, which reads as
            // missing.
            std::sscanf(line + keyLength, "%llu", &kb);
            break;
        }
    std::fclose(f);
    return std::uint64_t(kb) * 1024;
}
} // namespace

std::uint64_t OpenGlConfigManager::memoryLeft() const {
    if (memoryLeftOverride_ > 0)
        return memoryLeftOverride_;
    std::uint64_t left = procValue("/proc/meminfo", "MemAvailable:");
    // Falls back to the free physical pages. If those are unknown too, the largest 64-bit value
    // stands for no known bound, and the minimum below still works.
    if (left == 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
        left = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize)
                                         : ~std::uint64_t(0);
    }
    // Under an address-space limit every mapping counts, reserved or not.
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t mapped = procValue("/proc/self/status", "VmSize:");
        const std::uint64_t cap = std::uint64_t(limit.rlim_cur);
        // Comparing before subtracting avoids unsigned wrap-around when more is mapped than the
        // limit allows. A 4 GiB limit with 3 GiB mapped leaves at most 1 GiB.
        left = std::min(left, cap > mapped ? cap - mapped : 0);
    }
    return left;
}

// Keeps the first failure as the frame's, since later ones often follow from it, and prints each
// distinct message once however often it recurs.
void OpenGlConfigManager::reportDrawingFailure(const std::string &message, bool named) {
    if (frameFailure_.empty())
        frameFailure_ = message;
    if (warned_.insert(message).second)
        qWarning("%s%s", named ? "" : "corvena: ", message.c_str());
}

// A stop never replaces a failure already noted, and it prints no warning.
void OpenGlConfigManager::reportDrawingStopped() {
    if (frameFailure_.empty())
        frameFailure_ = "the drawing of the graph was stopped";
}

// Without a callback the answer is true, so the work goes on.
bool OpenGlConfigManager::progress(double fraction, const char *stage) const {
    return !progress_ || progress_(std::clamp(fraction, 0.0, 1.0), stage);
}

} // namespace cvn
