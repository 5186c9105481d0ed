/*
 * Requests buffer and texture storage from OpenGL and tells from the GL error queue whether memory
 * ran out. Each allocator first drains errors left by earlier calls, so that an out-of-memory
 * error read afterwards belongs to its own request. When the size is over the configured cap or
 * memory runs out, the object bound to target gets zero-sized storage and the result is false.
 */
#include <corvena/GlAllocation.h>
#include <corvena/OpenGlConfigManager.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace cvn {

namespace {
bool capped(std::size_t bytes) {
    const std::size_t cap = OpenGlConfigManager::getInst().maxAllocationOverride();
    // A cap of 0 means no limit; a request of exactly the cap still passes.
    return cap > 0 && bytes > cap;
}
} // namespace

bool takeGlErrors() {
    bool outOfMemory = false;
    // Bounded, because without a usable context glGetError may never return GL_NO_ERROR.
    for (int i = 0; i < 64; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        outOfMemory = outOfMemory || e == GL_OUT_OF_MEMORY;
    }
    return outOfMemory;
}

bool allocateBuffer(GLenum target, std::size_t bytes, const void *data, GLenum usage) {
    takeGlErrors();
    // GLsizeiptr is signed, so a larger count would not survive the cast below.
    if (capped(bytes) || bytes > std::size_t(std::numeric_limits<GLsizeiptr>::max())) {
        glBufferData(target, 0, nullptr, usage);
        return false;
    }
    glBufferData(target, GLsizeiptr(bytes), data, usage);
    if (!takeGlErrors())
        return true;
    glBufferData(target, 0, nullptr, usage); // whatever the driver kept goes
    takeGlErrors();
    return false;
}

bool allocateTexture1D(GLenum target, GLint internalFormat, GLsizei width, GLenum format,
                       GLenum type, const void *texels, std::size_t bytes) {
    takeGlErrors();
    if (!capped(bytes)) {
        glTexImage1D(target, 0, internalFormat, width, 0, format, type, texels);
        if (!takeGlErrors())
            return true;
    }
    glTexImage1D(target, 0, internalFormat, 0, 0, format, type, nullptr);
    takeGlErrors();
    return false;
}

bool allocateTexture2D(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                       GLenum format, GLenum type, const void *texels, std::size_t bytes) {
    takeGlErrors();
    // bytes serves only this check; GL works out the real size from the dimensions and format.
    if (!capped(bytes)) {
        glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, texels);
        if (!takeGlErrors())
            return true;
    }
    glTexImage2D(target, 0, internalFormat, 0, 0, 0, format, type, nullptr);
    takeGlErrors();
    return false;
}

// KB and MB round up, so 1 byte gives "1 KB" and 1.5 MB gives "2 MB".
std::string memoryText(std::uint64_t b) {
    char buf[32];
    if (b >= (1ull << 30))
        std::snprintf(buf, sizeof buf, "%.1f GB", double(b) / double(1ull << 30));
    else if (b >= (1ull << 20))
        std::snprintf(buf, sizeof buf, "%.0f MB", std::ceil(double(b) / double(1ull << 20)));
    else
        std::snprintf(buf, sizeof buf, "%.0f KB", std::ceil(double(b) / 1024.0));
    return buf;
}

} // namespace cvn
