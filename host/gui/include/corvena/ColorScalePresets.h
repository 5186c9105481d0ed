// The named colour scales offered by ColorScaleConfigDialog.
#ifndef CORVENA_COLORSCALEPRESETS_H
#define CORVENA_COLORSCALEPRESETS_H

#include <corvena/ColorScale.h>

#include <string>
#include <vector>

namespace cvn {

/// Stops of each perceptual preset: evenly spaced gradient stops sampled (with linear
/// interpolation) from the map's published 256-entry table. Read back through the gradient,
/// every table entry is met within 3 levels of 255 (cividis: 6, at its dark end).
constexpr unsigned PERCEPTUAL_PRESET_STOPS = 33;

/// "viridis", "magma", "inferno", "plasma", "cividis" (perceptual, dark to light) and "grey"
/// (opaque black to opaque white), in that order.
std::vector<std::string> colorScalePresetNames();

/// The gradient preset of that name (exact, case-sensitive); an empty scale for an unknown
/// name.
ColorScale colorScalePreset(const std::string &name);

/// Entry i (0..255) of a perceptual preset's table as published, opaque; false for a name
/// without table ("grey" or unknown) or i > 255.
bool colorScalePresetTableEntry(const std::string &name, unsigned i, Color &out);

} // namespace cvn

#endif
