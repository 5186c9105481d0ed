/*
 * Gives the drawing code a graph's visual properties, with something to read whatever the slots
 * hold. The generic slots take any property pointer, and updateTypedSlots derives the typed
 * pointers from them, so it has to run after each slot change. The fallback properties live on an
 * empty graph owned here, apart from the graph being drawn.
 */
#include <corvena/GlGraphInputData.h>
#include <corvena/GlVertexArrayManager.h>

namespace cvn {

// The default properties are built on emptyGraph_, so it has to be declared before them in the
// class: members are initialised in order of declaration.
GlGraphInputData::GlGraphInputData(Graph *graph, GlGraphRenderingParameters *params,
                                   GlMetaNodeRenderer *metaNodeRenderer)
    : parameters(params), graph_(graph), metaNodeRenderer_(metaNodeRenderer),
      emptyGraph_(std::make_unique<Graph>()),
      defaultColor_(std::make_unique<ColorProperty>(emptyGraph_.get())),
      defaultBorderColor_(std::make_unique<ColorProperty>(emptyGraph_.get())),
      defaultLayout_(std::make_unique<LayoutProperty>(emptyGraph_.get())),
      defaultSize_(std::make_unique<SizeProperty>(emptyGraph_.get())),
      defaultBorderWidth_(std::make_unique<DoubleProperty>(emptyGraph_.get())),
      defaultLabel_(std::make_unique<StringProperty>(emptyGraph_.get())),
      vertexArrays_(std::make_unique<GlVertexArrayManager>(this)) {
    if (graph_) {
        slots_[VIEW_COLOR] = graph_->getProperty<ColorProperty>(viewprop::Color);
        slots_[VIEW_LAYOUT] = graph_->getProperty<LayoutProperty>(viewprop::Layout);
        slots_[VIEW_SIZE] = graph_->getProperty<SizeProperty>(viewprop::Size);
        slots_[VIEW_BORDERWIDTH] = graph_->getProperty<DoubleProperty>(viewprop::BorderWidth);
        slots_[VIEW_LABEL] = graph_->getProperty<StringProperty>(viewprop::Label);
        slots_[VIEW_BORDERCOLOR] = graph_->getProperty<ColorProperty>(viewprop::BorderColor);
    }
    updateTypedSlots();
}

GlGraphInputData::~GlGraphInputData() = default;

// A null property is accepted and empties the slot; only a slot number out of range gives false.
bool GlGraphInputData::setProperty(int slot, PropertyInterface *property) {
    if (slot < 0 || slot >= NB_PROPERTY_SLOTS)
        return false;
    slots_[slot] = property;
    updateTypedSlots();
    return true;
}

PropertyInterface *GlGraphInputData::getProperty(int slot) const {
    return slot >= 0 && slot < NB_PROPERTY_SLOTS ? slots_[slot] : nullptr;
}

// The cast gives null for an empty slot and for a property of another type. A StringProperty put
// in VIEW_COLOR thus leaves colours to the fallback, while getProperty still returns it.
template <class P> P *GlGraphInputData::typed(int slot, P *fallback) const {
    P *p = dynamic_cast<P *>(slots_[slot]);
    return p ? p : fallback;
}

void GlGraphInputData::updateTypedSlots() {
    color_ = typed(VIEW_COLOR, defaultColor_.get());
    layout_ = typed(VIEW_LAYOUT, defaultLayout_.get());
    size_ = typed(VIEW_SIZE, defaultSize_.get());
    borderWidth_ = typed(VIEW_BORDERWIDTH, defaultBorderWidth_.get());
    label_ = typed(VIEW_LABEL, defaultLabel_.get());
    borderColor_ = typed(VIEW_BORDERCOLOR, defaultBorderColor_.get());
}

} // namespace cvn
