#ifndef CORVENA_NODELABELPAINTER_H
#define CORVENA_NODELABELPAINTER_H

#include <corvena/GlObjects.h>
#include <corvena/NodeLabelLayout.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace cvn {

class Camera;
class GlGraphInputData;

/// Draws the node labels that fit (NodeLabelLayout) over the bound framebuffer: dark text
/// with a light halo, 11 logical pixels high, each label rasterised once into an atlas
/// texture and drawn from there as a quad, so that a frame that shows the labels of the frame
/// before costs their quads. The atlas is emptied when it is full.
///
/// GL names belong to the context current when they were made, which must be current when
/// this draws or is destroyed (or forgetGl() is called first).
class NodeLabelPainter {
public:
    NodeLabelPainter();
    ~NodeLabelPainter();
    NodeLabelPainter(const NodeLabelPainter &) = delete;
    NodeLabelPainter &operator=(const NodeLabelPainter &) = delete;

    /// Which labels of data's nodes fit in the picture camera shows, at look device pixels
    /// per logical pixel; then draw() draws them into the bound framebuffer of pixels.
    void place(const GlGraphInputData &data, const Camera &camera, double look);
    void draw(const QSize &pixels, double look);
    /// What the last place() placed, in its logical pixels.
    const std::vector<PlacedLabel> &placed() const { return layout_.placed(); }
    const NodeLabelLayout &layout() const { return layout_; }
    const LabelStyle &style() const { return style_; }
    /// The label's picture: text and halo, premultiplied, of the rect's size at scale pixels
    /// per logical pixel.
    QImage labelImage(const PlacedLabel &label, double scale) const;
    /// Drops the GL names without deleting them: their context is gone.
    void forgetGl();

private:
    /// The width of text in logical pixels, without the halo.
    float textWidth(const std::string &text) const;
    /// Where in the atlas a picture of size goes; false when the atlas is full.
    bool reserve(const QSize &size, QPoint *at);
    void emptyAtlas();

    QFont font_;
    QFontMetricsF metrics_;
    std::array<float, 128> advances_{}; // of the ASCII characters
    float halo_ = 1.5f;
    LabelStyle style_;
    NodeLabelLayout layout_;
    GlTexture atlas_;
    int side_ = 0;
    struct Shelf {
        int y, height, x;
    };
    std::vector<Shelf> shelves_;
    int shelvesEnd_ = 0;
    struct Slot {
        QPoint at;
        QSize size;
    };
    std::unordered_map<std::string, Slot> slots_; // by text, width and scale
};

} // namespace cvn

#endif
