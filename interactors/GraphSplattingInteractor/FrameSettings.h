#ifndef FRAMESETTINGS_H
#define FRAMESETTINGS_H

// The panel's and the extras' settings as one frame uses them, read once at its start: the
// stages take their inputs from these values only, and the frame key is made of them.

#include "ColorBar.h"
#include "SplattingExtrasWidget.h"

#include <corvena/Color.h>
#include <corvena/ColorScale.h>

#include <string>

class GraphSplattingInteractorConfigWidget;

namespace cvn {

/// What the maps (density, splat field, extremes, diffuse and normal map) depend on.
struct MapSettings {
    bool edgeSplatting = true;
    bool restrictToViewport = false; ///< edges whose end nodes are all outside are left out
    bool splatting = true;           ///< the Gaussian blur
    int radius = 5;                  ///< as the panel shows it, clamped to maximumRadius()
    float sigma = 3.f;
    splatscale::Mapping mapping = splatscale::Mapping::Logarithmic;
    /// Equalise a picture the mapping would leave in one colour.
    bool autoEqualise = false;
    bool logMapping = true; ///< the panel's choice, which the relief's heights use
    bool adjustToZoom = true;
    bool bumpmap = true;
    float bumpScale = 1.f;
    std::string normalFilter;
    bool graphColors = false;     ///< "Graph colors (edges only)"
    bool meanGraphColors = false; ///< "Graph mean colors per pixel (edges only)"
    ColorScale colorScale;
    std::string weightName; ///< the numeric property each element counts with; empty: 1 each
    /// The elements are counted on the CPU (OpenGL rasterises in software, and neither the
    /// extras nor CORVENA_SPLAT_GPU ask for OpenGL).
    bool cpuCount = false;
    /// Device pixels per logical pixel of the frame: sizes in pixels (radius, sigma, line
    /// widths, the normal filter's reach) look the same at any scale.
    float lookScale = 1.f;

    /// The relief is coloured by the edges' own colours, blurred.
    bool graphColorCondition() const {
        return edgeSplatting && bumpmap && (graphColors || meanGraphColors);
    }
    /// The stages up to the maps run on the CPU: the count can be made there, and the
    /// elements' own colours (drawn one by one through OpenGL) are not asked for.
    bool onCpu() const { return cpuCount && !graphColorCondition(); }
    /// The blur's radius and sigma in device pixels.
    int blurRadius(int maximum) const;
    float blurSigma() const { return sigma * lookScale; }

    friend bool operator==(const MapSettings &a, const MapSettings &b);
    friend bool operator!=(const MapSettings &a, const MapSettings &b) { return !(a == b); }
};

/// The lines of equal value drawn over the output.
struct ContourSettings {
    bool enabled = false;
    int levels = 0;
    float width = 1.f; ///< logical pixels
    Color color;
};

/// What only the output pass depends on: the same maps can be shown again with other values.
struct OutputSettings {
    bool keepGraphImage = false; ///< the view's own picture stays under the splat
    Color background;            ///< the scene's, which the view is cleared to
    bool bumpmap = true;
    Color ambient, diffuse, specular;
    bool useSpecular = false;
    float specularExponent = 1.f;
    bool heightToAlpha = false; ///< the graph's blurred colours fade with the height
    ContourSettings contours;
    bool colorBar = false;
    bool splatting = true;     ///< for the colour bar's unit
    bool edgeSplatting = true; ///< for the colour bar's unit
};

/// How quick frames of big graphs are chosen.
struct QuickFrameSettings {
    ProgressiveMode preview = ProgressiveMode::Auto;
    ProgressiveMode refinement = ProgressiveMode::Auto;
    int settleMs = 150;
    int budgetMs = 100;
};

/// The edges' bundles: not in the maps' settings, since the maps change only once bundles
/// are ready (through the layout the density reads, which the frame key stamps).
struct BundleSettings {
    bool enabled = false;
    bundling::Parameters parameters;
    bool nodeLink = false; ///< the view's node-link drawing shows them too
};

struct FrameSettings {
    MapSettings maps;
    OutputSettings output;
    BundleSettings bundles;
};

/// The panel's radius clamped to what this GPU can use; above it the panel's box is set to
/// the radius in use with the reason as its tooltip, and warnedClamp says whether the one
/// warning was given. On screen the blur's radius is the panel's times the display's
/// lookScale, so the largest the box may show is maximum / lookScale; a frame that is not the
/// view's own look (an export at another size) leaves the box alone. Back within the limit,
/// the box gets its own tooltip again.
int radiusInUse(GraphSplattingInteractorConfigWidget &panel, int maximum, bool &warnedClamp,
                float lookScale = 1.f, bool onScreen = true);

/// The look of the frame's view: its scale and its scene's background; and whether its
/// OpenGL rasterises in software.
struct ViewLook {
    float lookScale = 1.f;
    Color background;
    bool softwareGl = false;
    bool onScreen = true; ///< the view's own look, not a picture of it at another size
};

/// Reads every setting a frame uses; extras may be null (each reading aid off).
FrameSettings readFrameSettings(GraphSplattingInteractorConfigWidget &panel,
                                const SplattingExtrasWidget *extras, const ViewLook &look,
                                int maximumRadius, bool &warnedRadiusClamp);

/// The extras' quick-frame choices.
QuickFrameSettings readQuickFrameSettings(const SplattingExtrasWidget &extras);

} // namespace cvn

#endif
