#ifndef CORVENA_OPENGLCONFIGMANAGER_H
#define CORVENA_OPENGLCONFIGMANAGER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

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
    /// Whether the current context rasterises in software on the CPU (Mesa's llvmpipe or
    /// softpipe, a software rasteriser): work the CPU does faster than such a driver may move
    /// there. False without context.
    bool softwareRenderer() const;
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

    /// Caps the storage of one buffer or texture made through GlAllocation.h at `bytes`, as
    /// if the driver were out of memory above it (for tests: llvmpipe rarely refuses); 0
    /// removes the cap.
    void setMaxAllocationOverride(std::size_t bytes) { maxAllocationOverride_ = bytes; }
    std::size_t maxAllocationOverride() const { return maxAllocationOverride_; }

    /// Bytes the process can still take for drawing: the smaller of the memory the system
    /// has available and what is left of the address space the process may have (ulimit -v),
    /// or the override. A drawing whose arrays need more takes a cheaper path or fails before
    /// allocating.
    std::uint64_t memoryLeft() const;
    /// Sets what memoryLeft() says (for tests); 0 removes the override.
    void setMemoryLeftOverride(std::uint64_t bytes) { memoryLeftOverride_ = bytes; }

    /// A part of the frame being drawn could not be drawn (its storage could not be made, or
    /// the drawing was stopped): the frame fails with this message, which is also given as a
    /// warning the first time it is reported, after "corvena: " unless the message names its
    /// source itself (named is true).
    void reportDrawingFailure(const std::string &message, bool named = false);
    /// The drawing was stopped through progress(): the frame fails, without a warning (the
    /// one who stopped it tells).
    void reportDrawingStopped();
    /// Forgets the failure of the previous frame; GlMainWidget calls it as each frame starts.
    void beginFrame() { frameFailure_.clear(); }
    /// The first failure reported since beginFrame(); empty when the frame is whole.
    const std::string &frameFailure() const { return frameFailure_; }

    /// Long drawing stages ("building vertex arrays", "drawing") report their done fraction
    /// here; returning false stops them (the frame then fails). An empty function (the
    /// default) lets every stage run to its end.
    using Progress = std::function<bool(double fraction, const std::string &stage)>;
    void setProgress(Progress progress) { progress_ = std::move(progress); }
    /// Tells the observer; false when it asks to stop.
    bool progress(double fraction, const char *stage) const;
    bool observed() const { return bool(progress_); }

private:
    OpenGlConfigManager() = default;
    std::set<const QObject *> initialized_;
    bool antialiasing_ = true;
    int maxSizeOverride_ = 0;
    int maxUniformsOverride_ = 0;
    std::size_t maxAllocationOverride_ = 0;
    std::uint64_t memoryLeftOverride_ = 0;
    std::string frameFailure_;
    std::set<std::string> warned_;
    Progress progress_;
};

} // namespace cvn

#endif
