#ifndef CORVENA_CAMERA_H
#define CORVENA_CAMERA_H

#include <corvena/BoundingBox.h>
#include <corvena/GlScene.h>
#include <corvena/Vector.h>

#include <array>

namespace cvn {

/// Orthographic view of a scene's viewport. A screen camera (d3 == false) maps window
/// pixels 1:1; a world camera looks at the world rectangle centred on `center` with
/// half-height sceneRadius / zoomFactor (half-width by the viewport's aspect ratio).
///
/// A camera without a scene, or on a zero-sized viewport, has nothing to project to:
/// initGl() changes no GL state and the projections return the viewport origin.
class Camera {
public:
    Camera(GlScene *scene, bool d3);

    /// Sets viewport, projection and model-view of the current context.
    void initGl() const;

    /// Window position in pixels (x right, y up from the viewport's bottom, as GL window
    /// coordinates; z is the window depth in [0, 1]).
    Coord worldTo2DScreen(const Coord &world) const {
        return worldTo2DScreen(world, getViewport());
    }
    Coord worldTo2DScreen(const Coord &world, const std::array<int, 4> &viewport) const;
    /// Inverse of worldTo2DScreen; a window depth of 0.5 is the world plane z = center z.
    Coord screenTo3DWorld(const Coord &screen) const;

    const Coord &getCenter() const { return center_; }
    void setCenter(const Coord &c);
    float getZoomFactor() const { return zoom_; }
    /// Ignored unless finite and > 0.
    void setZoomFactor(float zoom);
    float getSceneRadius() const { return radius_; }
    /// Ignored unless finite and > 0.
    void setSceneRadius(float radius);

    /// Pans so that the picture moves by (dx, dy) pixels (x right, y up).
    void move(float dx, float dy);
    /// Multiplies the zoom factor by factor (> 1 zooms in) keeping the world point under the
    /// window pixel (screenX, screenY) fixed. Ignored unless factor is finite and > 0.
    void zoomAt(float factor, float screenX, float screenY);
    /// Makes the whole box visible with a 5 % margin (zoom factor 1). An invalid box
    /// leaves the camera unchanged.
    void fitTo(const BoundingBox &box);

    GlScene *getScene() const { return scene_; }
    bool is3D() const { return d3_; }

    /// The bounds initGl gives glOrtho (left, right, bottom, top, near, far) for a viewport.
    struct Ortho {
        double left, right, bottom, top, nearZ, farZ;
    };
    Ortho ortho(const std::array<int, 4> &viewport) const;
    /// The viewport initGl sets: the scene's (x, y, width, height).
    std::array<int, 4> getViewport() const;

    /// World units per window pixel (the same in x and y); 1 for a screen camera.
    float worldPerPixel() const {
        if (!d3_)
            return 1.f;
        const int h = scene_ ? scene_->getViewport()[3] : 0;
        return h > 0 ? 2.f * radius_ / zoom_ / static_cast<float>(h) : 0.f;
    }

private:
    GlScene *scene_;
    bool d3_;
    Coord center_{0.f, 0.f, 0.f};
    float zoom_ = 1.f;
    float radius_ = 1.f;
};

} // namespace cvn

#endif
