#ifndef CORVENA_GLGRAPHINPUTDATA_H
#define CORVENA_GLGRAPHINPUTDATA_H

#include <corvena/GlGraphRenderingParameters.h>
#include <corvena/Property.h>

#include <array>
#include <memory>

namespace cvn {

class GlMetaNodeRenderer;
class GlVertexArrayManager;

/// What the drawers read to draw one graph: the graph, its view properties in numbered
/// slots, the rendering parameters and the vertex arrays of the composite's own drawing.
///
/// A new input data takes the graph's view properties registered under cvn::viewprop
/// names (registering them when absent). A slot left empty, or holding a property of
/// another type than the slot's, reads through the typed getters as a property of
/// default values, so the getters never return null.
class GlGraphInputData {
public:
    enum PropertyName {
        VIEW_COLOR = 0,
        VIEW_LAYOUT = 1,
        VIEW_SIZE = 2,
        VIEW_BORDERWIDTH = 3,
        VIEW_LABEL = 4,
        VIEW_BORDERCOLOR = 12,
        NB_PROPERTY_SLOTS = 16
    };

    /// graph and parameters are not owned; a null parameters pointer reads as defaults.
    GlGraphInputData(Graph *graph, GlGraphRenderingParameters *parameters,
                     GlMetaNodeRenderer *metaNodeRenderer = nullptr);
    ~GlGraphInputData();
    GlGraphInputData(const GlGraphInputData &) = delete;
    GlGraphInputData &operator=(const GlGraphInputData &) = delete;

    Graph *getGraph() const { return graph_; }

    /// Puts property (not owned, may be null) into slot; false for a slot outside
    /// [0, NB_PROPERTY_SLOTS).
    bool setProperty(int slot, PropertyInterface *property);
    PropertyInterface *getProperty(int slot) const;

    ColorProperty *getElementColor() const { return color_; }
    LayoutProperty *getElementLayout() const { return layout_; }
    SizeProperty *getElementSize() const { return size_; }
    ColorProperty *getElementBorderColor() const { return borderColor_; }
    DoubleProperty *getElementBorderWidth() const { return borderWidth_; }
    StringProperty *getElementLabel() const { return label_; }
    /// Every property the drawers can read, as the typed getters give them: colour, layout,
    /// size, border colour, border width, label.
    std::array<const PropertyInterface *, 6> elementProperties() const {
        return {color_, layout_, size_, borderColor_, borderWidth_, label_};
    }

    /// Public and re-pointable, as the plug-ins expect; may be null.
    GlGraphRenderingParameters *parameters;
    GlGraphRenderingParameters *getRenderingParameters() const { return parameters; }
    void setRenderingParameters(GlGraphRenderingParameters *p) { parameters = p; }
    /// The parameters to draw with: *parameters, or defaults when it is null.
    const GlGraphRenderingParameters &renderingParameters() const {
        return parameters ? *parameters : defaultParameters_;
    }

    GlVertexArrayManager *getGlVertexArrayManager() const { return vertexArrays_.get(); }
    GlMetaNodeRenderer *getMetaNodeRenderer() const { return metaNodeRenderer_; }

private:
    template <class P> P *typed(int slot, P *fallback) const;
    void updateTypedSlots();

    Graph *graph_;
    GlMetaNodeRenderer *metaNodeRenderer_;
    std::array<PropertyInterface *, NB_PROPERTY_SLOTS> slots_{};
    // Defaults for empty slots live on a graph of their own, where every read is a default.
    std::unique_ptr<Graph> emptyGraph_;
    std::unique_ptr<ColorProperty> defaultColor_, defaultBorderColor_;
    std::unique_ptr<LayoutProperty> defaultLayout_;
    std::unique_ptr<SizeProperty> defaultSize_;
    std::unique_ptr<DoubleProperty> defaultBorderWidth_;
    std::unique_ptr<StringProperty> defaultLabel_;
    ColorProperty *color_ = nullptr, *borderColor_ = nullptr;
    LayoutProperty *layout_ = nullptr;
    SizeProperty *size_ = nullptr;
    DoubleProperty *borderWidth_ = nullptr;
    StringProperty *label_ = nullptr;
    GlGraphRenderingParameters defaultParameters_;
    std::unique_ptr<GlVertexArrayManager> vertexArrays_;
};

} // namespace cvn

#endif
