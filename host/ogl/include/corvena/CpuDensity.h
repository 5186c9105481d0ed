#ifndef CORVENA_CPUDENSITY_H
#define CORVENA_CPUDENSITY_H

// The density count on the CPU: what additive GL drawing of lines and quads puts into a
// single-channel float target, pixel for pixel as software GL (llvmpipe) rasterises them,
// computed on all cores. Where GL is software, drawing millions of lines is the frame; the
// same count here takes a fraction of it.

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <vector>

namespace cvn {

class Camera;

/// Where GL's fixed-function pipeline puts a world point in the window, in its float
/// arithmetic: clip = projection * world (the model-view is the identity), window =
/// clip * half + centre over the viewport.
struct WindowTransform {
    std::array<float, 3> scale{1.f, 1.f, 1.f}, offset{0.f, 0.f, 0.f}; // the orthographic matrix
    std::array<float, 2> half{0.f, 0.f}, centre{0.f, 0.f};            // the viewport's
    int width = 0, height = 0; // of the viewport, the field's size
    /// What camera.initGl() sets; a camera with no viewport gives a 0 x 0 transform.
    static WindowTransform of(const Camera &camera);
};

/// Where a count goes: a caller-owned field of transform.width x transform.height floats,
/// row 0 at the bottom (as GL's read-back), which the count adds to (clearing is the
/// caller's). lineWidth is glLineWidth's, in pixels.
struct DensityTarget {
    WindowTransform transform;
    float lineWidth = 1.f;
    std::vector<float> *field = nullptr;
};

/// Element shapes counted together: element i of [first, end) has the vertices [start[i],
/// start[i + 1]) of xyz (three floats each), drawn as GL_LINES (pairs) or GL_QUADS (fours),
/// adding weights[i] (1 without weights) per fragment.
struct ShapeRun {
    const float *xyz = nullptr;
    const int *start = nullptr;
    std::size_t first = 0, end = 0;
    const float *weights = nullptr;
    bool quads = false;
};

/// Adds the runs' fragments to the target's field, in the order GL would blend them. The
/// working memory (about 24 bytes for each 16-row band a line or triangle meets, for up to
/// 2^20 elements at a time) is kept for the next count, so that counts of a steady picture
/// allocate nothing; a count made while another runs has its own.
void countShapes(const std::vector<ShapeRun> &runs, const DensityTarget &target);

/// glTexSubImage2D of the whole of texture (width x height) from pixels in memory, packed rows;
/// the texture binding and unpack state are left as they were.
void replaceTexels(GLuint texture, int width, int height, GLenum format, GLenum type,
                   const void *pixels);

/// Sends a field of width x height counts into texture (GL_RGBA32F, as the density target):
/// red and green get the count, blue and alpha 0. The context must be current; the
/// texture binding and unpack state are left as they were.
void uploadDensityField(GLuint texture, int width, int height, const std::vector<float> &field);

/// The same into a GL_R32F texture, for a caller that can sample one in place of the density
/// target: the field goes as it is (a quarter of the bytes, no conversion), and the texture's
/// swizzle is set so that sampling it reads red = green = count, blue = alpha = 0, as the
/// density target reads.
void uploadDensityRed(GLuint texture, int width, int height, const std::vector<float> &field);

} // namespace cvn

#endif
