#ifndef EDGEBUNDLECACHE_H
#define EDGEBUNDLECACHE_H

// The bundles of a graph's edges for the splat's drawing, made on a thread of their own and
// kept until the graph, its layout or the parameters change: the camera never makes them
// again, since they live in layout coordinates. They come as a layout property of their own
// (the layout's node positions, each edge's bundle as its bends) that the renderer's private
// input data reads in place of the layout; the user's layout and file are left as they are.

#include "EdgeBundling.h"

#include <corvena/Property.h>

#include <QObject>

#include <cstdint>
#include <memory>

namespace cvn {

class BundleCache : public QObject {
    Q_OBJECT
public:
    explicit BundleCache(QObject *parent = nullptr);
    /// Stops a bundler still running and waits for it.
    ~BundleCache() override;
    BundleCache(const BundleCache &) = delete;
    BundleCache &operator=(const BundleCache &) = delete;

    /// The shapes to draw graph's edges with: the bundles made from layout with parameters
    /// when they are ready; null (the straight edges) until then, a bundler started for
    /// them if none runs for them already (one for other inputs is cancelled).
    const LayoutProperty *shapes(Graph &graph, const LayoutProperty &layout,
                                 const bundling::Parameters &parameters);
    /// Cancels a running bundler; the bundles held stay for a later shapes() (bundling off).
    void cancel();
    /// Cancels the bundler and drops the bundles (the graph gone).
    void clear();
    /// A bundler runs.
    bool busy() const;
    /// The property shapes() gives, whatever it was made for; null when none is held.
    const LayoutProperty *held() const { return bundles_.get(); }
    /// The layout the held bundles were made from.
    const LayoutProperty *source() const { return source_; }

signals:
    /// A bundler finished: the next shapes() for its inputs gives its bundles (on the
    /// object's thread).
    void ready();

private:
    struct Key {
        std::uint64_t graph = 0, structure = 0;
        const LayoutProperty *layout = nullptr;
        std::uint64_t layoutVersion = 0;
        bundling::Parameters parameters;
        bool operator==(const Key &o) const {
            return graph == o.graph && structure == o.structure && layout == o.layout &&
                   layoutVersion == o.layoutVersion && parameters == o.parameters;
        }
    };
    struct Run;
    void start(Graph &graph, const LayoutProperty &layout, const Key &key);
    void stop();
    /// On the object's thread, once the run finished: keeps it for shapes().
    void adopt();
    /// The finished run's bundles into the property, for graph (the one it was made from).
    void take(Graph &graph);

    std::unique_ptr<Run> run_, finished_;
    std::unique_ptr<LayoutProperty> bundles_;
    // The bundles take() replaced, which a reader holds until its caller puts the new ones
    // in their place: kept until the next shapes(), so that a new property never takes their
    // address (readers know them by it and by its version).
    std::unique_ptr<LayoutProperty> retired_;
    const LayoutProperty *source_ = nullptr;
    Key made_;
    bool hasBundles_ = false;
    std::uint64_t runs_ = 0;
};

} // namespace cvn

#endif
