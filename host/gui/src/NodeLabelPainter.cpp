/*
 * Rasterises placed labels with QPainter, keeps the pictures in one atlas texture and draws them
 * as quads. A frame calls place(), where the layout chooses labels with textWidth() as its
 * measure, then draw() with the same look. draw() looks each label up in slots_ and on a miss goes
 * through labelImage(), reserve() and an upload. The shelves and slots describe what the atlas
 * holds, so they are emptied together.
 */
#include "NodeLabelPainter.h"

#include "PixelDrawing.h"

#include <corvena/GlAllocation.h>
#include <corvena/OpenGlConfigManager.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace cvn {

namespace {

constexpr int fontPixels = 11;
constexpr int largestAtlas = 2048;

QFont labelFont() {
    QFont font;
    font.setPixelSize(fontPixels);
    // Unhinted, the text's width grows in proportion with the scale: a picture at another
    // size shows the labels the view shows, cut at the same characters.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Without kerning an ASCII text is as wide as its characters' advances together (within
    // a quarter pixel, wider, where ligatures join letters): measured from a table.
    font.setKerning(false);
    return font;
}

// The largest value of each row's run of 2 radius + 1 pixels, in place.
void widenRows(std::vector<unsigned char> &a, int w, int h, int radius) {
    // Reads come from a copy because line is overwritten as x advances: a maximum already written
    // would be picked up again and spread past radius.
    std::vector<unsigned char> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        unsigned char *line = a.data() + std::size_t(y) * std::size_t(w);
        std::copy(line, line + w, row.begin());
        for (int x = 0; x < w; ++x) {
            unsigned char m = 0;
            for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k)
                m = std::max(m, row[std::size_t(k)]);
            line[x] = m;
        }
    }
}

// The same down the columns.
void widenColumns(std::vector<unsigned char> &a, int w, int h, int radius) {
    std::vector<unsigned char> column(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            column[std::size_t(y)] = a[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        for (int y = 0; y < h; ++y) {
            unsigned char m = 0;
            for (int k = std::max(0, y - radius); k <= std::min(h - 1, y + radius); ++k)
                m = std::max(m, column[std::size_t(k)]);
            a[std::size_t(y) * std::size_t(w) + std::size_t(x)] = m;
        }
    }
}

} // namespace

// metrics_ needs font_, which the class declares, and so initialises, first. The label height is
// the font's, rounded up, plus the halo above and below: 13.2 would give 14 + 3 = 17.
NodeLabelPainter::NodeLabelPainter() : font_(labelFont()), metrics_(font_) {
    style_.height = float(std::ceil(metrics_.height())) + 2 * halo_;
    for (int c = 0x20; c < 0x7F; ++c)
        advances_[std::size_t(c)] = float(metrics_.horizontalAdvance(QChar(c)));
}

// Adds up table advances while the characters lie in 0x20 to 0x7E. The first one outside drops the
// sum and has the font measure the whole text, since a UTF-8 sequence spans several chars.
float NodeLabelPainter::textWidth(const std::string &text) const {
    float width = 0.f;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) // beyond ASCII, as the font shapes it
            return float(
                metrics_.horizontalAdvance(QString::fromUtf8(text.data(), int(text.size()))));
        width += advances_[u];
    }
    return width;
}

NodeLabelPainter::~NodeLabelPainter() = default;

void NodeLabelPainter::forgetGl() {
    atlas_.release();
    emptyAtlas();
}

// Clears only the records; old texels stay until new pictures are uploaded over them. Quads that
// still refer to the old pictures must be drawn first.
void NodeLabelPainter::emptyAtlas() {
    shelves_.clear();
    shelvesEnd_ = 0;
    slots_.clear();
}

