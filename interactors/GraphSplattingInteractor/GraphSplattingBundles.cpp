// The edges' bundles in the splat's drawing: the private input data reads them in place of
// the layout once they are ready for the graph, its layout and the extras' parameters, and so
// does the view's own when the extras ask for it.
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RendererState.h"

#include <corvena/GlGraphComposite.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlMainWidget.h>

namespace cvn {

namespace {

// Puts shapes (null: the layout that was there before) into data's layout slot, which
// installed and before remember. The slot takes a property it does not change: the drawers
// only read it.
void installBundles(GlGraphInputData &data, const LayoutProperty *shapes,
                    const LayoutProperty *&installed, const LayoutProperty *&before) {
    const LayoutProperty *current = data.getElementLayout();
    const bool ours = installed && current == installed;
    if (shapes) {
        if (!ours)
            before = current;
        data.setProperty(GlGraphInputData::VIEW_LAYOUT, const_cast<LayoutProperty *>(shapes));
        installed = shapes;
        return;
    }
    if (ours)
        data.setProperty(GlGraphInputData::VIEW_LAYOUT, const_cast<LayoutProperty *>(before));
    installed = before = nullptr;
}

} // namespace

void GraphSplattingInteractorComponent::applyBundles(const FrameSettings &settings) {
    ViewBinding &b = *bound;
    if (!b.inputData || !b.graph)
        return;
    GlGraphInputData &own = *b.inputData;
    const LayoutProperty *current = own.getElementLayout();
    // The layout the bundles are made from: the one the input data read before them.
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
    installBundles(own, shapes, aids->bundlesInstalled, aids->layoutBeforeBundles);
    // The view's drawing only when it draws the layout the bundles were made from.
    if (GlGraphInputData *view = b.composite ? b.composite->getInputData() : nullptr) {
        const LayoutProperty *drawn = view->getElementLayout();
        if (aids->viewBundles && drawn == aids->viewBundles)
            drawn = aids->viewLayoutBeforeBundles;
        installBundles(*view, settings.bundles.nodeLink && drawn == source ? shapes : nullptr,
                       aids->viewBundles, aids->viewLayoutBeforeBundles);
    }
}

void GraphSplattingInteractorComponent::releaseBundles() {
    if (aids->bundles)
        aids->bundles->clear();
    if (bound->inputData)
        installBundles(*bound->inputData, nullptr, aids->bundlesInstalled,
                       aids->layoutBeforeBundles);
    // The composite bound is the scene's only while bound: another one went with its graph.
    GlGraphInputData *view =
        boundToSceneGraph() && bound->composite ? bound->composite->getInputData() : nullptr;
    if (view)
        installBundles(*view, nullptr, aids->viewBundles, aids->viewLayoutBeforeBundles);
    aids->viewBundles = aids->viewLayoutBeforeBundles = nullptr;
}

bool GraphSplattingInteractorComponent::bundling() const {
    return aids->bundles && aids->bundles->busy();
}

} // namespace cvn
