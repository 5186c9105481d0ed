// The frame's stages on the CPU where OpenGL rasterises in software; see CpuFrame.h.
#include "CpuFrame.h"

#include "BlurPlan.h"
#include "CpuParallel.h"

#include <corvena/CpuDensity.h>
#include <corvena/GlAllocation.h>

#include <algorithm>

namespace cvn {

// Bytes a pixel: 16 for the four float images, plus 4 for the diffuse map, or 12 with the heights
// and normals. With nothing held, 1920x1080 with relief gives 2,073,600 * 28 = 58,060,800.
std::size_t CpuFrame::bytesToAdd(int w, int h, bool relief) const {
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    // Floats: density, blurred, the blur's between-pass field, the texture; RGBA8: the maps.
    const std::size_t need = pixels * (4 * 4 + 4 * (relief ? 3 : 1));
    // Capacities, not sizes: a vector that shrank still holds its memory.
    const std::size_t held = (density.capacity() + blurred.capacity()) * sizeof(float) +
                             diffuse.capacity() + heights.capacity() + normals.capacity() +
                             textureBytes();
    // The sizes are unsigned, so after a larger view a plain difference would wrap to a huge
    // number.
    return need > held ? need - held : 0;
}

void CpuFrame::prepareDensity(int w, int h, bool clear) {
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    // The pixel count alone can't tell 200x100 from 100x200, whose rows lie differently in memory.
    // At an unchanged size without clear, the counts stay for the next piece to add to.
    if (density.size() != pixels || width != w || height != h) {
        density.assign(pixels, 0.f);
    } else if (clear) {
        // 8 MB at 1920x1080: a share of a small graph's frame on one core.
        cpu::parallelBlocks(pixels, std::size_t(1) << 16, [&](std::size_t first, std::size_t end) {
            // Blocks never overlap, so the threads need no lock. At 1920x1080 the last one is cut
            // to 41,984 floats.
            std::fill(density.begin() + std::ptrdiff_t(first),
                      density.begin() + std::ptrdiff_t(end), 0.f);
        });
    }
    width = w;
    height = h;
}

void CpuFrame::release(bool contextCurrent) {
    // Without a current context no GL call may delete the name, so it is given up first and
    // reset() finds nothing to delete.
    if (!contextCurrent)
        fieldTexture.release();
    fieldTexture.reset();
    textureWidth = textureHeight = 0;
    textureStale = false;
    splatted = false;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity, which
    // bytesToAdd counts as held.
    for (std::vector<float> *v : {&density, &blurred})
        std::vector<float>().swap(*v);
    for (std::vector<std::uint8_t> *v : {&diffuse, &heights, &normals})
        std::vector<std::uint8_t>().swap(*v);
}

std::pair<float, float> fieldOnCpu(CpuFrame &frame, const BlurPlan *plan) {
    const int w = frame.width, h = frame.height;
    // Decides which image field() returns, so this must run before the maps are made or the
    // texture is sent.
    frame.splatted = plan != nullptr;
    if (plan) {
        frame.blurred.resize(frame.density.size());
        const cpu::Extremes e = frame.blur.blur(cpu::cpuBlurPlan(*plan), frame.density.data(),
                                                frame.blurred.data(), w, h);
        return {e.min, e.max};
    }
    // The unblurred density's extremes, a band of rows a block.
    const std::size_t rows = std::size_t(h), perBlock = 64;
    std::vector<cpu::Extremes> parts(blockCount(rows, perBlock), cpu::Extremes::none());
    cpu::parallelBlocks(rows, perBlock, [&](std::size_t first, std::size_t end) {
        // Each block writes its own element: rows 128 to 191 go to parts[2].
        cpu::Extremes &e = parts[first / perBlock];
        const float *row = frame.density.data() + first * std::size_t(w);
        for (const float *p = row, *stop = row + (end - first) * std::size_t(w); p < stop; ++p)
            e.include(*p);
    });
    const cpu::Extremes all = cpu::Extremes::of(parts);
    return {all.min, all.max};
}

bool fieldTextureOnCpu(CpuFrame &frame) {
    const int w = frame.width, h = frame.height;
    if (!frame.fieldTexture || frame.textureWidth != w || frame.textureHeight != h) {
        // The old texture goes before the new one is asked for, so the driver needn't hold both.
        // With the sizes at zero, a failed allocation counts no bytes and the next call tries
        // again.
        frame.fieldTexture.reset();
        frame.textureWidth = frame.textureHeight = 0;
        GLuint name = 0;
        glGenTextures(1, &name);
        GlTexture texture(name);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // GL's default minifying filter expects mipmaps, and without them the texture would be
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        const bool made = allocateTexture2D(GL_TEXTURE_2D, GL_R32F, w, h, GL_RED, GL_FLOAT, nullptr,
                                            std::size_t(w) * std::size_t(h) * 4);
        // The caller's binding is restored before the result is tested, so failure leaves it
        // unchanged too.
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        if (!made)
            return false;
        frame.fieldTexture = std::move(texture);
        frame.textureWidth = w;
        frame.textureHeight = h;
    }
    // Set on every call, even for a reused texture. The upload waits for sendFieldOnCpu, so a
    // frame whose passes never sample the field skips it.
    frame.textureStale = true;
    return true;
}

void sendFieldOnCpu(CpuFrame &frame, GLuint texture) {
    if (!frame.holdsTexture(texture) || !frame.textureStale)
        return;
    uploadDensityRed(frame.fieldTexture.get(), frame.width, frame.height, frame.field());
    frame.textureStale = false;
}

void mapsOnCpu(CpuFrame &frame, const CpuMapping &how) {
    const int w = frame.width, h = frame.height;
    const std::size_t bytes = 4 * std::size_t(w) * std::size_t(h);
    const float *field = frame.field().data();
    // The heights go through the grey ramp as the diffuse map goes through the colour scale.
    auto map = [&](const std::vector<std::uint8_t> &lookup, cpu::Rgba8 cleared,
                   std::vector<std::uint8_t> &out) {
        out.resize(bytes);
        if (how.equalisation && !how.equalisation->empty())
            cpu::mapFieldEqualised(field, w, h, how.mapping.max, *how.equalisation, lookup.data(),
                                   cleared, out.data());
        else
            cpu::mapField(field, w, h, how.mapping, lookup.data(), cleared, out.data());
    };
    map(frame.scaleTexels, cpu::clearedDiffuse, frame.diffuse);
    if (how.relief) {
        map(frame.greyTexels, cpu::clearedHeight, frame.heights);
        frame.normals.resize(bytes);
        // Reads the heights just mapped, not the field, so that map must come first.
        cpu::normalMap(frame.heights.data(), w, h, how.filter, how.stepW, how.stepH, how.bumpScale,
                       frame.normals.data());
    }
}

void uploadMap(GLuint texture, int w, int h, const std::vector<std::uint8_t> &rgba) {
    // GL would read past the end of an image smaller than w x h, such as a map not yet made, so
    // that one is skipped.
    if (w > 0 && h > 0 && rgba.size() >= 4 * std::size_t(w) * std::size_t(h))
        replaceTexels(texture, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

} // namespace cvn
