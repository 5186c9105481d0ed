// The lit relief: heights through the grey ramp, their normal map, and the bump-mapped
// output over a screen quad.
#include "GraphSplattingFilterNames.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "GraphSplattingShaders.h"
#include "RenderTargets.h"
#include "ShareGroup.h"
#include "SplatGl.h"

#include <corvena/Camera.h>
#include <corvena/GlShaderProgram.h>

#include <QObject>

#include <map>

namespace cvn {

namespace {

// Static quad data of the relief pass: a quad facing the viewer, then one facing away.
const float quad_verts[8 * 16] = {
    -1, 1,  0, 1, 0, 1, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    -1, -1, 0, 1, 0, 0, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    1,  1,  0, 1, 1, 1, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    1,  -1, 0, 1, 1, 0, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    1,  -1, 0, 1, 1, 0, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
    -1, -1, 0, 1, 0, 0, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
    1,  1,  0, 1, 1, 1, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
    -1, 1,  0, 1, 0, 1, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
};
// Two triangles per quad. 0, 1, 2 runs counterclockwise and 4, 5, 6 clockwise, so with back faces
// culled one quad of the two is drawn, whichever side the matrices show.
const GLushort quad_indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};

// The quad buffers, once per group of contexts sharing objects; never deleted.
struct QuadBuffers {
    // 0 stands for not made yet, as GL never hands out 0 as a buffer name.
    GLuint quadVerticesVboId = 0;
    GLuint quadIndicesVboId = 0;
};
// Finds or makes the buffers for the current context's group, so a context must be current. The
// reference stays good while other groups are added, since std::map does not move its entries, but
// ends when its group is destroyed.
QuadBuffers &quadBuffersOfCurrentContext() {
    static std::map<const QObject *, QuadBuffers> perShareGroup;
    QObject *group = currentShareGroup();
    auto it = perShareGroup.find(group);
    if (it == perShareGroup.end()) {
        it = perShareGroup.emplace(group, QuadBuffers{}).first;
        // The names die with the group, and a later group may get the same address.
        if (group)
            QObject::connect(group, &QObject::destroyed, [group] { perShareGroup.erase(group); });
    }
    QuadBuffers &buffers = it->second;
    // Both buffers are made together, so testing one name is enough.
    if (buffers.quadVerticesVboId == 0) {
        glGenBuffers(1, &buffers.quadVerticesVboId);
        glBindBuffer(GL_ARRAY_BUFFER, buffers.quadVerticesVboId);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad_verts), quad_verts, GL_STATIC_DRAW);
        glGenBuffers(1, &buffers.quadIndicesVboId);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.quadIndicesVboId);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quad_indices), quad_indices, GL_STATIC_DRAW);
    }
    return buffers;
}

// A program, the kernel it reads and the number of floats passed for it. The three must be chosen
// together; the pointers are borrowed.
struct NormalFilter {
    GlShaderProgram *program;
    const float *table;
    int count;
};

} // namespace

