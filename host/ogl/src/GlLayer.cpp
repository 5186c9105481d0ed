/*
 * Groups composites seen through one camera, which is set up before they are drawn in the order
 * they were added. Composites are held as plain pointers, so one has to be removed here before it
 * is destroyed.
 */
#include <corvena/Camera.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlSceneVisitor.h>

#include <algorithm>

namespace cvn {

GlLayer::GlLayer(const std::string &name, Camera *camera, bool sharedCamera)
    : name_(name), camera_(camera), shared_(sharedCamera) {}

// Null and repeated composites are ignored, so each is drawn once per pass.
void GlLayer::addGlEntity(GlGraphComposite *composite) {
    if (composite && std::find(entities_.begin(), entities_.end(), composite) == entities_.end())
        entities_.push_back(composite);
}

void GlLayer::removeGlEntity(GlGraphComposite *composite) {
    entities_.erase(std::remove(entities_.begin(), entities_.end(), composite), entities_.end());
}

void GlLayer::acceptVisitor(GlSceneVisitor *visitor) {
    if (!visitor)
        return;
    visitor->visit(this);
    for (GlGraphComposite *c : entities_)
        c->acceptVisitor(visitor);
}

void GlLayer::draw() {
    if (!camera_)
        return;
    camera_->initGl();
    for (GlGraphComposite *c : entities_)
        c->draw(camera_);
}

} // namespace cvn
