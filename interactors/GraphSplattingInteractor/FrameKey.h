#ifndef FRAMEKEY_H
#define FRAMEKEY_H

// What a splat frame's passes depend on: equal keys give the same field, maps and extremes.

#include <corvena/Camera.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlGraphRenderingParameters.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/Graph.h>
#include <corvena/Property.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cvn {

struct FrameKey {
    const void *targets = nullptr;
    unsigned targetGeneration = 0;
    const GlMainWidget *widget = nullptr;
    std::uint64_t redrawRequests = 0;
    const Graph *graph = nullptr;
    std::uint64_t structure = 0;
    // Layout, size and colour of the renderer's own input data and of the composite's.
    std::array<const PropertyInterface *, 6> properties{};
    std::array<std::uint64_t, 6> versions{};
    GlGraphRenderingParameters parameters;
    Coord center;
    float zoom = 0.f, sceneRadius = 0.f, lookScale = 0.f;
    std::array<int, 4> viewport{};
    // The settings the maps are made with, as the panel shows them now (controls set by
    // code change them without a signal); the light only enters the output.
    std::vector<double> settings;
    std::string normalFilter;
    // The weight property: name as chosen, the property found and its version.
    std::string weight;
    const PropertyInterface *weightProperty = nullptr;
    std::uint64_t weightVersion = 0;

    static FrameKey of(const GlMainWidget &widget, const Camera &camera,
                       const GlGraphInputData &own, const GlGraphInputData &composite,
                       const GlGraphRenderingParameters &parameters, const void *targets,
                       unsigned targetGeneration) {
        FrameKey k;
        k.targets = targets;
        k.targetGeneration = targetGeneration;
        k.widget = &widget;
        k.redrawRequests = widget.redrawRequests();
        k.graph = own.getGraph();
        k.structure = k.graph ? k.graph->structureVersion() : 0;
        const PropertyInterface *props[6] = {
            own.getElementLayout(),       own.getElementSize(),       own.getElementColor(),
            composite.getElementLayout(), composite.getElementSize(), composite.getElementColor()};
        for (int i = 0; i < 6; ++i) {
            k.properties[i] = props[i];
            k.versions[i] = props[i] ? props[i]->version() : 0;
        }
        k.parameters = parameters;
        k.center = camera.getCenter();
        k.zoom = camera.getZoomFactor();
        k.sceneRadius = camera.getSceneRadius();
        k.lookScale = static_cast<float>(widget.lookScale());
        k.viewport = widget.getScene()->getViewport();
        return k;
    }

    bool sameCamera(const FrameKey &o) const {
        return center == o.center && zoom == o.zoom && sceneRadius == o.sceneRadius;
    }
    /// Equal but for the camera and the redraw count: the same drawing seen from elsewhere.
    bool sameDrawing(const FrameKey &o) const {
        return targets == o.targets && targetGeneration == o.targetGeneration &&
               widget == o.widget && graph == o.graph && structure == o.structure &&
               properties == o.properties && versions == o.versions && parameters == o.parameters &&
               lookScale == o.lookScale && viewport == o.viewport && settings == o.settings &&
               normalFilter == o.normalFilter && weight == o.weight &&
               weightProperty == o.weightProperty && weightVersion == o.weightVersion;
    }
    bool operator==(const FrameKey &o) const {
        return sameDrawing(o) && redrawRequests == o.redrawRequests && sameCamera(o);
    }
    /// World units per pixel of the key's 2-D camera: twice its radius over zoom and height.
    float worldPerPixel() const {
        return viewport[3] > 0 && zoom != 0.f ? 2.f * sceneRadius / zoom / float(viewport[3]) : 0.f;
    }
};

} // namespace cvn

#endif
