#ifndef CORVENA_PROPERTY_H
#define CORVENA_PROPERTY_H

#include <corvena/Color.h>
#include <corvena/Graph.h>
#include <corvena/Vector.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace cvn {

/// Common base of the typed properties: a value per node and per edge of one graph.
class PropertyInterface {
public:
    PropertyInterface(Graph *graph, std::string name) : graph_(graph), name_(std::move(name)) {}
    virtual ~PropertyInterface() = default;
    PropertyInterface(const PropertyInterface &) = delete;
    PropertyInterface &operator=(const PropertyInterface &) = delete;

    Graph *getGraph() const { return graph_; }
    const std::string &getName() const { return name_; }
    /// A short type name: "color", "size", "layout", "double", "integer", "string", "boolean".
    virtual const char *getTypename() const = 0;
    /// Changes with every write, so that caches (vertex arrays) know when to refresh.
    std::uint64_t version() const { return version_; }

protected:
    void touch() { ++version_; }
    Graph *graph_;

private:
    std::string name_;
    std::uint64_t version_ = 0;
};

/// Values of one type per element id: a map while few elements have one, a vector indexed
/// by id once many do. A key declared for every element but given for few (a file's
/// attributes) so costs what was given, not the element count.
template <typename T> class ValueStore {
public:
    /// The value stored for id, or nullptr.
    const T *find(unsigned id) const {
        if (dense_.empty()) {
            if (sparse_.empty())
                return nullptr;
            auto it = sparse_.find(id);
            return it == sparse_.end() ? nullptr : &it->second;
        }
        return id < dense_.size() ? &dense_[id] : nullptr;
    }
    /// bound: the graph's id bound; fallback fills the ids a switch to the vector leaves.
    void set(unsigned id, const T &v, unsigned bound, const T &fallback) {
        if (dense_.empty()) {
            // A map entry costs a few times a vector slot: switch once an eighth is written.
            if (sparse_.size() < bound / 8 + 16) {
                sparse_[id] = v;
                return;
            }
            dense_.resize(std::max(bound, id + 1), fallback);
            for (auto &[i, value] : sparse_)
                dense_[i] = std::move(value);
            sparse_.clear();
            sparse_.rehash(0);
        }
        if (id >= dense_.size())
            dense_.resize(std::max(bound, id + 1), fallback);
        dense_[id] = v;
    }
    void clear() {
        dense_.clear();
        dense_.shrink_to_fit();
        sparse_.clear();
        sparse_.rehash(0);
    }

private:
    std::vector<T> dense_; // entries never written hold the default
    std::unordered_map<unsigned, T> sparse_;
};

/// A value of type N per node and E per edge. Elements never written hold the
/// default, which setAllNodeValue / setAllEdgeValue set for every element, present
/// and future. Reading a foreign element gives the default; writing one is refused
/// (returns false, stores nothing).
template <typename N, typename E> class AbstractProperty : public PropertyInterface {
public:
    using NodeValue = N;
    using EdgeValue = E;

    AbstractProperty(Graph *graph, const std::string &name, N nodeDefault = N(),
                     E edgeDefault = E())
        : PropertyInterface(graph, name), nodeDefault_(std::move(nodeDefault)),
          edgeDefault_(std::move(edgeDefault)) {}

    const N &getNodeValue(node n) const {
        const N *v = graph_->isElement(n) ? nodeValues_.find(n.id) : nullptr;
        return v ? *v : nodeDefault_;
    }
    const E &getEdgeValue(edge e) const {
        const E *v = graph_->isElement(e) ? edgeValues_.find(e.id) : nullptr;
        return v ? *v : edgeDefault_;
    }
    bool setNodeValue(node n, const N &v) {
        if (!graph_->isElement(n))
            return false;
        nodeValues_.set(n.id, v, graph_->nodeIdBound(), nodeDefault_);
        touch();
        return true;
    }
    bool setEdgeValue(edge e, const E &v) {
        if (!graph_->isElement(e))
            return false;
        edgeValues_.set(e.id, v, graph_->edgeIdBound(), edgeDefault_);
        touch();
        return true;
    }
    void setAllNodeValue(const N &v) {
        nodeDefault_ = v;
        nodeValues_.clear();
        touch();
    }
    void setAllEdgeValue(const E &v) {
        edgeDefault_ = v;
        edgeValues_.clear();
        touch();
    }
    const N &getNodeDefaultValue() const { return nodeDefault_; }
    const E &getEdgeDefaultValue() const { return edgeDefault_; }

private:
    N nodeDefault_;
    E edgeDefault_;
    ValueStore<N> nodeValues_;
    ValueStore<E> edgeValues_;
};

class ColorProperty : public AbstractProperty<Color, Color> {
public:
    explicit ColorProperty(Graph *g, const std::string &name = "")
        : AbstractProperty(g, name, Color(0, 0, 0, 255), Color(0, 0, 0, 255)) {}
    const char *getTypename() const override { return "color"; }
};

/// Node sizes are (width, height, depth); edge sizes are (width at source,
/// width at target, unused).
class SizeProperty : public AbstractProperty<Size, Size> {
public:
    explicit SizeProperty(Graph *g, const std::string &name = "")
        : AbstractProperty(g, name, Size(1, 1, 1), Size(1, 1, 1)) {}
    const char *getTypename() const override { return "size"; }
};

/// Node positions, and per edge its bend points from source to target.
class LayoutProperty : public AbstractProperty<Coord, std::vector<Coord>> {
public:
    explicit LayoutProperty(Graph *g, const std::string &name = "") : AbstractProperty(g, name) {}
    const char *getTypename() const override { return "layout"; }
};

class DoubleProperty : public AbstractProperty<double, double> {
public:
    explicit DoubleProperty(Graph *g, const std::string &name = "")
        : AbstractProperty(g, name, 0.0, 0.0) {}
    const char *getTypename() const override { return "double"; }
};

class IntegerProperty : public AbstractProperty<int, int> {
public:
    explicit IntegerProperty(Graph *g, const std::string &name = "")
        : AbstractProperty(g, name, 0, 0) {}
    const char *getTypename() const override { return "integer"; }
};

class BooleanProperty : public AbstractProperty<char, char> {
public:
    explicit BooleanProperty(Graph *g, const std::string &name = "")
        : AbstractProperty(g, name, 0, 0) {}
    const char *getTypename() const override { return "boolean"; }
};

class StringProperty : public AbstractProperty<std::string, std::string> {
public:
    explicit StringProperty(Graph *g, const std::string &name = "") : AbstractProperty(g, name) {}
    const char *getTypename() const override { return "string"; }
};

/// Names of the properties through which the host draws a graph.
namespace viewprop {
inline constexpr const char *Layout = "layout";           // LayoutProperty
inline constexpr const char *Color = "color";             // ColorProperty
inline constexpr const char *Size = "size";               // SizeProperty
inline constexpr const char *BorderColor = "borderColor"; // ColorProperty
inline constexpr const char *BorderWidth = "borderWidth"; // DoubleProperty
inline constexpr const char *Label = "label";             // StringProperty
/// Every one of them, for the places that tell them from a graph's data.
inline constexpr std::array<const char *, 6> all = {Layout,      Color,       Size,
                                                    BorderColor, BorderWidth, Label};
inline bool isViewProperty(const std::string &name) {
    return std::any_of(all.begin(), all.end(), [&name](const char *v) { return name == v; });
}
} // namespace viewprop

} // namespace cvn

#endif
