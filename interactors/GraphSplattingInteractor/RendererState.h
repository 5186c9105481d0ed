#ifndef RENDERERSTATE_H
#define RENDERERSTATE_H

// The splat renderer's state, in the objects it belongs to: what binds it to its view and
// graph, the GPU resources it owns, the extremes it normalises by, the reading aids' state
// and the warnings it gives once.

#include "ColorBar.h"
#include "CpuFrame.h"
#include "EdgeBundleCache.h"
#include "FrameKey.h"
#include "RenderTargets.h"
#include "SplatBlur.h"

#include <corvena/Camera.h>
#include <corvena/GlEdgeBuffers.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlObjects.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/Property.h>

#include <QPointer>
#include <QStringList>

#include <cfloat>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cvn {

class GlGraphComposite;
class GlMainWidget;
class Graph;

/// The extremes the mapping normalises by; a NaN never replaces a stored one.
struct Extremes {
    float min = FLT_MAX, max = -FLT_MAX;
    void include(std::pair<float, float> found) {
        if (min > found.first)
            min = found.first;
        if (found.second > max)
            max = found.second;
    }
};

/// The persistent and the frame extremes, and which of them a frame uses.
struct ExtremesInUse {
    Extremes persistent; ///< widest since the settings were last applied
    Extremes frame;      ///< this frame's own
    Extremes piece;      ///< a piece of a picture: the held ones and its own, not kept
    Extremes *inUse = &frame;
    /// Those of the last complete maps, which previews show.
    Extremes complete;
    /// Those of the last complete picture drawn at the view's own size and look, which a
    /// picture of the view at another size shows (its colour bar reads as the view's).
    Extremes view;
    std::optional<FrameKey> viewKey;

    /// Per-frame extremes when following the zoom, else the ones kept since the last setup;
    /// a piece of a picture maps with those and its own but keeps nothing.
    Extremes &choose(bool adjustToZoom, bool piece) {
        frame = Extremes{};
        inUse = adjustToZoom ? &frame : &persistent;
        if (piece) {
            this->piece = *inUse;
            inUse = &this->piece;
        }
        return *inUse;
    }
};

/// The textures the output shows: the diffuse map and, for the relief, the normal map.
struct OutputMaps {
    GLuint diffuse = 0, normal = 0;
};

/// What a frame shows: its maps, and the field and extremes they were made of (which the
/// contour lines follow).
struct ShownMaps {
    OutputMaps maps;
    GLuint field = 0;
    Extremes extremes;
    splatscale::Mapping mapping = splatscale::Mapping::Logarithmic; ///< the one drawn
};

/// What the targets hold after the last frame that made maps.
struct MadeMaps {
    GLuint field = 0; ///< the density or the splat field: the last frame's mapped field
    OutputMaps maps;
    splatscale::Mapping mapping = splatscale::Mapping::Logarithmic; ///< the one they were made with
};

/// The view the renderer draws in and the graph it shows there: the cameras, and the
/// renderer's own input data in which every element has the uniform colour.
struct ViewBinding {
    QPointer<GlMainWidget> widget; // the view may go before the interactor
    Graph *graph = nullptr;
    GlGraphComposite *composite = nullptr; // the composite inputData was made for
    std::uint64_t graphIdentity = 0;       // and its graph's identity then
    Camera *layerCamera = nullptr;
    std::unique_ptr<Camera> screenCamera;
    std::unique_ptr<GlGraphInputData> inputData;
    std::unique_ptr<ColorProperty> uniformColor;
    unsigned bindings = 0; // counts graph bindings, so buffers made for an earlier graph are known
    // The shapes of the bound graph's elements on the GPU, with the binding they were made in.
    std::unique_ptr<GlEdgeBuffers> edgeBuffers;
    unsigned edgeBuffersBinding = 0;
    std::unique_ptr<GlNodeBuffers> nodeBuffers;
    unsigned nodeBuffersBinding = 0;

    GlEdgeBuffers &edges() {
        if (!edgeBuffers || edgeBuffersBinding != bindings) {
            edgeBuffers = std::make_unique<GlEdgeBuffers>();
            edgeBuffersBinding = bindings;
        }
        return *edgeBuffers;
    }
    GlNodeBuffers &nodes() {
        if (!nodeBuffers || nodeBuffersBinding != bindings) {
            nodeBuffers = std::make_unique<GlNodeBuffers>();
            nodeBuffersBinding = bindings;
        }
        return *nodeBuffers;
    }
};

/// The shader program slots, and the programs of the renderer's own passes.
struct ShaderPrograms {
    std::unique_ptr<GlShaderProgram> colorMapping, blur, normalMap3x3, normalMap5x5, normalMap9x9,
        bumpmapping, reduction, colorSplatting;
    std::unique_ptr<GlShaderProgram> normalSums, normalFromSums, equalisedMapping, contour;
    CascadePrograms cascade; // the large-radius blur's halvings and upsampling
};

/// The size and limits at which the targets last failed: not retried until one changes.
struct TargetFailureKey {
    int width = -1, height = -1, maxTexture = -1, maxRenderbuffer = -1;
    bool operator==(const TargetFailureKey &o) const {
        return width == o.width && height == o.height && maxTexture == o.maxTexture &&
               maxRenderbuffer == o.maxRenderbuffer;
    }
};

/// The GL objects the renderer owns beside its view binding.
struct GpuResources {
    ShaderPrograms programs;
    int lastRadius = 0; ///< the pass radius the blur program was built for
    std::unique_ptr<RenderTargets> targets;
    OwnTargets own;
    unsigned targetGeneration = 0; ///< counts target sets made, so reuse can be observed
    TargetFailureKey failedTargets;
    GlTexture colorScaleTexture;
    GlTexture grayRampTexture;
    /// The frame's stages made on the CPU; freed with the targets.
    CpuFrame cpu;
};

/// The state of the reading aids: the equalisation table, the scale the colour bar shows,
/// the weights offered and the generation of their colours in the GPU buffers.
struct ReadingAids {
    GlTexture equalisationTexture; // 1-D float: the colour position of each bin
    std::vector<float> equalisation;
    Extremes equalisedFor;          // the extremes the table was made with
    bool equalisationValid = false; // made since the last setup
    splatscale::Scale scale;        // what the last computed frame mapped
    bool scaleHeld = false;
    bool autoEqualised = false; // the last complete picture was equalised of its own accord
    QStringList weightChoices;
    std::pair<const void *, std::uint64_t> lastWeights{nullptr, 0};
    std::uint64_t weightsGeneration = 0;
    // The field the last frame showed, for a read of one value under the pointer: its
    // texture (one of the density target's), the size it was drawn at, and whether it was a
    // complete picture (not a piece of one).
    GLuint shownField = 0;
    int shownWidth = 0, shownHeight = 0;
    bool shownComplete = false;
    // The edges' bundles, made when first asked for; the bundles the private input data reads
    // in place of the layout it read before.
    std::unique_ptr<BundleCache> bundles;
    const LayoutProperty *bundlesInstalled = nullptr, *layoutBeforeBundles = nullptr;
    // The same in the view's own input data, when the node-link drawing shows them too.
    const LayoutProperty *viewBundles = nullptr, *viewLayoutBeforeBundles = nullptr;
};

/// Warnings given once: per cause, per graph binding or per property version.
struct Warnings {
    unsigned targetFailures = 0; // bit set of the causes already reported
    bool radiusClamp = false;
    unsigned noEdgesBinding = 0; // the graph binding last told it has no edges
    std::pair<const void *, std::uint64_t> invalidWeights{nullptr, 0};
};

} // namespace cvn

#endif
