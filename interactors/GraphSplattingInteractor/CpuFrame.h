#ifndef CPUFRAME_H
#define CPUFRAME_H

// Where OpenGL rasterises in software, the frame's stages up to the maps run on the CPU: the
// count, the blur with its extremes, the diffuse map, the heights and the normal map are made
// in memory on all cores, and only what GL still draws with is uploaded: the maps the output
// shows, and the field for the passes that sample it (previews, contours). On llvmpipe the
// same passes as shaders cost ten times as much.

#include "CpuBlur.h"
#include "CpuPasses.h"

#include <corvena/GlObjects.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace cvn {

struct BlurPlan;

/// The CPU's side of a frame: its images (W x H, row 0 at the bottom as in GL) and the field's
/// texture.
struct CpuFrame {
    int width = 0, height = 0;
    /// The count, kept between the pieces of a picture.
    std::vector<float> density;
    /// The blurred density; the field is the density itself when the blur is off.
    std::vector<float> blurred;
    bool splatted = false;
    cpu::FieldBlur blur;
    /// The lookups of the colour scale and of the grey ramp, as their textures hold them.
    std::vector<std::uint8_t> scaleTexels, greyTexels;
    /// RGBA8 maps, as the colour target's attachments hold them.
    std::vector<std::uint8_t> diffuse, heights, normals;
    /// The field as GL samples it: GL_R32F, read as the density target's red = green.
    GlTexture fieldTexture;
    int textureWidth = 0, textureHeight = 0;
    /// The texture holds an earlier field: sent only when a pass samples it.
    bool textureStale = false;

    const std::vector<float> &field() const { return splatted ? blurred : density; }
    /// What the field's texture takes in the driver.
    std::size_t textureBytes() const {
        return std::size_t(textureWidth) * std::size_t(textureHeight) * sizeof(float);
    }
    bool holdsTexture(GLuint texture) const {
        return texture != 0 && fieldTexture && texture == fieldTexture.get();
    }
    /// The memory a frame of w x h takes here beyond what is held now: the images, the
    /// blur's own (about a field), the field's texture in the driver.
    std::size_t bytesToAdd(int w, int h, bool relief) const;
    /// Sizes the density for a view of w x h, cleared when asked or when its size changed.
    void prepareDensity(int w, int h, bool clear);
    /// Frees everything; the texture's name is deleted when a context of its group is
    /// current, else abandoned with it.
    void release(bool contextCurrent);
};

/// The splat field of the density (blurred by plan, or the density itself without one) and
/// its extremes.
std::pair<float, float> fieldOnCpu(CpuFrame &frame, const BlurPlan *plan);

/// The field's texture at the view's size, made when missing (false when the GPU has no room
/// for it), marked as holding an earlier field.
bool fieldTextureOnCpu(CpuFrame &frame);

/// Before a pass samples texture: when it is the field's own and holds an earlier field, sends
/// the field into it.
void sendFieldOnCpu(CpuFrame &frame, GLuint texture);

/// What the maps are made with: the normalisation (or the equalisation table, when not
/// empty) and, for the relief, the normal filter.
struct CpuMapping {
    cpu::Mapping mapping;
    const std::vector<float> *equalisation = nullptr;
    bool relief = false;
    cpu::NormalFilter filter;
    float stepW = 0.f, stepH = 0.f, bumpScale = 1.f;
};

/// The diffuse map and, for the relief, the heights and the normal map of the field.
void mapsOnCpu(CpuFrame &frame, const CpuMapping &how);

/// Replaces the texels of an RGBA8 texture of w x h with an image.
void uploadMap(GLuint texture, int w, int h, const std::vector<std::uint8_t> &rgba);

} // namespace cvn

#endif