// Packs pictures in shelves: rows holding a single picture height, with x the next free column. In
// a 2048 atlas, 60 x 19 goes to (0, 0), 50 x 19 to (60, 0), and 30 x 25 opens a shelf at (0, 19).
// On failure neither the shelves nor *at change.
bool NodeLabelPainter::reserve(const QSize &size, QPoint *at) {
    if (size.width() > side_ || size.height() > side_)
        return false;
    for (Shelf &s : shelves_)
        if (s.height == size.height() && s.x + size.width() <= side_) {
            *at = QPoint(s.x, s.y);
            s.x += size.width();
            return true;
        }
    if (shelvesEnd_ + size.height() > side_)
        return false;
    shelves_.push_back({shelvesEnd_, size.height(), size.width()});
    *at = QPoint(0, shelvesEnd_);
    shelvesEnd_ += size.height();
    return true;
}

QImage NodeLabelPainter::labelImage(const PlacedLabel &label, double scale) const {
    const int w = std::max(1, int(std::ceil(label.rect.width() * scale)));
    const int h = std::max(1, int(std::ceil(label.rect.height() * scale)));
    QImage mask(w, h, QImage::Format_Alpha8);
    if (mask.isNull())
        return mask;
    mask.fill(0);
    QString text = QString::fromUtf8(label.text.data(), int(label.text.size()));
    // Takes off the same 2 * halo_ that place() adds when measuring, so that the halo has space
    // left and right of the text.
    const qreal room = qreal(label.rect.width()) - 2 * qreal(halo_);
    if (label.cut)
        text = metrics_.elidedText(text, Qt::ElideRight, room);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        painter.setClipRect(QRectF(halo_, 0, room, label.rect.height()));
        painter.setFont(font_);
        painter.setPen(Qt::black);
        const qreal baseline =
            (qreal(label.rect.height()) - metrics_.height()) / 2 + metrics_.ascent();
        // Centred in its room (an elided text fills it).
        const qreal x = halo_ + std::max<qreal>(0, (room - metrics_.horizontalAdvance(text)) / 2);
        painter.drawText(QPointF(x, baseline), text);
    }
    // QImage pads its scan lines to a multiple of four bytes, so the rows are copied singly into
    // an array of exactly w bytes a row.
    std::vector<unsigned char> text8(std::size_t(w) * std::size_t(h)), halo;
    for (int y = 0; y < h; ++y)
        std::copy(mask.constScanLine(y), mask.constScanLine(y) + w,
                  text8.begin() + std::ptrdiff_t(y) * w);
    halo = text8;
    // A pass along the rows and one down the columns together give the maximum over a square of 2
    // radius + 1 pixels a side. A halo_ of 1.5 gives radius 2 at scale 1 and 3 at scale 2.
    const int radius = std::max(1, int(std::lround(halo_ * scale)));
    widenRows(halo, w, h, radius);
    widenColumns(halo, w, h, radius);

    // Dark text over a light halo, premultiplied.
    constexpr unsigned ink = 24, light = 255, haloOpacity = 217; // 0.85
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            // Full text (t = 255) gives colour 24 and alpha 255; bare full halo (t = 0) gives 217
            // for both. Where t = 128 over full halo, under is 108, the colour 120 and alpha 236.
            // The colour never exceeds alpha, as premultiplied pixels require.
            const unsigned t = text8[i], a = halo[i] * haloOpacity / 255;
            const unsigned under = a * (255 - t) / 255; // the halo's share left by the text
            const unsigned c = (ink * t + light * under) / 255;
            line[x] = qRgba(int(c), int(c), int(c), int(std::min(255u, t + under)));
        }
    }
    return out;
}

void NodeLabelPainter::place(const GlGraphInputData &data, const Camera &camera, double look) {
    const auto measure = [this](const std::string &text) { return textWidth(text) + 2 * halo_; };
    layout_.place(data, camera, float(look), style_, measure, 1);
}

