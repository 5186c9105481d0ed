#ifndef CORVENA_IO_VIEWDEFAULTS_H
#define CORVENA_IO_VIEWDEFAULTS_H

// The view properties a graph gets where its file or generator gives none.

#include <corvena/Graph.h>
#include <corvena/Property.h>

namespace cvn {

inline constexpr Color defaultNodeColor{66, 133, 196, 255};
inline constexpr Color defaultEdgeColor{128, 128, 140, 160};
inline constexpr Color defaultBorderColor{40, 50, 70, 255};
/// The second mode's vertices of a two-mode network without colours of their own (the first
/// mode's are defaultNodeColor).
inline constexpr Color secondModeNodeColor{235, 140, 30, 255};

/// A node diameter from the drawing's typical spacing: 0.35 times the median edge length (a
/// sample of up to 65536 edges), or, without edges of positive length, 0.35 times the side
/// of the robust bounds' area per node; 1 when neither exists.
float defaultNodeSize(const Graph &g, const LayoutProperty &layout);

/// defaultNodeSize, but at most half the median distance from a node to its nearest
/// neighbour (a sample of up to 20000 nodes): in a dense drawing, such as a large graph's
/// layout, the nodes then cover a part of the area and its structure stays visible.
float spacedNodeSize(const Graph &g, const LayoutProperty &layout);

/// The view properties a file or a generator already set, which applyViewDefaults keeps.
struct GivenViewProperties {
    bool nodeColor = false;
    bool nodeSize = false;
    bool edgeColor = false;
    bool edgeSize = false;
    bool borderColor = false;
    /// A node size not given is spacedNodeSize() rather than defaultNodeSize() (imports).
    bool sizeFromSpacing = false;
};

/// Sets the view properties a file or a generator did not give: colour, border colour, size
/// (nodes and edges) and an empty label property, using the defaults above.
void applyViewDefaults(Graph &g, const GivenViewProperties &given = {});

} // namespace cvn

#endif
