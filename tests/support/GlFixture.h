// GL test fixture: a GlMainWidget of a chosen size shown under Xvfb (llvmpipe), current,
// with a graph whose elements sit on pixel centres of a camera where one world unit is one
// pixel, plus float render targets and read-back helpers.
#ifndef CORVENA_TESTS_GLFIXTURE_H
#define CORVENA_TESTS_GLFIXTURE_H

#include <corvena/GlMainWidget.h>

#include <corvena/Camera.h>
#include <corvena/GlObjects.h>
#include <corvena/Graph.h>
#include <corvena/Property.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// QSize prints as WxH in test names and failure messages; gtest finds this beside QSize.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QSize &s, std::ostream *os) {
    *os << s.width() << 'x' << s.height();
}
QT_END_NAMESPACE

namespace cvn::test {

/// An RGBA pixel read back as floats.
using Rgba = std::array<float, 4>;

/// Floats of a w x h read-back, rows bottom-up as GL returns them.
struct FloatImage {
    int width = 0, height = 0;
    std::vector<float> data;
    Rgba at(int x, int y) const {
        const float *p = &data[std::size_t(4 * (y * width + x))];
        return {p[0], p[1], p[2], p[3]};
    }
    /// Pixels whose channel c is not 0.
    int countNonZero(int c = 0) const;
    /// Tone-mapped copy (channel / scale, clamped) for looking at.
    QImage toImage(float scale = 1.f) const;
};

/// A GL_RGBA32F colour target of its own FBO with fragment and read colour clamping off
/// while bound, so additive counts go past 1.0. Binding saves the framebuffer binding,
/// viewport, draw/read buffers and clamp state; release() (or destruction) restores them.
class FloatTarget {
public:
    FloatTarget(int width, int height);
    ~FloatTarget();
    FloatTarget(const FloatTarget &) = delete;
    FloatTarget &operator=(const FloatTarget &) = delete;

    void bind();
    void release();
    /// Clears the (bound) target to a sentinel value, to catch stray writes.
    void fill(const Rgba &value);
    FloatImage read() const;
    GLuint texture() const { return texture_.get(); }
    int width() const { return w_; }
    int height() const { return h_; }
    bool isComplete() const { return complete_; }

private:
    int w_, h_;
    GlTexture texture_;
    GlFramebuffer fbo_;
    bool complete_ = false;
    bool bound_ = false;
    GLint savedFbo_ = 0, savedDraw_ = 0, savedRead_ = 0, savedClampFragment_ = 0,
          savedClampRead_ = 0;
    GLint savedViewport_[4] = {};
};

/// Reads the current read framebuffer (w x h at x, y) as floats.
FloatImage readFramebuffer(int x, int y, int w, int h);
/// Reads level 0 of a 2-D texture as floats.
FloatImage readTexture(GLuint texture);
/// Reads the current read framebuffer as 8-bit RGBA, top row first.
QImage readFramebufferBytes(int x, int y, int w, int h);

/// Base fixture: widget of size() shown and current, GLEW set up, graph set on the scene,
/// "Main" camera mapping world (x, y) to window pixel (x, y). Fails (never skips) when no
/// display or no suitable context can be had.
class GlFixture : public ::testing::Test {
protected:
    virtual QSize widgetSize() const { return QSize(64, 48); }
    void SetUp() override;
    void TearDown() override;

    int width() const { return widgetSize().width(); }
    int height() const { return widgetSize().height(); }
    Camera *camera() const;

    /// World point at the centre of window pixel (px, py).
    Coord pixelCentre(int px, int py) const;
    /// A node at the centre of pixel (px, py) with the given size and colour.
    node addNodeAt(int px, int py, const Size &size = Size(1, 1, 1),
                   const Color &color = Color(255, 255, 0, 0));
    edge addEdge(node a, node b, const Size &size = Size(0.1f, 0.1f, 0.1f),
                 const Color &color = Color(255, 255, 0, 0), const std::vector<Coord> &bends = {});

    /// Writes image to CORVENA_BINARY_DIR/test-images/name.png and returns the path.
    static std::string saveImage(const QImage &image, const std::string &name);

    std::unique_ptr<Graph> graph;
    LayoutProperty *layout = nullptr;
    SizeProperty *size = nullptr;
    ColorProperty *color = nullptr;
    std::unique_ptr<GlMainWidget> widget;
};

/// Drawing state of the density passes: additive blending, no smoothing, depth test
/// LEQUAL, camera set up. Saves and restores everything it changes.
class AdditiveState {
public:
    explicit AdditiveState(Camera *camera);
    ~AdditiveState();
    AdditiveState(const AdditiveState &) = delete;
    AdditiveState &operator=(const AdditiveState &) = delete;
};

} // namespace cvn::test

#endif