void NodeLabelPainter::draw(const QSize &pixels, double look) {
    const std::vector<PlacedLabel> &labels = layout_.placed();
    if (labels.empty() || pixels.isEmpty())
        return;

    const PixelDrawing state(pixels);
    if (!atlas_) {
        side_ = std::min(largestAtlas, OpenGlConfigManager::getInst().maxTextureSize());
        GLuint name = 0;
        glGenTextures(1, &name);
        atlas_.reset(name);
        glBindTexture(GL_TEXTURE_2D, name);
        // A texel a pixel: the pictures are made at the frame's scale, placed on whole pixels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (side_ <= 0 ||
            !allocateTexture2D(GL_TEXTURE_2D, GL_RGBA8, side_, side_, GL_BGRA, GL_UNSIGNED_BYTE,
                               nullptr, std::size_t(side_) * std::size_t(side_) * 4)) {
            atlas_.reset();
            OpenGlConfigManager::getInst().reportDrawingFailure(
                "the node labels' texture (" + std::to_string(side_) + " x " +
                std::to_string(side_) + " pixels) could not be made: the GPU is out of memory");
            return;
        }
        emptyAtlas();
    }
    glBindTexture(GL_TEXTURE_2D, atlas_.get());

    std::vector<TexturedQuad> quads;
    quads.reserve(labels.size());
    const float side = float(side_);
    for (const PlacedLabel &label : labels) {
        // A label wider than the atlas at this scale is drawn from a coarser picture.
        const double fit =
            double(side_ - 2) / double(std::max(label.rect.width(), label.rect.height()) + 1.f);
        // With side_ 2048, look 2 and a label 1500 wide, fit is 2046 / 1501 = 1.363. The picture
        // is then 2045 pixels wide, 2047 with its border, and still fits; the 1 added to the
        // divisor leaves room for rounding up.
        const double scale = std::min(look, fit);
        // The width counts only for cut labels, as it decides where the text is elided: 40 and 50
        // give 2560 and 3200, hence separate pictures. An uncut label's text and scale are enough.
        const std::string key =
            label.text + '\n' +
            (label.cut ? std::to_string(std::lround(label.rect.width() * 64)) : std::string()) +
            '\n' + std::to_string(scale);
        auto slot = slots_.find(key);
        if (slot == slots_.end()) {
            const QImage image = labelImage(label, scale);
            if (image.isNull())
                continue;
            // A clear texel around each picture keeps its neighbours out of its edges.
            QImage padded(image.width() + 2, image.height() + 2,
                          QImage::Format_ARGB32_Premultiplied);
            padded.fill(Qt::transparent);
            {
                QPainter p(&padded);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(1, 1, image);
            }
            QPoint at;
            // Drawing also clears the list, so these quads are not drawn again at the end. If an
            // empty atlas refuses too, the picture is larger than the atlas and its label is
            // skipped.
            if (!reserve(padded.size(), &at)) {
                drawTexturedQuads(quads); // before their pictures are written over
                emptyAtlas();
                if (!reserve(padded.size(), &at))
                    continue;
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, at.x(), at.y(), padded.width(), padded.height(),
                            GL_BGRA, GL_UNSIGNED_BYTE, padded.constBits());
            // The slot records the picture without its clear border, hence the shift by one texel.
            slot = slots_.emplace(key, Slot{at + QPoint(1, 1), image.size()}).first;
        }
        const Slot &s = slot->second;
        const double grow = look / scale;
        const float x0 = float(std::round(double(label.rect.x0) * look));
        // Label y runs down and GL y runs up. With a frame 900 high, y0 = 100 at look 1.5 puts the
        // top edge at 900 - 150 = 750.
        const float top = float(pixels.height()) - float(std::round(double(label.rect.y0) * look));
        TexturedQuad q;
        q.x0 = x0;
        q.x1 = x0 + float(s.size.width() * grow);
        q.y1 = top;
        q.y0 = top - float(s.size.height() * grow);
        q.u0 = float(s.at.x()) / side;
        q.u1 = float(s.at.x() + s.size.width()) / side;
        q.v0 = float(s.at.y()) / side;
        q.v1 = float(s.at.y() + s.size.height()) / side;
        quads.push_back(q);
    }
    drawTexturedQuads(quads);
}

} // namespace cvn
