#ifndef CORVENA_SCATTERPLOT2DVIEW_H
#define CORVENA_SCATTERPLOT2DVIEW_H

#include <corvena/GlMainView.h>
#include <corvena/Property.h>

#include <QPointer>
#include <QStringList>
#include <QWidget> // complete for the QPointer<QWidget> getters

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;

namespace cvn {

class GlGraphComposite;

/// The graph's nodes (and, optionally, its edges) placed by two numeric node properties:
/// the graph's DoubleProperty and IntegerProperty values, or the node degree the view
/// computes.
///
/// The view draws a copy of the graph's structure of its own (drawnGraph()), whose view
/// properties hold the scatter positions and the graph's colours and sizes; the scene's
/// composite and everything reading the scene (interactors such as the splatting one) thus
/// see the scatter plot. Axis lines with ticks are drawn in the scene's layer "Axes" through
/// the "Main" camera, and tick labels in rulers beside the picture (frameWidget()).
///
/// The graph itself is only read; refresh() takes its changes.
class ScatterPlot2DView : public GlMainView {
    Q_OBJECT
public:
    static constexpr const char *NAME = "Scatter Plot 2D view";
    /// The axis the view computes: number of edge ends at each node.
    static constexpr const char *DEGREE = "degree";

    /// The view's frame (GL widget and rulers) is made as a child of parentWidget.
    explicit ScatterPlot2DView(QWidget *parentWidget = nullptr, QObject *parent = nullptr);
    ~ScatterPlot2DView() override;

    std::string name() const override { return NAME; }

    /// "degree", then the graph's DoubleProperty and IntegerProperty names in name order,
    /// view properties (cvn::viewprop) and a property named "degree" excepted.
    QStringList axisCandidates() const;
    QString xAxis() const { return axes_[0].name; }
    QString yAxis() const { return axes_[1].name; }
    /// Places the nodes by the two properties; false, and nothing changed, when a name is
    /// not among axisCandidates().
    bool setAxes(const QString &x, const QString &y);

    bool isDisplayEdges() const { return displayEdges_; }
    void setDisplayEdges(bool display);

    /// Reads the graph again (structure, values, colours and sizes) after it changed.
    void refresh();

    /// Combo boxes "xAxisCB" and "yAxisCB" and the check box "showEdgesCB", for a window to
    /// show beside the view; owned by the view.
    QWidget *axesWidget() const { return axesWidget_; }
    /// The GL widget framed by the rulers: what a window shows (widget() stays the GL
    /// widget, the interactors' target).
    QWidget *frameWidget() const { return frame_; }

    /// The graph the scene draws (null without graph); its "layout" holds the scatter
    /// positions.
    Graph *drawnGraph() const { return drawn_.get(); }
    LayoutProperty *scatterLayout() const;
    /// The drawn node of a node of the graph; invalid for a node the view does not know.
    node drawnNode(node n) const;
    /// The node of the graph a drawn node stands for; invalid for one the view did not draw.
    node sourceNode(node drawn) const;

    struct Axis {
        QString name;
        double min = 0, max = 1;   ///< the value range laid over [0, side()]
        std::vector<double> ticks; ///< values of the tick marks, ascending
    };
    const Axis &axis(int i) const { return axes_[std::size_t(i & 1)]; }
    /// Length in world units of both axes: the extent of the graph's own drawing, so that
    /// its node sizes keep their proportions.
    float side() const { return side_; }
    /// World position of the value pair (x, y); non-finite values give a non-finite position.
    Coord toWorld(double x, double y) const;

    /// Fits the "Main" camera to the points and the axes.
    void fitView();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void axesChanged(const QString &x, const QString &y);

protected:
    void graphChanged(Graph *graph) override;
    /// The points and the axes.
    BoundingBox fitBox() const override;
    /// The fit with its spare room at the right and the top, so that the axis lines sit at
    /// the left and bottom edges, beside the rulers' labels.
    void fitCamera(Camera &camera, const BoundingBox &box) const override;

private:
    std::vector<double> values(const QString &name) const;
    void rebuildDrawnGraph();
    void place();
    void buildAxes();
    void updateAxesWidget();
    void fitAndDraw();

    QPointer<QWidget> frame_;
    QPointer<QWidget> axesWidget_;
    QComboBox *xCombo_ = nullptr;
    QComboBox *yCombo_ = nullptr;
    QCheckBox *edgesCheck_ = nullptr;
    std::array<QWidget *, 2> rulers_{};

    std::unique_ptr<Graph> drawn_;
    std::vector<node> drawnOf_;  // source node id -> drawn node
    std::vector<node> sourceOf_; // drawn node id -> source node
    std::array<Axis, 2> axes_;
    float side_ = 1000.f;
    bool displayEdges_ = true;
    Graph *lastGraph_ = nullptr; // the graph the axes were chosen for
    bool fitPending_ = false;    // fitted again at the first visible size
    std::unique_ptr<Graph> axesGraph_;
    std::unique_ptr<GlGraphComposite> axesComposite_;
};

} // namespace cvn

#endif
