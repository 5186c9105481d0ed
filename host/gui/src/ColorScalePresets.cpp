/*
 * Builds the named colour scales. Five are sampled from RGB tables into evenly spaced gradient
 * stops, and "grey" runs from black to white with two stops. A name that is neither gets
 * ColorScale(true).
 */
#include <corvena/ColorScalePresets.h>

#include <cmath>
#include <cstring>

namespace cvn {

namespace {

#include "ColorMapPresets.inc"

struct Table {
    const char *name;
    const unsigned char (*rgb)[3];
};

const Table tables[] = {{"viridis", viridisTable},
                        {"magma", magmaTable},
                        {"inferno", infernoTable},
                        {"plasma", plasmaTable},
                        {"cividis", cividisTable}};

const Table *findTable(const std::string &name) {
    for (const Table &t : tables)
        if (name == t.name)
            return &t;
    return nullptr;
}

ColorScale sampled(const Table &table) {
    std::vector<Color> colors;
    colors.reserve(PERCEPTUAL_PRESET_STOPS);
    for (unsigned i = 0; i < PERCEPTUAL_PRESET_STOPS; ++i) {
        // Spreads the stops over rows 0 to 255, both ends included. A stop at x = 102.5 mixes rows
        // 102 and 103 half and half. The last stop falls on row 255, where b is capped to stay
        // inside the table.
        const double x = 255.0 * i / (PERCEPTUAL_PRESET_STOPS - 1);
        const unsigned a = static_cast<unsigned>(x), b = a < 255 ? a + 1 : 255;
        const double f = x - a;
        Color c;
        for (unsigned k = 0; k < 3; ++k)
            c[k] = static_cast<std::uint8_t>(
                std::lround(table.rgb[a][k] + (table.rgb[b][k] - table.rgb[a][k]) * f));
        colors.push_back(c);
    }
    return ColorScale(colors, true);
}

} // namespace

std::vector<std::string> colorScalePresetNames() {
    std::vector<std::string> names;
    for (const Table &t : tables)
        names.emplace_back(t.name);
    names.emplace_back("grey");
    return names;
}

ColorScale colorScalePreset(const std::string &name) {
    if (const Table *t = findTable(name))
        return sampled(*t);
    if (name == "grey")
        return ColorScale({Color(0, 0, 0, 255), Color(255, 255, 255, 255)}, true);
    return ColorScale(true);
}

// Gives a table row as stored, without sampling. "grey" has no table, so it returns false like an
// unknown name or an index above 255, and out stays untouched.
bool colorScalePresetTableEntry(const std::string &name, unsigned i, Color &out) {
    const Table *t = findTable(name);
    if (!t || i > 255)
        return false;
    out = Color(t->rgb[i][0], t->rgb[i][1], t->rgb[i][2], 255);
    return true;
}

} // namespace cvn
