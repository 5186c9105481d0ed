#ifndef CORVENA_GLTOOLS_H
#define CORVENA_GLTOOLS_H

#include <corvena/Color.h>

namespace cvn {

/// Sets the current colour and the front and back ambient and diffuse material to c
/// (channels / 255); white leaves textured surfaces as they are under GL_MODULATE.
void setMaterial(const Color &c);

/// Line smoothing for the graph's own drawing: smoothed, blended lines when on, no line or
/// polygon smoothing when off. The caller saves the enable, colour-buffer, line and hint state.
void setLineSmoothing(bool smooth);

} // namespace cvn

#endif
