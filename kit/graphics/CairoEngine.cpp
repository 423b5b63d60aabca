/*
 * Backs images and text measuring with Cairo and Pango. PNG bytes pass through a read callback
 * into a Cairo surface, are converted to premultiplied ARGB32 when needed, and end up owned by a
 * bitmap. Drawing code reaches that surface through ImageAccess, which builds patterns on first
 * use and keeps them with the bitmap or the image. Text goes through one shared layout that must
 * be filled anew before each measurement. The context and font set-up functions keep their results
 * in unlocked statics, so all of it belongs on one thread.
 */
#include "kit/graphics/CairoEngine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "kit/graphics/Bitmap.h"
#include "kit/graphics/CairoCanvas.h"
#include "kit/graphics/CairoSupport.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"

namespace kit::graphics {
namespace {

// Premultiplied ARGB32 pixels in a Cairo image surface, with the pattern that draws the whole image.
class CairoBitmap final : public Bitmap {
 public:
  // Takes over the caller's reference to S; no new one is added, so the caller must not destroy
  // it.
  explicit CairoBitmap(cairo_surface_t* s) : surface(s) {}
  ~CairoBitmap() override {
    // The pattern holds its own reference to the surface, and it is null if the image was never
    // drawn whole.
    if (pattern) cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
  }
  CairoBitmap(const CairoBitmap&) = delete;
  CairoBitmap& operator=(const CairoBitmap&) = delete;

  int pixelWidth() const override { return cairo_image_surface_get_width(surface); }
  int pixelHeight() const override { return cairo_image_surface_get_height(surface); }

  std::vector<std::uint8_t> pngData() const override {
    std::vector<std::uint8_t> out;
    cairo_surface_flush(surface);
    // A failed write may already have appended some bytes; clearing them makes an empty result the
    // sign of failure.
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
  }

  bool writePNG(const std::filesystem::path& path, std::string& error) const override {
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
      error = cairo_status_to_string(status);
      return false;
    }
    return true;
  }

  // X and Y must lie inside the bitmap. Stored components are premultiplied, so they are divided
  // by alpha to undo that: 0x80402000 has alpha 128, red 64 and green 32, giving red 0.5, green
  // 0.25, blue 0 and alpha 128/255, about 0.5.
  Color pixelAt(int x, int y) const override {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::uint32_t px;
    // Copying a whole 32-bit word keeps the shifts below right in either byte order, since Cairo
    // stores ARGB32 as native words.
    std::memcpy(&px, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
    double a = (px >> 24) & 0xff;
    // A fully transparent pixel has no colour to recover, and dividing by its alpha would be a
    // division by zero.
    if (a == 0) return Color::clearColor();
    return {((px >> 16) & 0xff) / a, ((px >> 8) & 0xff) / a, (px & 0xff) / a, a / 255.0};
  }

  cairo_surface_t* surface = nullptr;
  cairo_pattern_t* pattern = nullptr;  // the whole image, made on first draw

 private:
  static cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  }
};

// The nine slice patterns of a stretchable image, row by row. A slot stays null until that slice
// is first asked for.
struct CairoSlices final : Image::Slices {
  std::array<cairo_pattern_t*, 9> patterns{};
  ~CairoSlices() override {
    for (auto* p : patterns)
      if (p) cairo_pattern_destroy(p);
  }
};

// The cast is unchecked: PIXELS must be non-null and made by this engine.
CairoBitmap& cairoBitmap(const std::shared_ptr<Bitmap>& pixels) { return static_cast<CairoBitmap&>(*pixels); }

// Every bitmap is kept as premultiplied ARGB32, whatever the PNG held.
cairo_surface_t* toARGB32(cairo_surface_t* s) {
  // Consumes S on every path: it is returned as it is, or destroyed once copied or found to be in
  // error. Cairo reports a failed decode through the surface's status, not a null pointer, so this
  // is where bad PNG data turns into nullptr.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, s, 0, 0);
  // SOURCE replaces the destination pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  return out;
}

std::shared_ptr<Bitmap> bitmapFrom(cairo_surface_t* s) {
  if (!s) return nullptr;
  return std::make_shared<CairoBitmap>(s);
}

struct ReadState {
  const std::vector<std::uint8_t>* bytes;
  std::size_t offset;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* st = static_cast<ReadState*>(closure);
  // The offset never passes the size, so the subtraction cannot wrap. A PNG that ends early gives
  // a read error instead of a short copy.
  if (st->bytes->size() - st->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, st->bytes->data() + st->offset, length);
  st->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for negative values, which bytes above 127 become
  // where char is signed.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct LayoutHolder {
  PangoLayout* layout = pango_layout_new(measuringContext());
};

// Every measurement reuses this layout, so text, font and width must all be set through
// setLayoutText() before extents are read; otherwise the previous caller's values would still
// apply.
PangoLayout* measuringLayout() {
  static LayoutHolder holder;
  return holder.layout;
}

}  // namespace

// ---- ImageAccess ----

std::shared_ptr<Image> ImageAccess::adopt(_cairo_surface* surface, double scale) {
  if (!surface) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // Ownership passes to this function even on failure, so the surface is released here.
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return Image::imageWithBitmap(std::make_shared<CairoBitmap>(surface), scale);
}

_cairo_surface* ImageAccess::surface(const Image& image) { return cairoBitmap(image._pixels).surface; }

