/*
 * Keeps a graph in arrays indexed by node and edge ids, which are handed out in ascending order
 * and stay taken after a deletion. Deleting marks an id dead at once, but its entry in the order
 * vectors goes only when nodes() or edges() next compacts them. The incidence lists, degree
 * counters and edge ends describe the same edges and must change together. Successful additions
 * and deletions, and clear(), raise version_, so a stored version tells whether the structure has
 * changed; property calls leave it alone.
 */
#include <corvena/Graph.h>
#include <corvena/ParallelBlocks.h>
#include <corvena/Property.h>

#include <algorithm>
#include <atomic>
#include <ostream>

namespace cvn {

// Takes the next number of a process-wide counter, from 1. It is atomic, so graphs made on
// different threads still get different identities.
Graph::Graph() {
    static std::atomic<std::uint64_t> made{0};
    identity_ = ++made;
}
Graph::~Graph() = default;

namespace {
// An exact reserve on every small append reallocates each time: adding nodes one by
// one became quadratic. Grow at least geometrically instead.
template <typename T> void growFor(std::vector<T> &v, std::size_t more) {
    // With size and capacity both 1000, one more element reserves 2000, so the next 999 appends
    // move nothing; 5000 more reserve exactly 6000.
    const std::size_t need = v.size() + more;
    if (need > v.capacity())
        v.reserve(std::max(need, 2 * v.capacity()));
}
} // namespace

node Graph::addNode() {
    return addNodes(1);
}

// Gives the new nodes consecutive ids and returns the first: with an id bound of 10, n = 3 makes
// 10, 11 and 12 and returns 10. For n = 0 it returns an invalid node and changes nothing.
node Graph::addNodes(unsigned n) {
    if (n == 0)
        return node();
    const unsigned first = nodeIdBound();
    nodes(); // compact before appending so the order stays valid
    nodeAlive_.resize(first + n, 1);
    incidence_.resize(first + n);
    outDeg_.resize(first + n, 0);
    inDeg_.resize(first + n, 0);
    growFor(nodeOrder_, n);
    for (unsigned i = 0; i < n; ++i)
        nodeOrder_.push_back(node(first + i));
    nodeCount_ += n;
    ++version_;
    return node(first);
}

// Refuses an end that is not a living node by returning an invalid edge. Parallel edges are
// accepted.
edge Graph::addEdge(node s, node t) {
    if (!isElement(s) || !isElement(t))
        return edge();
    edges();
    edge e(edgeIdBound());
    edgeEnds_.emplace_back(s, t);
    edgeOrder_.push_back(e);
    incidence_[s.id].push_back(e);
    // A self-loop is listed once at its node, yet raises both degree counters below, so it adds 2
    // to deg().
    if (t != s)
        incidence_[t.id].push_back(e);
    ++outDeg_[s.id];
    ++inDeg_[t.id];
    ++edgeCount_;
    ++version_;
    return e;
}

// All or nothing: the ends are checked before anything is changed. ends[i] gets the id first + i;
// an invalid edge comes back for a refused or an empty list.
edge Graph::addEdges(const std::vector<std::pair<node, node>> &ends) {
    for (const auto &[s, t] : ends)
        if (!isElement(s) || !isElement(t))
            return edge();
    edges();
    const edge first(edgeIdBound());
    edgeEnds_.insert(edgeEnds_.end(), ends.begin(), ends.end());
    growFor(edgeOrder_, ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i)
        edgeOrder_.push_back(edge(first.id + unsigned(i)));
    // Each block of nodes takes the new edges at its own nodes, in order: the lists come
    // out as edge-by-edge adding makes them, without two threads writing to one node.
    const std::size_t nodes = incidence_.size();
    // Each block scans the whole edge list, so the number of blocks is kept to about 16. Below
    // 65536 edges one block takes all nodes; above, 100000 nodes make 16 blocks of 6250, and 5000
    // nodes make 5 blocks of at most 1024.
    const std::size_t perBlock =
        ends.size() < (1u << 16) ? nodes : std::max<std::size_t>(1024, (nodes + 15) / 16);
    forEachBlock(nodes, std::max<std::size_t>(1, perBlock),
                 [&](std::size_t, std::size_t lo, std::size_t hi) {
                     const auto mine = [lo, hi](node n) { return n.id >= lo && n.id < hi; };
                     // Counting first lets each incidence list grow at most once before the second
                     // pass appends.
                     std::vector<unsigned> added(hi - lo, 0);
                     for (const auto &[s, t] : ends) {
                         if (mine(s))
                             ++added[s.id - lo];
                         if (t != s && mine(t))
                             ++added[t.id - lo];
                     }
                     for (std::size_t i = lo; i < hi; ++i)
                         if (added[i - lo] > 0)
                             growFor(incidence_[i], added[i - lo]);
                     for (std::size_t i = 0; i < ends.size(); ++i) {
                         const auto [s, t] = ends[i];
                         const edge e(first.id + unsigned(i));
                         if (mine(s)) {
                             incidence_[s.id].push_back(e);
                             ++outDeg_[s.id];
                         }
                         // For a self-loop the branch above has already listed the edge, so only
                         // the in-degree is left to count.
                         if (mine(t)) {
                             if (t != s)
                                 incidence_[t.id].push_back(e);
                             ++inDeg_[t.id];
                         }
                     }
                 });
    edgeCount_ += unsigned(ends.size());
    ++version_;
    return ends.empty() ? edge() : first;
}

void Graph::reserveNodes(unsigned n) {
    nodeAlive_.reserve(n);
    nodeOrder_.reserve(n);
    incidence_.reserve(n);
    outDeg_.reserve(n);
    inDeg_.reserve(n);
}

void Graph::reserveEdges(unsigned n) {
    edgeEnds_.reserve(n);
    edgeOrder_.reserve(n);
}

// The part shared by delEdge and delNode. e must be living, since its ends index the degree
// arrays. Incidence lists and version_ are left to the caller.
void Graph::removeEdge(edge e) {
    auto [s, t] = edgeEnds_[e.id];
    --outDeg_[s.id];
    --inDeg_[t.id];
    edgeEnds_[e.id] = {node(), node()};
    --edgeCount_;
    edgeOrderDirty_ = true;
}

bool Graph::delEdge(edge e) {
    if (!isElement(e))
        return false;
    // Copied before removeEdge overwrites the stored ends. For a self-loop the second round of the
    // loop finds nothing left to erase.
    auto [s, t] = edgeEnds_[e.id];
    removeEdge(e);
    for (node n : {s, t}) {
        auto &inc = incidence_[n.id];
        inc.erase(std::remove(inc.begin(), inc.end(), e), inc.end());
    }
    ++version_;
    return true;
}

bool Graph::delNode(node n) {
    if (!isElement(n))
        return false;
    for (edge e : incidence_[n.id]) {
        if (!isElement(e))
            continue; // a self-loop is listed once but may already be gone
        // Must come before removeEdge, after which the edge has no ends to look up.
        node other = opposite(e, n);
        removeEdge(e);
        // Erasing from n's own list here would invalidate the iteration over it; that list is
        // emptied after the loop.
        if (other != n) {
            auto &inc = incidence_[other.id];
            inc.erase(std::remove(inc.begin(), inc.end(), e), inc.end());
        }
    }
    incidence_[n.id].clear();
    incidence_[n.id].shrink_to_fit();
    nodeAlive_[n.id] = 0;
    --nodeCount_;
    nodeOrderDirty_ = true;
    ++version_;
    return true;
}

void Graph::clear() {
    // Ids keep growing so that ids issued before the clear stay foreign.
    for (auto &v : nodeAlive_)
        v = 0;
    for (auto &ends : edgeEnds_)
        ends = {node(), node()};
    // Swapping with an empty vector gives the memory back, which clear() on the list would not.
    for (auto &inc : incidence_)
        std::vector<edge>().swap(inc);
    std::fill(outDeg_.begin(), outDeg_.end(), 0u);
    std::fill(inDeg_.begin(), inDeg_.end(), 0u);
    nodeOrder_.clear();
    edgeOrder_.clear();
    nodeOrderDirty_ = edgeOrderDirty_ = false;
    nodeCount_ = edgeCount_ = 0;
    ++version_;
}

// Although const, the first call after a deletion rewrites the order vector, so threads reading
// together need one call made beforehand. A run of deletions costs a single pass, and the
// survivors keep their order.
const std::vector<node> &Graph::nodes() const {
    if (nodeOrderDirty_) {
        nodeOrder_.erase(std::remove_if(nodeOrder_.begin(), nodeOrder_.end(),
                                        [this](node n) { return !isElement(n); }),
                         nodeOrder_.end());
        nodeOrderDirty_ = false;
    }
    return nodeOrder_;
}

const std::vector<edge> &Graph::edges() const {
    if (edgeOrderDirty_) {
        edgeOrder_.erase(std::remove_if(edgeOrder_.begin(), edgeOrder_.end(),
                                        [this](edge e) { return !isElement(e); }),
                         edgeOrder_.end());
        edgeOrderDirty_ = false;
    }
    return edgeOrder_;
}

// For a self-loop the result is n itself; it is an invalid node when e is dead or n is not one of
// its ends.
node Graph::opposite(edge e, node n) const {
    if (!isElement(e))
        return node();
    const auto &[s, t] = edgeEnds_[e.id];
    if (n == s)
        return t;
    if (n == t)
        return s;
    return node();
}

// Repeats a self-loop, stored once, so that the result has deg(n) entries.
std::vector<edge> Graph::incidentEdges(node n) const {
    std::vector<edge> out;
    if (!isElement(n))
        return out;
    for (edge e : incidence_[n.id]) {
        out.push_back(e);
        if (edgeEnds_[e.id].first == edgeEnds_[e.id].second)
            out.push_back(e);
    }
    return out;
}

unsigned Graph::deg(node n) const {
    return isElement(n) ? inDeg_[n.id] + outDeg_[n.id] : 0;
}
unsigned Graph::indeg(node n) const {
    return isElement(n) ? inDeg_[n.id] : 0;
}
unsigned Graph::outdeg(node n) const {
    return isElement(n) ? outDeg_[n.id] : 0;
}

PropertyInterface *Graph::findProperty(const std::string &name) const {
    auto it = properties_.find(name);
    return it == properties_.end() ? nullptr : it->second.get();
}

// Drops the map's entry, so a pointer got earlier from findProperty may no longer be valid.
bool Graph::delProperty(const std::string &name) {
    return properties_.erase(name) != 0;
}

std::vector<std::string> Graph::propertyNames() const {
    std::vector<std::string> names;
    names.reserve(properties_.size());
    for (const auto &entry : properties_)
        names.push_back(entry.first);
    return names;
}

std::ostream &operator<<(std::ostream &os, const Color &c) {
    // Without int() a channel of a character type would print as a character instead of a number.
    return os << '(' << int(c.getR()) << ", " << int(c.getG()) << ", " << int(c.getB()) << ", "
              << int(c.getA()) << ')';
}

std::ostream &operator<<(std::ostream &os, const Vec3f &v) {
    return os << '(' << v[0] << ", " << v[1] << ", " << v[2] << ')';
}

} // namespace cvn
