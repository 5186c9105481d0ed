#ifndef CORVENA_GLMAINWIDGET_H
#define CORVENA_GLMAINWIDGET_H

// GLEW must come before Qt's GL headers.
#include <GL/glew.h>

#include <QGLWidget>
#include <QImage>
#include <QPointer>

#include <corvena/GlObjects.h>
#include <corvena/NodeLabelLayout.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

namespace cvn {

class GLInteractorComposite;
class GlScene;
class NodeLabelPainter;
class StageClock;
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
    /// Whether the interactor's overlay (GLInteractorComponent::paintOverlay: a legend, a
    /// caption) is painted over each frame it drew, on screen and in grabImage() and
    /// renderImage(). Off by default, so a picture is the GL drawing alone.
    void setOverlaysShown(bool shown);
    bool overlaysShown() const { return overlaysShown_; }
    /// Whether frames draw the labels of the scene graph's nodes where they fit, largest nodes
    /// first, over whatever the frame shows (the scene, or the interactor's picture), before
    /// the overlay; on screen and in grabImage() and renderImage() alike (they keep their
    /// size in logical pixels, as the overlay's text does). Off by default.
    void setNodeLabelsShown(bool shown);
    bool nodeLabelsShown() const { return nodeLabelsShown_; }
    /// The labels the last frame drew, in logical pixels of that frame (y down); empty when
    /// they are not shown.
    const std::vector<PlacedLabel> &drawnNodeLabels() const;
    /// Whether frames draw the scene (the graph's own picture) under the interactor's
    /// drawing; on by default. A headless render that keeps only the interactor's picture
    /// turns it off while the interactor holds its drawing back: those frames then show
    /// the background alone.
    void setSceneDrawn(bool drawn) { sceneDrawn_ = drawn; }
    bool sceneDrawn() const { return sceneDrawn_; }
    /// Whether the installed interactor's draw() reported drawing in the last frame (an
    /// interactor may hold its drawing back for a while after it is installed).
    bool interactorDrewLastFrame() const { return interactorDrew_; }
    /// Whether, in the last frame, the interactor said it would cover the scene and then drew
    /// nothing: it could not draw at that size (its buffers could not be made). The frame
    /// shows the scene instead, where scenes are drawn.
    bool interactorFailedLastFrame() const { return interactorFailed_; }

    /// Full redraw now; graphChanged forces the composite's vertex arrays to be refilled
    /// (they also refill by themselves when the graph or a view property changed).
    void draw(bool graphChanged = true);
    /// Repaint that runs the interactor's draw again. The scene is drawn again too (no
    /// cached picture), so redraw() and draw(false) show the same.
    void redraw();
    /// Counts draw() and redraw() calls: an interactor may show its last picture again in a
    /// paint that came from anywhere else (an expose, a move) when nothing it draws changed.
    std::uint64_t redrawRequests() const { return redrawRequests_; }
    /// Whether interactors may show quick stand-in frames and pictures built over several
    /// frames (interactive use, the default) or must draw every frame complete (a headless
    /// render, an export). renderImage() frames follow setProgressiveImages() instead.
    void setProgressiveFrames(bool allowed) { progressiveFrames_ = allowed; }
    /// The same for the frames of renderImage(), off by default so that each picture is
    /// complete; on for a caller that draws again until the interactor's picture is.
    void setProgressiveImages(bool allowed) { progressiveImages_ = allowed; }
    /// For the frame being drawn.
    bool progressiveFrames() const {
        return exportLook_ > 0 ? progressiveImages_ : progressiveFrames_;
    }
    /// While the camera moves (it changed since the previous frame), interactive frames of a
    /// graph whose last still frame took longer than the budget draw their lines without
    /// anti-aliasing, which costs most of such a frame on a software GL; once the camera has
    /// been still for the settle time a smooth frame follows by itself. Budget 0 makes every
    /// moving frame quick; a negative budget turns quick frames off. Only frames on screen
    /// with progressive frames allowed are ever quick; exports never are.
    void setMotionFrames(int budgetMilliseconds, int settleMilliseconds);
    /// Whether the last frame on screen drew its lines without their anti-aliasing.
    bool lastFrameWasQuick() const { return lastFrameQuick_; }

    /// A clock on which every frame times its stages ("scene", the interactor's own, "label
    /// placement" and "labels" for the node labels, "bar" for the overlay), for benchmarks;
    /// null (the default) for none. Not owned.
    void setStageClock(StageClock *clock) { stageClock_ = clock; }
    StageClock *stageClock() const { return stageClock_; }

    /// Queued form of draw(graphChanged): the frame comes with the next paint event, so any
    /// number of requests before it (a burst of settings changes) give one frame.
    void scheduleRedraw(bool graphChanged = false);

