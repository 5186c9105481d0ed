#ifndef CORVENA_GLMAINWIDGET_H
#define CORVENA_GLMAINWIDGET_H

// GLEW must come before Qt's GL headers.
#include <GL/glew.h>

#include <QGLWidget>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <memory>

namespace cvn {

class GLInteractorComposite;
class GlScene;
class View;

/// The OpenGL widget of a view: draws its scene, then lets the installed GL interactor
/// compute and draw over it. Every GlMainWidget shares its context with the first one made
/// in the process (compatibility profile with alpha, depth and stencil buffers, for the
/// fixed-function pipeline and GLSL 1.20).
///
/// A zero-sized widget draws nothing and changes no GL state.
class GlMainWidget : public QGLWidget {
    Q_OBJECT
public:
    explicit GlMainWidget(QWidget *parent = nullptr, View *view = nullptr);
    ~GlMainWidget() override;

    /// The widget whose context every GlMainWidget shares: the first one still alive.
    static QGLWidget *getFirstQGLWidget();
    /// The format the widgets ask for.
    static QGLFormat glFormat();

    GlScene *getScene() const { return scene_.get(); }
    View *getView() const;

    /// The interactor whose compute() and draw() run after the scene in every frame (not
    /// owned; forgotten when destroyed). Null removes the current one.
    void installInteractor(GLInteractorComposite *interactor);
    /// Removes interactor if it is the installed one.
    void removeInteractor(GLInteractorComposite *interactor);
    GLInteractorComposite *getInteractor() const;
    /// Whether the installed interactor's draw() reported drawing in the last frame (an
    /// interactor may hold its drawing back for a while after it is installed).
    bool interactorDrewLastFrame() const { return interactorDrew_; }

    /// Full redraw now; graphChanged forces the composite's vertex arrays to be refilled
    /// (they also refill by themselves when the graph or a view property changed).
    void draw(bool graphChanged = true);
    /// Repaint that runs the interactor's draw again. The scene is drawn again too (no
    /// cached picture), so redraw() and draw(false) show the same.
    void redraw();
    /// Counts draw() and redraw() calls: an interactor may show its last picture again in a
    /// paint that came from anywhere else (an expose, a move) when nothing it draws changed.
    std::uint64_t redrawRequests() const { return redrawRequests_; }
    /// Queued form of draw(graphChanged): the frame comes with the next paint event, so any
    /// number of requests before it (a burst of settings changes) give one frame.
    void scheduleRedraw(bool graphChanged = false);

    /// Device pixels per logical pixel of the picture being drawn: the display's ratio for
    /// frames on screen. Sizes in pixels that must look the same at any resolution (line
    /// widths, splat radii) are multiplied by it.
    double lookScale() const { return devicePixelRatioF(); }

    /// A frame drawn at the widget's size, read back and scaled to width x height
    /// (smoothly, when the sizes differ). Null image for a non-positive size or when
    /// the widget has no valid context.
    QImage grabImage(int width, int height);

signals:
    /// After each frame, with its duration (scene and interactor, to glFinish).
    void frameDrawn(double milliseconds);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;

private:
    /// Scene and interactor into the current draw buffer; false when nothing was drawn.
    bool renderFrame();

    std::unique_ptr<GlScene> scene_;
    QPointer<View> view_;
    QPointer<GLInteractorComposite> interactor_;
    bool interactorDrew_ = false;
    std::uint64_t redrawRequests_ = 0;
};

} // namespace cvn

#endif
