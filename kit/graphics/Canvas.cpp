/*
 * Gives the abstract canvas interface its out-of-line virtual destructor.
 */
#include "kit/graphics/Canvas.h"

namespace kit::graphics {

Canvas::~Canvas() = default;

}  // namespace kit::graphics
