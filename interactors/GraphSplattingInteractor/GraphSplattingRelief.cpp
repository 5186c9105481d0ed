// The lit relief: heights through the grey ramp, their normal map, and the bump-mapped
// output over a screen quad.
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingShaders.h"
#include "RendererState.h"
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
// Each index triple is wound counter-clockwise for vertices 0 to 3 and clockwise for 4 to 7 in the
// quad's own plane. Back-face culling in the relief pass depends on this, so swapping two indices
// of a triple would make that triangle vanish.
const GLushort quad_indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};

// The quad buffers, once per group of contexts sharing objects; never deleted.
struct QuadBuffers {
    // Zero means not generated yet: glGenBuffers never returns zero as a name.
    GLuint quadVerticesVboId = 0;
    GLuint quadIndicesVboId = 0;
};
// Needs a current context, whose share group selects the entry. Buffers are filled on the first
// call for a group, and later calls return the same names. The reference points into the static
// map and stays valid until the group is destroyed.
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
    // Tests only the vertex buffer, because both buffers are made together in this block. It
    // leaves them bound on the first call, so callers bind what they need themselves.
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

} // namespace

// Works in two steps inside one framebuffer: the field is drawn as grey heights into attachment 1,
// then a filter turns the heights into normals in attachment 2. It must run after the diffuse map
// of the same frame, whose mapping type it reuses. The colour target is released on both return
// paths.
GLuint GraphSplattingInteractorComponent::generateNormalMap(GLuint field, const Extremes &extremes,
                                                            const MapSettings &settings) {
    RenderTargets &t = *gpu->targets;
    const ShaderPrograms &p = gpu->programs;
    t.color->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    bound->screenCamera->initGl();
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The mapping type stays as the diffuse map set it earlier in the frame.
    mapField(field, extremes, gpu->grayRampTexture.get(), settings, false);

    // The half width picks the program: 1 gives 3x3, 2 gives 5x5, and the rest use 9x9.
    const NormalFilterTable table = normalFilterTable(settings.normalFilter);
    GlShaderProgram *program = table.half == 1   ? p.normalMap3x3.get()
                               : table.half == 2 ? p.normalMap5x5.get()
                                                 : p.normalMap9x9.get();
    const float stepW = cpu::normalFilterStep(settings.lookScale, width());
    const float stepH = cpu::normalFilterStep(settings.lookScale, height());
    // Compares the table's address, not its contents, so only the filter9x9 table itself takes the
    // two-pass route. When that route returns false, the colour target is bound again and the
    // one-pass filter below carries on.
    if (table.table == filter9x9 && normalMapInTwoPasses(stepW, stepH, settings.bumpScale)) {
        t.color->release();
        return t.normalMap.get();
    }
    // glClear touches only the selected draw buffer, so switching to attachment 2 first keeps the
    // heights in attachment 1, which the filter is about to read.
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    program->activate();
    program->setUniformTextureSampler("splatTexture", 0);
    program->setUniformFloat("stepWidth", stepW);
    program->setUniformFloat("stepHeight", stepH);
    program->setUniformFloatArray("filter", table.count, table.table);
    program->setUniformFloat("scaleFactor", settings.bumpScale);
    drawTexturedQuad(width(), height(), t.heights.get());
    program->desactivate();
    t.color->release();
    return t.normalMap.get();
}

// Returns true when the normals are in attachment 2 of the colour target, and false when the
// caller must filter in one pass. Either way the colour target is bound on return, and the caller
// releases it.
bool GraphSplattingInteractorComponent::normalMapInTwoPasses(float stepW, float stepH,
                                                             float scaleFactor) {
    RenderTargets &t = *gpu->targets;
    OwnTargets &own = gpu->own;
    // A refusal is remembered, so a failed allocation is not repeated every frame.
    if (own.normalSumsRefused)
        return false;
    t.color->release();
    // The sums go to a target of their own: the specified targets keep their attachments.
    if (!own.normalSums) {
        // Floating-point texels keep sums below 0 or above 1, which a normalised format would
        // clamp.
        auto sums = std::make_unique<QGLFramebufferObject>(
            width(), height(), QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA32F);
        sums->bind();
        // The status call reports on the framebuffer bound at that moment, so it has to come
        // before the release.
        const bool complete =
            glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT &&
            sums->isValid();
        sums->release();
        if (!complete) {
            // The one-pass filter gives the same map.
            own.normalSumsRefused = true;
            t.color->bind();
            return false;
        }
        // Stored only once complete, so a non-null normalSums can be drawn to without another
        // check.
        own.normalSums = std::move(sums);
    }
    QGLFramebufferObject &sums = *own.normalSums;
    sums.bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    drawNormalSums(*gpu->programs.normalSums, t.heights.get(), width(), height(), stepW, stepH);
    sums.release();

    t.color->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawNormalsFromSums(*gpu->programs.normalFromSums, sums.texture(), t.heights.get(), width(),
                        height(), stepW, stepH, scaleFactor);
    return true;
}

// Draws into whichever framebuffer is bound; drawOutput binds it and clears the view beforehand,
// unless the graph image is kept.
void GraphSplattingInteractorComponent::renderSplatFieldWithBumpMapping(
    const OutputMaps &maps, const OutputSettings &settings) {
    const QuadBuffers &buffers = quadBuffersOfCurrentContext();
    const ScopedGlAttribs savedAttribs(GL_ALL_ATTRIB_BITS);
    const int w = width(), h = height();
    reliefMatrices(w, h);

    // Where the graph image was kept, blending by alpha lets it show through the relief.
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

    constexpr GLsizei stride = 16 * sizeof(float);
    // With a buffer bound, the pointer arguments are byte offsets into it: offset(12) is 48 bytes
    // into a 64-byte vertex, where the normal starts.
    auto offset = [](int floats) {
        return reinterpret_cast<const void *>(static_cast<uintptr_t>(floats * sizeof(float)));
    };
    // Each pointer call below records the buffer bound at that moment, so this binding must come
    // first.
    glBindBuffer(GL_ARRAY_BUFFER, buffers.quadVerticesVboId);
    glVertexPointer(4, GL_FLOAT, stride, offset(0));
    glNormalPointer(GL_FLOAT, stride, offset(12));
    // Texture units 4 and 3 carry no images here: they pass the two in-plane directions that
    // complete the normal's frame, (0, -1, 0) and (1, 0, 0) for the quad facing the viewer.
    glClientActiveTexture(GL_TEXTURE4);
    glTexCoordPointer(3, GL_FLOAT, stride, offset(9));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE3);
    glTexCoordPointer(3, GL_FLOAT, stride, offset(6));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, stride, offset(4));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);

    GlShaderProgram &program = *gpu->programs.bumpmapping;
    program.activate();
    ReliefLighting light;
    light.ambient = settings.ambient;
    light.diffuse = settings.diffuse;
    light.specular = settings.specular;
    light.useSpecular = settings.useSpecular;
    light.specularExponent = settings.specularExponent;
    light.heightToAlpha = settings.heightToAlpha;
    setReliefUniforms(program, light);

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.quadIndicesVboId);
    // Twelve indices make four triangles, two per quad; nullptr means the start of the bound index
    // buffer.
    glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, nullptr);

    program.desactivate();
    // Client array state is not part of the server attributes, so it is switched off by hand, unit
    // by unit, ending on unit 0.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glClientActiveTexture(GL_TEXTURE4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE3);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // A buffer left bound would make later code that passes plain memory pointers have them read
    // as offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
}

} // namespace cvn
