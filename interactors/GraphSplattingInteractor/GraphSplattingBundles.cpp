// The edges' bundles in the splat's drawing: the private input data reads them in place of
// the layout once they are ready for the graph, its layout and the extras' parameters.
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RendererState.h"

#include <corvena/GlGraphInputData.h>
#include <corvena/GlMainWidget.h>

namespace cvn {

void GraphSplattingInteractorComponent::applyBundles(const FrameSettings &settings) {
    ViewBinding &b = *bound;
    if (!b.inputData || !b.graph)
        return;
    GlGraphInputData &own = *b.inputData;
    const LayoutProperty *current = own.getElementLayout();
    const LayoutProperty *source = aids->bundlesInstalled && current == aids->bundlesInstalled
                                       ? aids->layoutBeforeBundles
                                       : current;
    const LayoutProperty *shapes = nullptr;
    if (settings.bundles.enabled && settings.maps.edgeSplatting) {
        if (!aids->bundles) {
            aids->bundles = std::make_unique<BundleCache>();
            connect(aids->bundles.get(), &BundleCache::ready, this, [this] {
                if (bound->widget)
                    bound->widget->scheduleRedraw(panel->keepOriginalGraphImageInBackground());
            });
        }
        shapes = aids->bundles->shapes(*b.graph, *source, settings.bundles.parameters);
    } else if (aids->bundles) {
        aids->bundles->cancel();
    }
    // The slot takes a property it does not change: the drawers only read it.
    own.setProperty(GlGraphInputData::VIEW_LAYOUT,
                    const_cast<LayoutProperty *>(shapes ? shapes : source));
    aids->bundlesInstalled = shapes;
    aids->layoutBeforeBundles = shapes ? source : nullptr;
}

void GraphSplattingInteractorComponent::releaseBundles() {
    if (aids->bundles)
        aids->bundles->clear();
    if (bound->inputData && aids->bundlesInstalled &&
        bound->inputData->getElementLayout() == aids->bundlesInstalled)
        bound->inputData->setProperty(GlGraphInputData::VIEW_LAYOUT,
                                      const_cast<LayoutProperty *>(aids->layoutBeforeBundles));
    aids->bundlesInstalled = aids->layoutBeforeBundles = nullptr;
}

bool GraphSplattingInteractorComponent::bundling() const {
    return aids->bundles && aids->bundles->busy();
}

} // namespace cvn
