#ifndef CORVENA_GRAPH_H
#define CORVENA_GRAPH_H

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cvn {

/// Identifier of a node. Ids are never reused within one graph, so a stale id
/// simply stops being an element of the graph.
struct node {
    static constexpr unsigned invalidId = std::numeric_limits<unsigned>::max();
    unsigned id = invalidId;
    constexpr node() = default;
    constexpr explicit node(unsigned i) : id(i) {}
    constexpr bool isValid() const { return id != invalidId; }
    friend constexpr bool operator==(node a, node b) { return a.id == b.id; }
    friend constexpr bool operator!=(node a, node b) { return a.id != b.id; }
    friend constexpr bool operator<(node a, node b) { return a.id < b.id; }
};

/// Identifier of an edge; same rules as node.
struct edge {
    static constexpr unsigned invalidId = std::numeric_limits<unsigned>::max();
    unsigned id = invalidId;
    constexpr edge() = default;
    constexpr explicit edge(unsigned i) : id(i) {}
    constexpr bool isValid() const { return id != invalidId; }
    friend constexpr bool operator==(edge a, edge b) { return a.id == b.id; }
    friend constexpr bool operator!=(edge a, edge b) { return a.id != b.id; }
    friend constexpr bool operator<(edge a, edge b) { return a.id < b.id; }
};

class PropertyInterface;

/// A directed multigraph with self-loops. Nodes and edges iterate in the order
/// they were added; deleting an element keeps the order of the others.
///
/// Elements that do not belong to the graph (invalid, deleted, or from another
/// graph with an id this graph never issued) are refused: queries return an
/// invalid node/edge or an empty result, modifications return false and change
/// nothing. Nothing is undefined behaviour.
///
/// Properties registered by name (getProperty) belong to the graph. A property
/// constructed directly on a graph belongs to its creator and must not outlive the graph.
class Graph {
public:
    Graph();
    ~Graph();
    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;

    node addNode();
    /// Adds n nodes at once; returns the first of them (ids are consecutive).
    node addNodes(unsigned n);
    /// Returns an invalid edge when an end is not a node of this graph.
    edge addEdge(node source, node target);
    /// Adds the edges (source, target) as addEdge would one by one, with consecutive ids;
    /// returns the first (invalid when there are none). Adds none and returns an invalid edge when
    /// an end is not a node of this graph. Large sets fill the nodes' incidence lists on several
    /// threads.
    edge addEdges(const std::vector<std::pair<node, node>> &ends);
    void reserveNodes(unsigned n);
    void reserveEdges(unsigned n);
    /// Deletes the node and every edge incident to it.
    bool delNode(node n);
    bool delEdge(edge e);
    void clear();

    /// The nodes in insertion order. The reference stays valid until the next change.
    const std::vector<node> &nodes() const;
    const std::vector<edge> &edges() const;
    unsigned numberOfNodes() const { return nodeCount_; }
    unsigned numberOfEdges() const { return edgeCount_; }
    bool isElement(node n) const { return n.id < nodeAlive_.size() && nodeAlive_[n.id]; }
    bool isElement(edge e) const {
        return e.id < edgeEnds_.size() && edgeEnds_[e.id].first.isValid();
    }

    node source(edge e) const { return isElement(e) ? edgeEnds_[e.id].first : node(); }
    node target(edge e) const { return isElement(e) ? edgeEnds_[e.id].second : node(); }
    std::pair<node, node> ends(edge e) const {
        return isElement(e) ? edgeEnds_[e.id] : std::pair<node, node>();
    }
    /// The other end of e seen from n; invalid when n is not an end of e.
    node opposite(edge e, node n) const;
    /// Edges incident to n (a self-loop appears twice), in the order they were added.
    std::vector<edge> incidentEdges(node n) const;
    /// Number of edge ends at n: a self-loop counts twice.
    unsigned deg(node n) const;
    unsigned indeg(node n) const;
    unsigned outdeg(node n) const;

    /// Upper bounds of the ids issued so far, for id-indexed arrays.
    unsigned nodeIdBound() const { return static_cast<unsigned>(nodeAlive_.size()); }
    unsigned edgeIdBound() const { return static_cast<unsigned>(edgeEnds_.size()); }
    /// Changes with every structural change (add, delete, clear).
    std::uint64_t structureVersion() const { return version_; }
    /// Unique among the graphs this process makes, unlike an address, which a graph made
    /// after another is deleted may take over.
    std::uint64_t identity() const { return identity_; }

    /// The property registered under name, created (owned by the graph) when absent.
    /// Returns null when a property of another type holds the name.
    template <class P> P *getProperty(const std::string &name) {
        if (auto it = properties_.find(name); it != properties_.end())
            return dynamic_cast<P *>(it->second.get());
        auto p = std::make_unique<P>(this, name);
        P *raw = p.get();
        properties_.emplace(name, std::move(p));
        return raw;
    }
    /// The property registered under name if it has type P, else null; never creates.
    template <class P> P *findProperty(const std::string &name) const {
        auto it = properties_.find(name);
        return it == properties_.end() ? nullptr : dynamic_cast<P *>(it->second.get());
    }
    PropertyInterface *findProperty(const std::string &name) const;
    bool existProperty(const std::string &name) const { return properties_.count(name) != 0; }
    bool delProperty(const std::string &name);
    std::vector<std::string> propertyNames() const;

private:
    void removeEdge(edge e);

    // Deletion marks elements dead; the order vectors drop them lazily on the next read,
    // so deleting k elements costs O(k + n) instead of O(k n).
    mutable std::vector<node> nodeOrder_;
    mutable std::vector<edge> edgeOrder_;
    mutable bool nodeOrderDirty_ = false;
    mutable bool edgeOrderDirty_ = false;
    std::uint64_t identity_;
    unsigned nodeCount_ = 0;
    unsigned edgeCount_ = 0;
    std::vector<char> nodeAlive_;
    std::vector<std::pair<node, node>> edgeEnds_; // first invalid once deleted
    std::vector<std::vector<edge>> incidence_;    // per node id; lazily pruned of dead edges
    std::vector<unsigned> outDeg_, inDeg_;
    std::uint64_t version_ = 0;
    std::map<std::string, std::unique_ptr<PropertyInterface>> properties_;
};

} // namespace cvn

#endif
