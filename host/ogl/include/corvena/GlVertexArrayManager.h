#ifndef CORVENA_GLVERTEXARRAYMANAGER_H
#define CORVENA_GLVERTEXARRAYMANAGER_H

#include <corvena/GlGraphRenderingParameters.h>
#include <corvena/GlObjects.h>
#include <corvena/Graph.h>

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <vector>

namespace cvn {

class GlGraphInputData;

/// Vertex arrays of one input data's graph, for the composite's own drawing: every node,
/// edge and border in world coordinates in one vertex buffer, refilled by a
/// GlVertexArrayVisitor when the graph, a view property or the parameters changed.
/// A deactivated manager keeps nothing and the composite draws element by element.
class GlVertexArrayManager {
public:
    explicit GlVertexArrayManager(GlGraphInputData *inputData);
    ~GlVertexArrayManager();
    GlVertexArrayManager(const GlVertexArrayManager &) = delete;
    GlVertexArrayManager &operator=(const GlVertexArrayManager &) = delete;

    void activate(bool active);
    bool isActivated() const { return active_; }

    /// True when the arrays do not show the current graph, properties and parameters.
    bool needsRefill() const;
    /// Forces the next draw to refill.
    void invalidate() { filledSignature_ = Signature(); }

    // Filling, driven by GlVertexArrayVisitor.
    void beginFill();
    void addNode(node n);
    void addEdge(edge e);

    /// Draws the arrays (uploading them first when refilled) through the current
    /// matrices; smooth lines when antialiased. Restores the GL state it changes.
    void draw(bool antialiased);

    struct Vertex {
        float x, y, z;
        std::uint8_t rgba[4];
    };

private:
    struct Signature {
        std::uint64_t structure = ~std::uint64_t(0);
        std::array<const void *, 5> properties{};
        std::array<std::uint64_t, 5> versions{};
        GlGraphRenderingParameters parameters;
        bool valid = false;
        bool operator==(const Signature &o) const {
            return valid == o.valid && structure == o.structure && properties == o.properties &&
                   versions == o.versions && parameters == o.parameters;
        }
    };
    Signature currentSignature() const;
    void upload();
    void releaseBuffer();

    GlGraphInputData *inputData_;
    bool active_ = true;
    Signature filledSignature_;
    bool uploaded_ = false;
    // Drawn in this order: edges as lines, edge ribbons, node squares, border rings,
    // border outlines.
    std::vector<Vertex> edgeLines_, edgeQuads_, nodeQuads_, borderQuads_, borderLines_;
    std::array<std::size_t, 5> counts_{};
    GlBuffer buffer_;
    QPointer<QObject> bufferContext_;
};

} // namespace cvn

#endif