    /// Pixels of the picture being drawn per logical pixel of the widget. On screen it is the
    /// display's ratio (devicePixelRatioF()). While renderImage() draws, it is the export's
    /// size factor, export height / widget height (= export width / widget width at the
    /// view's aspect ratio), with sameLook; 1 without. Sizes in pixels that must look the
    /// same at any resolution (line widths, splat radii and blur sigma) are multiplied by it.
    double lookScale() const { return exportLook_ > 0 ? exportLook_ : devicePixelRatioF(); }
    /// Whether the frame being drawn is a renderImage() picture of another size than the view
    /// that keeps the view's look (sameLook): an enlargement (or reduction) of what the view
    /// shows, which should read as the view does.
    bool drawingScaledView() const {
        return exportLook_ > 0 && exportSameLook_ && exportLook_ != devicePixelRatioF();
    }

    /// A frame drawn at the widget's size, read back and scaled to width x height
    /// (smoothly, when the sizes differ). Opaque RGB as the screen shows it (alpha, which
    /// frames may clear to 0, is ignored). Null image for a non-positive size or when
    /// the widget has no valid context.
    QImage grabImage(int width, int height);

    /// The frame drawn at size pixels into a framebuffer of its own (the screen is left as it
    /// was): the scene's viewport is that size, so the cameras show the region the widget
    /// shows when the aspect ratio is the widget's (more or less of it across otherwise).
    /// With sameLook, line widths and the interactor's pixel sizes scale with the size
    /// factor (see lookScale()): a larger picture looks like the screen, only sharper;
    /// without, they keep their sizes in pixels. Opaque: composited over the scene's
    /// background colour. interactorDrewLastFrame() tells about this frame afterwards.
    ///
    /// A null image, and error set to one line, for a non-positive size, no valid context,
    /// a size above the GPU's texture or renderbuffer limit (the message names it), a
    /// framebuffer the driver refuses, a part of the frame that could not be drawn (storage
    /// the GPU had no memory for, or a drawing stopped through OpenGlConfigManager's progress:
    /// the message OpenGlConfigManager::frameFailure() gave), an interactor that could not
    /// draw at this size (interactorFailedLastFrame()), too little memory to read the picture
    /// back, or an interactor that drew outside the framebuffer it was given.
    QImage renderImage(const QSize &size, bool sameLook, QString *error = nullptr);
    /// The largest picture renderImage() can make on this GPU (each side); 0 without context.
    int maxImageSide();
    /// The interactor's overlay as each frame of pixels (device pixels) paints it: an image
    /// of just the painted area, premultiplied, placed at *area; null when nothing is painted.
    QImage overlayImage(GLInteractorComposite &interactor, const QSize &pixels, QRect *area);

signals:
    /// After each frame, with its duration (scene and interactor, to glFinish).
    void frameDrawn(double milliseconds);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;

private:
    /// Scene and interactor into the current draw buffer at pixels (device pixels);
    /// false when nothing was drawn.
    bool renderFrame(const QSize &pixels);
    QSize devicePixelSize() const;
    /// The interactor's overlay, painted into an image and blended over the bound
    /// framebuffer's pixels x pixels.
    void drawOverlay(GLInteractorComposite &interactor, const QSize &pixels);
    /// Logical pixels of the picture being drawn for text: lookScale(), but never so small
    /// that the text cannot be read.
    double textLook() const;
    void drawNodeLabels(const QSize &pixels);

    /// Whether this frame on screen may leave its lines rough: the camera moved since the
    /// last frame and still frames are slow.
    bool quickFrameDue(const QSize &pixels);

    std::unique_ptr<GlScene> scene_;
    QPointer<View> view_;
    QPointer<GLInteractorComposite> interactor_;
    bool interactorDrew_ = false;
    bool interactorFailed_ = false;
    std::uint64_t redrawRequests_ = 0;
    double exportLook_ = 0; // > 0 while renderImage() draws
    bool exportSameLook_ = false;
    bool progressiveFrames_ = true;
    bool progressiveImages_ = false;
    bool sceneDrawn_ = true;
    bool overlaysShown_ = false;
    GlTexture overlayTexture_;
    bool nodeLabelsShown_ = false;
    std::unique_ptr<NodeLabelPainter> nodeLabels_; // made when first shown
    // Quick frames while the camera moves.
    int motionBudgetMs_ = 100;
    QTimer *settleTimer_ = nullptr;
    std::array<float, 7> lastCamera_{};
    bool haveLastCamera_ = false, quickLines_ = false, lastFrameQuick_ = false;
    bool sceneDrewLastFrame_ = false;
    double lastStillFrameMs_ = 0;
    StageClock *stageClock_ = nullptr;
};

} // namespace cvn

#endif
