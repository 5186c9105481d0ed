#ifndef CORVENA_GLVERTEXARRAYMANAGER_H
#define CORVENA_GLVERTEXARRAYMANAGER_H

#include <corvena/GlGraphRenderingParameters.h>
#include <corvena/GlObjects.h>
#include <corvena/Graph.h>

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

namespace cvn {

class GlGraphInputData;

/// Vertex arrays of one input data's graph, for the composite's own drawing: every node,
/// edge and border in world coordinates in one vertex buffer, refilled by a
/// GlVertexArrayVisitor when the graph, a view property or the parameters changed.
/// A deactivated manager keeps nothing and the composite draws element by element; so does
/// the composite when the arrays would need more memory than is left (see arraysFit).
/// The arrays are kept on the CPU only until they are sent to the GPU.
class GlVertexArrayManager {
public:
    explicit GlVertexArrayManager(GlGraphInputData *inputData);
    ~GlVertexArrayManager();
    GlVertexArrayManager(const GlVertexArrayManager &) = delete;
    GlVertexArrayManager &operator=(const GlVertexArrayManager &) = delete;

    void activate(bool active);
    bool isActivated() const { return active_; }

    /// True when the arrays do not show the current graph, properties and parameters (or
    /// were sent to another share group's buffer, and must be filled again for this one's).
    bool needsRefill() const;
    /// Forces the next draw to refill.
    void invalidate() { filledSignature_ = Signature(); }

    // Filling, driven by GlVertexArrayVisitor.
    void beginFill();
    void addNode(node n);
    void addEdge(edge e);

    /// What draw() did.
    enum class Drawn {
        Whole,    ///< every element
        Failed,   ///< nothing: the arrays could not be made or sent, or the drawing was
                  ///< stopped (OpenGlConfigManager::reportDrawingFailure was told)
        NotFilled ///< nothing: the arrays would not fit in memory; draw element by element
    };
    /// Draws the arrays (uploading them first when refilled) through the current
    /// matrices; smooth lines when antialiased. Restores the GL state it changes. Never
    /// draws from a buffer whose storage was refused; a failure is not tried again until
    /// what the arrays are made of (or the allocation cap) changes.
    Drawn draw(bool antialiased);

    /// The memory the arrays of a graph of this size need at their peak: the vertices on the
    /// CPU and the driver's copy of them, and the driver's own per-primitive work
    /// (measured on llvmpipe; see the figures in the source).
    static std::uint64_t memoryNeed(std::uint64_t nodes, std::uint64_t borderedNodes,
                                    std::uint64_t edges);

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
    bool upload();
    void releaseBuffer();
    void dropArrays();
    /// Ends filling: the arrays are dropped and draw() says why.
    void failFill(const std::string &message);
    /// Reports the fill's progress now and then; false when asked to stop.
    bool filled();
    void addNodeShapes(node n);
    std::string graphSize() const; // "N nodes, M edges", for messages
    /// The node squares overlap so much that one draw call would hold too much in the driver.
    bool heavy() const;
    void addEdgeShapes(const Graph &g, edge e);

    GlGraphInputData *inputData_;
    bool active_ = true;
    Signature filledSignature_;
    bool uploaded_ = false;
    // Why the arrays of filledSignature_ are not drawn; empty when they are.
    std::string failure_;
    std::size_t failedCap_ = 0; // the allocation cap when they failed
    bool overBudget_ = false;   // not filled: they would not fit in memory
    bool stopped_ = false;      // the fill was stopped: not kept, filled again next time
    bool budgetWarned_ = false;
    std::size_t toFill_ = 0, fillCount_ = 0;
    // How much the node squares overlap: their summed area and the extent of their centres,
    // for deciding whether a frame must be drawn in pieces.
    double nodeArea_ = 0.0;
    float low_[2] = {0.f, 0.f}, high_[2] = {0.f, 0.f};
    std::size_t nodesFilled_ = 0;
    // Drawn in this order: edges as lines, edge ribbons, node squares, border rings,
    // border outlines.
    std::vector<Vertex> edgeLines_, edgeQuads_, nodeQuads_, borderQuads_, borderLines_;
    std::array<std::size_t, 5> counts_{};
    GlBuffer buffer_;
    QPointer<QObject> bufferContext_;
};

} // namespace cvn

#endif