_cairo_pattern* ImageAccess::pattern(const Image& image) {
  auto& px = cairoBitmap(image._pixels);
  if (!px.pattern) {
    px.pattern = cairo_pattern_create_for_surface(px.surface);
    // PAD repeats the border pixels outward, so bilinear sampling at the image's edge does not mix
    // in transparency.
    cairo_pattern_set_extend(px.pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(px.pattern, CAIRO_FILTER_BILINEAR);
  }
  return px.pattern;
}

// The rectangle, in bitmap pixels, counts only on the first call for a slice; later calls return
// the stored pattern. Slots are numbered row * 3 + column, so column 2 of row 1 is slot 5.
_cairo_pattern* ImageAccess::slicePattern(const Image& image, int column, int row, int x, int y, int width,
                                          int height) {
  if (!image._slices) image._slices = std::make_unique<CairoSlices>();
  auto& slot = static_cast<CairoSlices&>(*image._slices).patterns[static_cast<std::size_t>(row * 3 + column)];
  if (!slot) {
    // A sub-surface limits sampling to the slice itself; PAD then extends the slice's own edge
    // pixels, not its neighbours'.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(cairoBitmap(image._pixels).surface, x, y, width, height);
    slot = cairo_pattern_create_for_surface(sub);
    cairo_surface_destroy(sub);  // the pattern holds it
    cairo_pattern_set_extend(slot, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(slot, CAIRO_FILTER_BILINEAR);
  }
  return slot;
}

// ---- Text set-up shared with CairoCanvas ----

void configureTextContext(_PangoContext* context) {
  pango_cairo_context_set_resolution(context, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // Keeps fractional glyph positions; rounding them would make text widths depend on the scale.
  pango_context_set_round_glyph_positions(context, FALSE);
}

_PangoContext* measuringContext() {
  static PangoContext* context = [] {
    PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
    configureTextContext(c);
    return c;
  }();
  return context;
}

// The cache owns the description and never frees it, so the pointer stays valid but must not be
// freed by callers.
const _PangoFontDescription* fontDescription(const Font& font) {
  static std::map<std::tuple<std::string, bool, double>, PangoFontDescription*> cache;
  auto key = std::make_tuple(font.family(), font.bold(), font.renderedSize());
  // A new key gets a null slot, which marks a description still to be built.
  auto& slot = cache[key];
  if (!slot) {
    slot = pango_font_description_new();
    pango_font_description_set_family(slot, font.family().c_str());
    pango_font_description_set_weight(slot, font.bold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Pango counts in units of 1/1024, so a size of 17 becomes 17408. An absolute size is not
    // converted by resolution, and a negative one is raised to 0.
    pango_font_description_set_absolute_size(slot, std::max(font.renderedSize(), 0.0) * PANGO_SCALE);
  }
  return slot;
}

void setLayoutText(_PangoLayout* layout, std::string_view text, const Font& font, double width) {
  pango_layout_set_font_description(layout, fontDescription(font));
  // Breaks between words where possible, and inside a word only when it is wider than the line by
  // itself.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  // Pango takes -1 as no width limit. Other widths are converted to its units and truncated: 100.5
  // becomes 102912.
  pango_layout_set_width(layout, width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
  const char* end = nullptr;
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  } else {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    // Replacing bad bytes can change the length, so Pango is told to measure the terminated string
    // itself.
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
  }
}

// ---- CairoEngine ----

CairoEngine& CairoEngine::shared() {
  // Never deleted, so it remains usable while other statics are being destroyed at exit.
  static CairoEngine* engine = new CairoEngine;
  return *engine;
}

std::shared_ptr<Bitmap> CairoEngine::decodePNG(const std::vector<std::uint8_t>& png) {
  ReadState st{&png, 0};
  // ST only has to live for this call, as Cairo reads the whole stream before returning. Truncated
  // or malformed data comes back as nullptr.
  return bitmapFrom(toARGB32(cairo_image_surface_create_from_png_stream(readBytes, &st)));
}

std::shared_ptr<Bitmap> CairoEngine::decodePNGFile(const std::filesystem::path&, const std::vector<std::uint8_t>& png) {
  return decodePNG(png);
}

std::unique_ptr<OffscreenCanvas> CairoEngine::makeCanvas(int pixelWidth, int pixelHeight, double scale) {
  return std::make_unique<CairoCanvas>(pixelWidth, pixelHeight, scale);
}

bool CairoEngine::hasFontFamily(const std::string& family) {
  // Families are listed once, on the first call, so fonts installed later are not seen. Both the
  // list and the query are lowercased to ignore case.
  static std::set<std::string> installed = [] {
    std::set<std::string> names;
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &n);
    for (int i = 0; i < n; ++i) names.insert(lower(pango_font_family_get_name(families[i])));
    // Only the array is ours to free; the families belong to the font map.
    g_free(families);
    return names;
  }();
  return installed.count(lower(family)) > 0;
}

double CairoEngine::lineHeight(const Font& font) {
  PangoLayout* layout = measuringLayout();
  // An empty layout still has one line with the font's full height.
  setLayoutText(layout, "", font, -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.height) / PANGO_SCALE;
}

Size CairoEngine::sizeWithText(std::string_view text, const Font& font, double width) {
  PangoLayout* layout = measuringLayout();
  setLayoutText(layout, text, font, width);
  PangoRectangle logical;
  // Without a width only the first line is measured, so a line break in TEXT adds no height. With
  // a width, the extents cover all the wrapped lines.
  if (width < 0) {
    pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
  } else {
    pango_layout_get_extents(layout, nullptr, &logical);
  }
  return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

}  // namespace kit::graphics
