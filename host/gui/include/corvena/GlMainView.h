#ifndef CORVENA_GLMAINVIEW_H
#define CORVENA_GLMAINVIEW_H

#include <corvena/BoundingBox.h>
#include <corvena/View.h>

#include <QPointer>

class QWidget;

namespace cvn {

class Camera;
class GlMainWidget;

/// The node-link diagram: the graph drawn by the scene of a GlMainWidget, framed whole
/// whenever a graph is set. A resize of the widget keeps what it showed: a view still framed
/// whole is framed again at the new size; one moved or zoomed since keeps its centre and its
/// scale (world units per pixel).
class GlMainView : public View {
    Q_OBJECT
public:
    static constexpr const char *NAME = "Node Link Diagram view";

    /// Makes the view's GlMainWidget as a child of parentWidget (none when null).
    explicit GlMainView(QWidget *parentWidget = nullptr, QObject *parent = nullptr);
    /// Uninstalls the interactor, then deletes the widget unless a parent deleted it first.
    ~GlMainView() override;

    std::string name() const override { return NAME; }
    /// A full redraw of the widget (vertex arrays refilled only if something changed).
    void draw(PluginProgress *progress = nullptr) override;
    QWidget *widget() const override;
    /// Null once the widget was deleted by a parent.
    GlMainWidget *getGlMainWidget() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    /// Puts the graph on the scene and fits the "Main" camera to it.
    void graphChanged(Graph *graph) override;
    /// What a fit of the "Main" camera frames: where most of the graph's drawing is
    /// (GlGraphComposite::getBulkBoundingBox).
    virtual BoundingBox fitBox() const;
    /// Frames box with camera at the scene's current viewport: centred by default. A resize
    /// tells a view still framed whole by comparing with this fit.
    virtual void fitCamera(Camera &camera, const BoundingBox &box) const;

private:
    void fitGraph();
    /// Before a frame at the widget's new size: refits the camera if it showed the fit at
    /// the previous size, else keeps its centre and scale.
    void keepViewThroughResize();

    QPointer<GlMainWidget> widget_;
    // A graph set while the widget is hidden is fitted again at its first visible size.
    bool fitPending_ = false;
};

} // namespace cvn

#endif
