#ifndef CORVENA_MOUSENKEYSNAVIGATOR_H
#define CORVENA_MOUSENKEYSNAVIGATOR_H

#include <corvena/GLInteractor.h>

#include <QPoint>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace cvn {

class Camera;

/// Mouse and keyboard navigation of a GlMainWidget's "Main" camera: drag with the left button
/// to pan, wheel to zoom about the cursor, arrow keys to look left, right, up and down
/// (the picture moves the other way), + and - to zoom about the centre, Home or F to fit the
/// graph. Each change asks the widget for a redraw. Events of other objects pass untouched.
class MouseNKeysNavigator : public GLInteractorComponent {
    Q_OBJECT
public:
    /// One wheel notch (120 eighths of a degree) multiplies the zoom by this.
    static constexpr float WHEEL_ZOOM = 1.2f;
    /// One press of + or - multiplies or divides the zoom by this.
    static constexpr float KEY_ZOOM = 1.25f;
    /// One arrow key press pans by this fraction of the viewport's width or height.
    static constexpr float KEY_PAN = 0.1f;

    MouseNKeysNavigator() = default;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mouseEvent(GlMainWidget *widget, QMouseEvent *event);
    bool wheelEvent(GlMainWidget *widget, QWheelEvent *event);
    bool keyEvent(GlMainWidget *widget, QKeyEvent *event);

    QPoint last_;
    bool dragging_ = false;
};

} // namespace cvn

#endif
