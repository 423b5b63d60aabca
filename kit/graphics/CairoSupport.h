#pragma once
// Internal to the Cairo engine: how it reaches into images and text layout. Only the Cairo sources
// of kit/graphics (CairoCanvas, CairoEngine) include this; it names Cairo and Pango types without including their headers.

#include <memory>
#include <string_view>

#include "kit/graphics/Image.h"

struct _cairo;
struct _cairo_surface;
struct _cairo_pattern;
struct _PangoContext;
struct _PangoLayout;
struct _PangoFontDescription;

namespace kit::graphics {

class Font;

struct ImageAccess {
  // Takes over SURFACE (an ARGB32 image surface); nullptr when it is in an error state.
  static std::shared_ptr<Image> adopt(_cairo_surface* surface, double scale);
  static _cairo_surface* surface(const Image& image);
  // A surface pattern for the whole image, made once per image; callers set its matrix before use.
  static _cairo_pattern* pattern(const Image& image);
  // The pattern for slice (column, row) of a stretchable image, 0..2 each, padded at its edges so a
  // stretched slice does not bleed into its neighbours; made once per image.
  static _cairo_pattern* slicePattern(const Image& image, int column, int row, int x, int y, int width, int height);
};

// The text set-up shared by measuring (Font) and drawing (CairoCanvas): 72 dpi, so a font of N points
// is N user units tall; no hinting of metrics, so layouts are the same at every scale.
void configureTextContext(_PangoContext* context);
// A Pango context for measuring outside any canvas.
_PangoContext* measuringContext();
// A font description for FONT, cached per family, weight and size.
const _PangoFontDescription* fontDescription(const Font& font);
// Fills LAYOUT with TEXT (invalid UTF-8 replaced) in FONT; WIDTH < 0 means no wrapping.
void setLayoutText(_PangoLayout* layout, std::string_view text, const Font& font, double width);

}  // namespace kit::graphics
