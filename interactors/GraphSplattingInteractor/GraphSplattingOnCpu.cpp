// The stages after the count where they run on the CPU (CpuFrame.h): the field and its
// extremes, then the maps the output shows, uploaded into the colour target's attachments.
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingShaders.h"
#include "RendererState.h"

namespace cvn {

GLuint GraphSplattingInteractorComponent::computeSplatFieldOnCpu(const MapSettings &settings,
                                                                 Extremes &inUse) {
    CpuFrame &frame = gpu->cpu;
    const BlurPlan plan = blurPlan(settings);
    inUse.include(fieldOnCpu(frame, settings.splatting ? &plan : nullptr));
    // Uploaded only when a pass samples it (a preview, the contour lines).
    if (!fieldTextureOnCpu(frame)) {
        partFailed("the splat field's texture could not be made: the GPU is out of memory");
        return 0;
    }
    return frame.fieldTexture.get();
}

OutputMaps GraphSplattingInteractorComponent::generateMapsOnCpu(const Extremes &extremes,
                                                                const MapSettings &settings) {
    CpuFrame &frame = gpu->cpu;
    CpuMapping how;
    // The logarithm or not as the panel chose, also under an equalised mapping without a
    // table (as the shader keeps its uniform).
    how.mapping = {settings.logMapping, extremes.min, extremes.max};
    if (settings.mapping == splatscale::Mapping::Equalised && aids->equalisationTexture)
        how.equalisation = &aids->equalisation;
    how.relief = settings.bumpmap;
    if (how.relief) {
        const NormalFilterTable table = normalFilterTable(settings.normalFilter);
        how.filter = {table.table, table.half};
        how.stepW = cpu::normalFilterStep(settings.lookScale, width());
        how.stepH = cpu::normalFilterStep(settings.lookScale, height());
        how.bumpScale = settings.bumpScale;
    }
    mapsOnCpu(frame, how);
    RenderTargets &t = *gpu->targets;
    OutputMaps maps{t.diffuseMapTexture(), 0};
    uploadMap(maps.diffuse, width(), height(), frame.diffuse);
    if (how.relief) {
        maps.normal = t.normalMap.get();
        uploadMap(maps.normal, width(), height(), frame.normals);
    }
    return maps;
}

} // namespace cvn
