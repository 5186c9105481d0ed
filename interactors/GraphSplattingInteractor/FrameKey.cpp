/*
 * Takes a snapshot of a frame's inputs as pointers, version counts and small copied values, so
 * that two frames can be compared without reading the graph's elements.
 */
#include "FrameKey.h"

#include <corvena/Camera.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/Graph.h>
#include <corvena/Property.h>

namespace cvn {

// The loop in FrameKey::of writes one slot per property with no bounds check, so this count also
// keeps it inside the inputs array.
static_assert(DrawingStamp::propertiesPerInput ==
                  std::tuple_size_v<decltype(std::declval<GlGraphInputData>().elementProperties())>,
              "a frame key stamps every property an input data offers");

PropertyStamp PropertyStamp::of(const PropertyInterface *p) {
    // Null is stamped as version 0, so two absent properties compare equal.
    return {p, p ? p->version() : 0};
}

FrameKey FrameKey::of(const MapSettings &maps, const GlMainWidget &widget, const Camera &camera,
                      const GlGraphInputData &own, const GlGraphInputData &composite,
                      const PropertyInterface *weight, unsigned targetGeneration) {
    FrameKey k;
    k.maps = maps;

    DrawingStamp &d = k.drawing;
    d.graph = own.getGraph();
    d.structure = d.graph ? d.graph->structureVersion() : 0;
    // Slots 0 to 5 take own's properties and 6 to 11 composite's; keys compare slot by slot, so
    // this order must stay fixed.
    std::size_t at = 0;
    for (const GlGraphInputData *data : {&own, &composite})
        for (const PropertyInterface *p : data->elementProperties())
            d.inputs[at++] = PropertyStamp::of(p);
    d.weight = PropertyStamp::of(weight);
    if (const GlGraphRenderingParameters *p = composite.getRenderingParameters())
        d.parameters = *p;

    k.view.widget = &widget;
    k.view.viewport = widget.getScene()->getViewport();
    k.view.targetGeneration = targetGeneration;
    k.view.redrawRequests = widget.redrawRequests();

    k.camera.center = camera.getCenter();
    k.camera.zoom = camera.getZoomFactor();
    k.camera.sceneRadius = camera.getSceneRadius();
    return k;
}

} // namespace cvn
