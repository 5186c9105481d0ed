#ifndef FRAMEKEY_H
#define FRAMEKEY_H

// What a splat frame's maps depend on: equal keys give the same field, maps and extremes.
// Made from the frame's map settings and from the versions of every property the passes can
// read, so that nothing the maps depend on can be left out of it.

#include "FrameSettings.h"

#include <corvena/GlGraphRenderingParameters.h>
#include <corvena/Vector.h>

#include <array>
#include <cstdint>

namespace cvn {

class Camera;
class GlGraphInputData;
class GlMainWidget;
class Graph;
class PropertyInterface;

/// A property as a frame read it.
struct PropertyStamp {
    const PropertyInterface *property = nullptr;
    std::uint64_t version = 0;

    static PropertyStamp of(const PropertyInterface *p);
    friend bool operator==(const PropertyStamp &a, const PropertyStamp &b) {
        return a.property == b.property && a.version == b.version;
    }
};

/// The graph and everything of it the passes can read: the element properties of the
/// renderer's own input data and of the composite's (the edge colour pass draws through it),
/// the weight property and the composite's rendering parameters.
struct DrawingStamp {
    static constexpr int propertiesPerInput = 6;
    const Graph *graph = nullptr;
    std::uint64_t structure = 0;
    std::array<PropertyStamp, 2 * propertiesPerInput> inputs{};
    PropertyStamp weight;
    GlGraphRenderingParameters parameters;

    friend bool operator==(const DrawingStamp &a, const DrawingStamp &b) {
        return a.graph == b.graph && a.structure == b.structure && a.inputs == b.inputs &&
               a.weight == b.weight && a.parameters == b.parameters;
    }
};

/// The 2-D camera the density is drawn through.
struct CameraStamp {
    Coord center;
    float zoom = 0.f, sceneRadius = 0.f;

    friend bool operator==(const CameraStamp &a, const CameraStamp &b) {
        return a.center == b.center && a.zoom == b.zoom && a.sceneRadius == b.sceneRadius;
    }
};

/// The widget and its targets.
struct ViewStamp {
    const GlMainWidget *widget = nullptr;
    std::array<int, 4> viewport{};
    unsigned targetGeneration = 0; ///< counts render target sets made
    /// The widget's count of redraw requests: a redraw asked for by code draws anew.
    std::uint64_t redrawRequests = 0;
};

struct FrameKey {
    MapSettings maps;
    DrawingStamp drawing;
    ViewStamp view;
    CameraStamp camera;

    /// The key of a frame of widget through camera.
    static FrameKey of(const MapSettings &maps, const GlMainWidget &widget, const Camera &camera,
                       const GlGraphInputData &own, const GlGraphInputData &composite,
                       const PropertyInterface *weight, unsigned targetGeneration);

    bool sameCamera(const FrameKey &o) const { return camera == o.camera; }
    /// Equal but for the camera and the redraw count: the same drawing seen from elsewhere.
    bool sameDrawing(const FrameKey &o) const {
        return maps == o.maps && drawing == o.drawing && view.widget == o.view.widget &&
               view.viewport == o.view.viewport && view.targetGeneration == o.view.targetGeneration;
    }
    bool operator==(const FrameKey &o) const {
        return sameDrawing(o) && sameCamera(o) && view.redrawRequests == o.view.redrawRequests;
    }
    bool operator!=(const FrameKey &o) const { return !(*this == o); }
    /// The same picture at another size and look: equal but for the look scale, the
    /// viewport and the targets.
    bool samePictureAs(const FrameKey &o) const {
        MapSettings m = maps;
        m.lookScale = o.maps.lookScale;
        return m == o.maps && drawing == o.drawing && view.widget == o.view.widget && sameCamera(o);
    }
    /// World units per pixel of the key's 2-D camera: twice its radius over zoom and height.
    float worldPerPixel() const {
        return view.viewport[3] > 0 && camera.zoom != 0.f
                   ? 2.f * camera.sceneRadius / camera.zoom / float(view.viewport[3])
                   : 0.f;
    }
};

} // namespace cvn

#endif
