#ifndef CORVENA_GLGRAPHRENDERINGPARAMETERS_H
#define CORVENA_GLGRAPHRENDERINGPARAMETERS_H

namespace cvn {

/// What a graph composite draws and how edges are sized. A plain value type.
class GlGraphRenderingParameters {
public:
    bool isDisplayNodes() const { return displayNodes_; }
    void setDisplayNodes(bool b) { displayNodes_ = b; }
    bool isDisplayEdges() const { return displayEdges_; }
    void setDisplayEdges(bool b) { displayEdges_ = b; }
    /// Edge width at each end taken from that end node (an eighth of its smaller side)
    /// instead of the edge's own size.
    bool isEdgeSizeInterpolate() const { return edgeSizeInterpolate_; }
    void setEdgeSizeInterpolate(bool b) { edgeSizeInterpolate_ = b; }
    /// Edge width at each end capped by the smaller side of that end node.
    bool getEdgesMaxSizeToNodesSize() const { return edgesMaxSizeToNodesSize_; }
    void setEdgesMaxSizeToNodesSize(bool b) { edgesMaxSizeToNodesSize_ = b; }
    /// Node borders drawn where a node's border width is > 0.
    bool isViewNodeBorders() const { return viewNodeBorders_; }
    void setViewNodeBorders(bool b) { viewNodeBorders_ = b; }
    /// Smooth lines in the composite's own drawing (with OpenGlConfigManager's flag).
    bool isAntialiasing() const { return antialiasing_; }
    void setAntialiasing(bool b) { antialiasing_ = b; }

    friend bool operator==(const GlGraphRenderingParameters &a,
                           const GlGraphRenderingParameters &b) {
        return a.displayNodes_ == b.displayNodes_ && a.displayEdges_ == b.displayEdges_ &&
               a.edgeSizeInterpolate_ == b.edgeSizeInterpolate_ &&
               a.edgesMaxSizeToNodesSize_ == b.edgesMaxSizeToNodesSize_ &&
               a.viewNodeBorders_ == b.viewNodeBorders_ && a.antialiasing_ == b.antialiasing_;
    }
    friend bool operator!=(const GlGraphRenderingParameters &a,
                           const GlGraphRenderingParameters &b) {
        return !(a == b);
    }

private:
    bool displayNodes_ = true;
    bool displayEdges_ = true;
    bool edgeSizeInterpolate_ = false;
    bool edgesMaxSizeToNodesSize_ = true;
    bool viewNodeBorders_ = true;
    bool antialiasing_ = true;
};

} // namespace cvn

#endif
