/*
 * Turns a centre, a radius and a zoom into an orthographic view box, which initGl loads into GL
 * and the two conversion methods use to map between window and world coordinates. The viewport is
 * read from the scene on each use, so a resize takes effect without telling the camera. Setters
 * drop unusable values and keep the old ones, which keeps the divisions in ortho meaningful.
 */
#include <corvena/Camera.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cvn {

namespace {
bool positiveFinite(float v) {
    return std::isfinite(v) && v > 0.f;
}
} // namespace

Camera::Camera(GlScene *scene, bool d3) : scene_(scene), d3_(d3) {}

std::array<int, 4> Camera::getViewport() const {
    return scene_ ? scene_->getViewport() : std::array<int, 4>{0, 0, 0, 0};
}

Camera::Ortho Camera::ortho(const std::array<int, 4> &vp) const {
    const double w = std::max(vp[2], 1), h = std::max(vp[3], 1);
    // Without d3, one world unit is one viewport pixel from the lower left corner, and centre,
    // zoom and radius play no part.
    if (!d3_)
        return {0.0, w, 0.0, h, -1.0, 1.0};
    // The radius is half the visible height at zoom 1; the width follows the viewport's aspect.
    // Radius 10 at zoom 2 in 800 x 400 pixels gives hh = 5 and hw = 10, so a pixel covers 0.025
    // world units.
    const double hh = double(radius_) / double(zoom_);
    const double hw = hh * w / h;
    // Depth range scales with the scene so that any z of a fitted graph stays inside; GL
    // keeps the projection in floats, where 1 / depth must stay a normal number.
    const double depth = std::min(1e3 + 1e2 * double(radius_) + std::abs(double(center_[2])), 1e37);
    return {center_[0] - hw, center_[0] + hw,    center_[1] - hh,
            center_[1] + hh, center_[2] - depth, center_[2] + depth};
}

void Camera::initGl() const {
    const auto vp = getViewport();
    if (vp[2] <= 0 || vp[3] <= 0)
        return;
    const Ortho o = ortho(vp);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(o.left, o.right, o.bottom, o.top, o.nearZ, o.farZ);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

Coord Camera::worldTo2DScreen(const Coord &p, const std::array<int, 4> &vp) const {
    if (vp[2] <= 0 || vp[3] <= 0)
        return Coord(float(vp[0]), float(vp[1]), 0.f);
    const Ortho o = ortho(vp);
    // glOrtho looks down -z: eye z = world z, window depth grows with -z.
    const double x = vp[0] + (p[0] - o.left) / (o.right - o.left) * vp[2];
    const double y = vp[1] + (p[1] - o.bottom) / (o.top - o.bottom) * vp[3];
    const double z = (o.farZ - p[2]) / (o.farZ - o.nearZ);
    return Coord(float(x), float(y), float(z));
}

// Inverse of worldTo2DScreen for the current viewport, up to float rounding.
Coord Camera::screenTo3DWorld(const Coord &s) const {
    const auto vp = getViewport();
    if (vp[2] <= 0 || vp[3] <= 0)
        return d3_ ? center_ : Coord(0.f, 0.f, 0.f);
    const Ortho o = ortho(vp);
    const double x = o.left + (s[0] - vp[0]) / vp[2] * (o.right - o.left);
    const double y = o.bottom + (s[1] - vp[1]) / vp[3] * (o.top - o.bottom);
    const double z = o.farZ - s[2] * (o.farZ - o.nearZ);
    return Coord(float(x), float(y), float(z));
}

void Camera::setCenter(const Coord &c) {
    if (c.isFinite())
        center_ = c;
}

void Camera::setZoomFactor(float zoom) {
    if (positiveFinite(zoom))
        zoom_ = zoom;
}

void Camera::setSceneRadius(float radius) {
    if (positiveFinite(radius))
        radius_ = radius;
}

void Camera::move(float dx, float dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    const float s = worldPerPixel();
    // The centre moves against the drag, so the drawing follows the pointer.
    setCenter(center_ - Coord(dx * s, dy * s, 0.f));
}

void Camera::zoomAt(float factor, float screenX, float screenY) {
    // The product is tested too, since two valid factors can overflow to infinity or underflow to
    // 0.
    if (!positiveFinite(factor) || !positiveFinite(zoom_ * factor))
        return;
    const Coord screen(screenX, screenY, 0.5f);
    // Must be read before zoom_ changes: the shift between the two readings keeps the world point
    // under the cursor in place.
    const Coord before = screenTo3DWorld(screen);
    zoom_ *= factor;
    const Coord after = screenTo3DWorld(screen);
    setCenter(center_ + Coord(before[0] - after[0], before[1] - after[1], 0.f));
}

void Camera::fitTo(const BoundingBox &box) {
    if (!box.isValid())
        return;
    const auto vp = getViewport();
    const double aspect = vp[2] > 0 && vp[3] > 0 ? double(vp[2]) / double(vp[3]) : 1.0;
    // In doubles: the extent or the sum of the corners of a box near the float range's
    // ends would overflow floats.
    const auto extent = [&box](int axis) { return double(box[1][axis]) - double(box[0][axis]); };
    const auto middle = [&box](int axis) {
        return float(double(box[0][axis]) / 2 + double(box[1][axis]) / 2);
    };
    // The larger need wins, plus a 5% margin: a 200 x 100 box at aspect 1 gives max(50, 100) *
    // 1.05 = 105.
    double half = std::max(extent(1) / 2, extent(0) / 2 / aspect) * 1.05;
    if (!(half > 0) || !std::isfinite(half))
        half = 1; // a single point: one world unit around it
    center_ = Coord(middle(0), middle(1), middle(2));
    zoom_ = 1.f;
    radius_ = float(std::min(half, double(std::numeric_limits<float>::max())));
}

} // namespace cvn
