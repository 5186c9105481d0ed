#ifndef CORVENA_PIXELDRAWING_H
#define CORVENA_PIXELDRAWING_H

#include <GL/glew.h>

#include <QSize>

#include <vector>

namespace cvn {

/// While it lives, the fixed-function state for textured quads over the bound framebuffer of
/// pixels (device pixels, x right, y up): projection in pixels, no program, depth, stencil,
/// scissor or lighting, premultiplied blending, texture unit 0 replacing the colour. Everything
/// it changes is put back when it goes.
class PixelDrawing {
public:
    explicit PixelDrawing(const QSize &pixels);
    ~PixelDrawing();
    PixelDrawing(const PixelDrawing &) = delete;
    PixelDrawing &operator=(const PixelDrawing &) = delete;

private:
    GLint program_ = 0;
};

/// A picture's place in device pixels (y up) and its part of the bound texture: v0 is the
/// texture row of the picture's top row, drawn at y1.
struct TexturedQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

/// Draws the quads with the bound texture (under a PixelDrawing) and empties the list.
void drawTexturedQuads(std::vector<TexturedQuad> &quads);

} // namespace cvn

#endif
