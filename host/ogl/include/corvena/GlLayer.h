#ifndef CORVENA_GLLAYER_H
#define CORVENA_GLLAYER_H

#include <string>
#include <vector>

namespace cvn {

class Camera;
class GlGraphComposite;
class GlSceneVisitor;

/// A named group of graph composites drawn through one camera. Owns neither the camera
/// (sharedCamera only says whether other layers use it too) nor the composites.
class GlLayer {
public:
    GlLayer(const std::string &name, Camera *camera, bool sharedCamera = false);

    Camera *getCamera() const { return camera_; }
    void setCamera(Camera *camera) { camera_ = camera; }
    bool isCameraShared() const { return shared_; }
    const std::string &getName() const { return name_; }

    /// Null and already present composites are ignored.
    void addGlEntity(GlGraphComposite *composite);
    void removeGlEntity(GlGraphComposite *composite);
    const std::vector<GlGraphComposite *> &getGlEntities() const { return entities_; }

    /// The visitor's visit(this) first, then each composite accepts it. Null is ignored.
    void acceptVisitor(GlSceneVisitor *visitor);
    /// Sets up the camera and draws the composites; nothing without camera.
    void draw();

    /// An overlay layer is left out of GlScene::draw() and drawn by GlScene::drawOverlays()
    /// instead, after the view's interactor: marks such as axes stay visible over a picture
    /// that covers the scene.
    void setOverlay(bool overlay) { overlay_ = overlay; }
    bool isOverlay() const { return overlay_; }

private:
    std::string name_;
    Camera *camera_;
    bool shared_;
    bool overlay_ = false;
    std::vector<GlGraphComposite *> entities_;
};

} // namespace cvn

#endif
