#ifndef CORVENA_GLINTERACTOR_H
#define CORVENA_GLINTERACTOR_H

#include <corvena/InteractorComposite.h>

#include <QPointer>
#include <QRectF>

class QPainter;
class QSizeF;

namespace cvn {

class GlMainWidget;

/// A component that also takes part in each frame of a GlMainWidget: compute() before
/// draw(), both after the widget drew its scene, with the widget's context current.
class GLInteractorComponent : public InteractorComponent {
    Q_OBJECT
public:
    /// Draws over the scene's picture; returns whether it drew anything (false by default).
    virtual bool draw(GlMainWidget *widget);
    /// Prepares the frame; returns whether it did anything (false by default).
    virtual bool compute(GlMainWidget *widget);
    /// Whether this frame's draw() will overwrite every pixel of the scene's picture, so the
    /// widget may leave the scene's layers out (false by default).
    virtual bool coversScene(GlMainWidget *widget) const;
    /// Paints over the finished frame with Qt's painter when the widget shows overlays and
    /// draw() drew: in logical pixels of a picture of size area, origin at the top left.
    /// Returns the part it painted (nothing by default).
    virtual QRectF paintOverlay(QPainter &painter, const QSizeF &area, GlMainWidget *widget);
};

/// A composite whose GL components run in every frame of the GlMainWidget it is installed
/// on: the widget calls compute() then draw(), which call each GLInteractorComponent's in
/// push_back order (other components are skipped).
class GLInteractorComposite : public InteractorComposite {
    Q_OBJECT
public:
    GLInteractorComposite(const QIcon &icon, const QString &text);
    /// Removes itself from its widget before the components go.
    ~GLInteractorComposite() override;

    /// Each returns whether any component did something this frame; a null widget is ignored
    /// (false).
    virtual bool compute(GlMainWidget *widget);
    virtual bool draw(GlMainWidget *widget);
    /// True when one of the GL components covers the scene's picture in this frame.
    virtual bool coversScene(GlMainWidget *widget) const;
    /// Each GL component's overlay in push_back order; the union of what they painted.
    virtual QRectF paintOverlay(QPainter &painter, const QSizeF &area, GlMainWidget *widget);

    /// As InteractorComposite::install; on a GlMainWidget also installInteractor(this).
    void install(QObject *target) override;
    /// As InteractorComposite::uninstall, after removeInteractor(this) on the widget.
    void uninstall() override;

private:
    QPointer<GlMainWidget> glWidget_;
};

} // namespace cvn

#endif
