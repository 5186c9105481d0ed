#ifndef CORVENA_GLTOOLS_H
#define CORVENA_GLTOOLS_H

#include <corvena/Color.h>

namespace cvn {

/// Sets the current colour and the front and back ambient and diffuse material to c
/// (channels / 255); white leaves textured surfaces as they are under GL_MODULATE.
void setMaterial(const Color &c);

} // namespace cvn

#endif