// Works in two steps: the field goes through the grey ramp into attachment 1 as heights, then a
// filter over the heights writes normals to attachment 2. It runs after generateDiffuseMap(),
// whose mapping type it relies on.
void GraphSplattingInteractorComponent::generateNormalMap(GLuint field, const Extremes &extremes) {
    RenderTargets &t = *targets;
    t.color->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    screenCamera->initGl();
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The mapping type stays as the diffuse map set it earlier in the frame.
    mapField(field, extremes, grayRampTexture.get(), false);

    const std::string filterName = panel->getNormalMapFilterName();
    // The 9x9 filter is the default, so a name matching none of the four below uses it.
    NormalFilter filter{normalMap9x9Program.get(), filter9x9, 72};
    if (filterName == SOBEL_3X3 || filterName == PREWITT_3X3)
        filter = {normalMap3x3Program.get(),
                  filterName == SOBEL_3X3 ? sobelFilter3x3 : prewittFilter3x3, 6};
    else if (filterName == SOBEL_5X5 || filterName == PREWITT_5X5)
        filter = {normalMap5x5Program.get(),
                  filterName == SOBEL_5X5 ? sobelFilter5x5 : prewittFilter5x5, 20};
    // A view one pixel wide or high would make 1 / (W - 1) infinite.
    // The filter spans the same logical pixels at any look scale.
    const float stepW = static_cast<float>(lookScale / std::max(width() - 1, 1));
    // Steps are in texture coordinates: a height of 721 gives 1/720 at look scale 1 and 2/720 at
    // look scale 2, so the filter reaches twice as many device pixels there.
    const float stepH = static_cast<float>(lookScale / std::max(height() - 1, 1));
    // On false the colour target is bound again, and the one-pass filter below goes on as if the
    // two passes had not been tried.
    if (filter.table == filter9x9 && normalMapInTwoPasses(stepW, stepH)) {
        t.color->release();
        return;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    GlShaderProgram *program = filter.program;
    program->activate();
    program->setUniformTextureSampler("splatTexture", 0);
    program->setUniformFloat("stepWidth", stepW);
    program->setUniformFloat("stepHeight", stepH);
    program->setUniformFloatArray("filter", filter.count, filter.table);
    program->setUniformFloat("scaleFactor", panel->getBumpmappingScaleFactor());
    drawTexturedQuad(width(), height(), t.heights.get());
    program->desactivate();
    t.color->release();
}

// Gives texture names still owned by the targets, so they must not be kept after the targets are
// replaced. The blurred graph colours stand in for the mapped colours when graphColorCondition()
// holds.
GraphSplattingInteractorComponent::OutputMaps GraphSplattingInteractorComponent::madeMaps() const {
    return {graphColorCondition() ? targets->blurredColor.get() : targets->diffuseMapTexture(),
            targets->normalMap.get()};
}

// Expects the colour target bound and leaves it bound on either result, because the caller
// releases it or draws on into it. The sums go through the density framebuffer in between.
bool GraphSplattingInteractorComponent::normalMapInTwoPasses(float stepW, float stepH) {
    RenderTargets &t = *targets;
    t.color->release();
    t.density->bind();
    if (!t.normalSums) {
        // Made on first use and kept with the targets for later frames. The float format can hold
        // negative sums and sums above 1.
        t.normalSums = makeAttachmentTexture(width(), height(), GL_RGBA32F, GL_FLOAT);
        attachTexture(GL_COLOR_ATTACHMENT4_EXT, t.normalSums.get());
        if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
            // The one-pass filter gives the same map.
            attachTexture(GL_COLOR_ATTACHMENT4_EXT, 0);
            // Detached first, so the framebuffer does not refer to a deleted texture. The empty
            // pointer means the next frame tries again.
            t.normalSums.reset();
            t.density->release();
            t.color->bind();
            return false;
        }
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT4_EXT);
    drawNormalSums(*normalSumsProgram, t.heights.get(), width(), height(), stepW, stepH);
    t.density->release();

    t.color->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawNormalsFromSums(*normalFromSumsProgram, t.normalSums.get(), t.heights.get(), width(),
                        height(), stepW, stepH, panel->getBumpmappingScaleFactor());
    return true;
}

// Draws the lit quad into the framebuffer bound by the caller; draw() binds the output just
// before. The saved attributes cover server state, while client arrays and buffer bindings are
// undone by hand at the end.
void GraphSplattingInteractorComponent::renderSplatFieldWithBumpMapping(const OutputMaps &maps) {
    const QuadBuffers &buffers = quadBuffersOfCurrentContext();
    const ScopedGlAttribs savedAttribs(GL_ALL_ATTRIB_BITS);
    const int w = width(), h = height();
    reliefMatrices(w, h);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glEnable(GL_STENCIL_TEST);

    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, maps.diffuse);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, maps.normal);

    // A vertex is 16 floats, 64 bytes: position at 0, texture coordinates at 4, two vectors at 6
    // and 9, and the normal at 12. The offsets count floats, so offset(9) is byte 36.
    constexpr GLsizei stride = 16 * sizeof(float);
    auto offset = [](int floats) {
        return reinterpret_cast<const void *>(static_cast<uintptr_t>(floats * sizeof(float)));
    };
    // Must come before the pointer calls, which take their last argument as an offset into the
    // buffer bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, buffers.quadVerticesVboId);
    glVertexPointer(4, GL_FLOAT, stride, offset(0));
    glNormalPointer(GL_FLOAT, stride, offset(12));
    glClientActiveTexture(GL_TEXTURE4);
    glTexCoordPointer(3, GL_FLOAT, stride, offset(9));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE3);
    glTexCoordPointer(3, GL_FLOAT, stride, offset(6));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Back to client unit 0 for the plain texture coordinates; units 3 and 4 carry the two vectors
    // lying in the quad's plane.
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, stride, offset(4));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);

    bumpmappingProgram->activate();
    ReliefLighting light;
    light.ambient = panel->getAmbientColor();
    light.diffuse = panel->getDiffuseColor();
    light.specular = panel->getSpecularColor();
    light.useSpecular = panel->useSpecular();
    light.specularExponent = panel->getSpecularExponent();
    // Only the graph's blurred colours fade with the height; with node splatting the
    // edges-only choices leave the colour-mapped relief as it is.
    light.heightToAlpha = graphColorCondition();
    setReliefUniforms(*bumpmappingProgram, light);

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.quadIndicesVboId);
    // The null pointer is offset 0 in the bound index buffer. Twelve indices make four triangles,
    // of which culling leaves two.
    glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, nullptr);

    bumpmappingProgram->desactivate();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glClientActiveTexture(GL_TEXTURE4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE3);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Left bound, these buffers would make later calls with pointers to client memory read them as
    // buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
}

} // namespace cvn
