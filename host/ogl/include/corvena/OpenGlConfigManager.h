#ifndef CORVENA_OPENGLCONFIGMANAGER_H
#define CORVENA_OPENGLCONFIGMANAGER_H

#include <set>

class QObject;

namespace cvn {

/// Process-wide GL settings and capabilities: GLEW set up once per context, the
/// anti-aliasing flag of the composites' own drawing, capability queries (for the
/// current context).
class OpenGlConfigManager {
public:
    static OpenGlConfigManager &getInst();

    /// Loads the GL entry points for the current context, once per context. False (with
    /// a warning) without a current context or when GLEW fails.
    bool initGlew();
    bool isGlewInitialized() const;

    void setAntiAliasing(bool on) { antialiasing_ = on; }
    bool getAntialiasing() const { return antialiasing_; }

    /// Float colour attachments that count past 1.0 (GL 3.0, or the texture-float and
    /// framebuffer-object extensions). Initialises GLEW when needed; false without context.
    bool floatRenderTargetsSupported();
    /// GL_MAX_TEXTURE_SIZE of the current context, lowered by the override; 0 without context.
    int maxTextureSize();
    /// GL_MAX_RENDERBUFFER_SIZE of the current context, lowered by the override; 0 without
    /// context.
    int maxRenderbufferSize();
    /// Caps both sizes above at `size` (for tests and small GPUs); 0 or less removes the cap.
    void setMaxTextureSizeOverride(int size) { maxSizeOverride_ = size > 0 ? size : 0; }
    int maxTextureSizeOverride() const { return maxSizeOverride_; }
    /// GL_MAX_FRAGMENT_UNIFORM_COMPONENTS of the current context, lowered by its override (for
    /// tests of GPUs with few uniforms); 0 without context.
    int maxFragmentUniformComponents();
    void setMaxFragmentUniformComponentsOverride(int components) {
        maxUniformsOverride_ = components > 0 ? components : 0;
    }

private:
    OpenGlConfigManager() = default;
    std::set<const QObject *> initialized_;
    bool antialiasing_ = true;
    int maxSizeOverride_ = 0;
    int maxUniformsOverride_ = 0;
};

} // namespace cvn

#endif
