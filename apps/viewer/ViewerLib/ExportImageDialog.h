#ifndef CORVENA_VIEWER_EXPORTIMAGEDIALOG_H
#define CORVENA_VIEWER_EXPORTIMAGEDIALOG_H

#include <QDialog>
#include <QSize>

#include <memory>

namespace Ui {
class ExportImageDialog;
}

namespace cvn::viewer {

/// File > Export Image's size choice: width and height, linked by default to the view's
/// aspect ratio, and whether the picture keeps the view's look at that size.
class ExportImageDialog : public QDialog {
    Q_OBJECT
public:
    /// view: the view's size in picture pixels at scale 1 (its device pixels); the
    /// dialog starts there.
    ExportImageDialog(const QSize &view, QWidget *parent = nullptr);
    ~ExportImageDialog() override;

    QSize chosenSize() const;
    bool sameLook() const;
    bool linked() const;

    void setWidth(int width);
    void setHeight(int height);
    void setLinked(bool linked);
    void setSameLook(bool same);

private:
    void widthChanged(int width);
    void heightChanged(int height);
    void updateFactor();

    std::unique_ptr<Ui::ExportImageDialog> ui_;
    QSize view_;
};

} // namespace cvn::viewer

#endif
