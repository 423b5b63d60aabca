#include "kit/graphics/Font.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/JsonReader.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/CairoSupport.h"

namespace kit::graphics {
namespace {

constexpr const char* kSystemName = "System";
constexpr const char* kBoldSystemName = "System-Bold";
// What fontconfig resolves to some installed sans-serif face when even the system family is missing.
constexpr const char* kLastResortFamily = "Sans";

struct Face {
  std::string family;
  bool bold = false;
  double scale = 1.0;
};

using FontMap = std::map<std::string, Face, std::less<>>;

FontMap defaultMap() {
  return {{"SignPainter-HouseBrush", {"Dancing Script", true}},
          {"DBLCDTempBlack", {"DSEG7 Classic", true}},
          {kSystemName, {"DejaVu Sans", false}},
          {kBoldSystemName, {"DejaVu Sans", true}}};
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void logOnce(const std::string& message) {
  static std::set<std::string, std::less<>> logged;
  if (logged.insert(message).second) foundation::log(message);
}

// The bundle's map, read again whenever the bundle folder changes.
const FontMap& fontMap() {
  static std::string loadedFrom;
  static bool loaded = false;
  static FontMap map;
  const auto& bundle = foundation::Bundle::mainBundle();
  std::string folder = bundle.resourcePath().string();
  if (loaded && folder == loadedFrom) return map;
  loaded = true;
  loadedFrom = folder;
  map = defaultMap();
  if (auto path = bundle.pathForResource("fonts", "json")) {
    auto read = foundation::JsonReader::readFile(*path);
    if (!read.value || !read.value->is_object()) {
      logOnce("The font map " + path->string() + " is not a JSON object; using the built-in one");
      return map;
    }
    for (auto& [name, entry] : read.value->items()) {
      if (!entry.is_object() || !entry.contains("family") || !entry["family"].is_string()) continue;
      Face face{entry["family"].get<std::string>(), false};
      if (auto w = entry.find("weight"); w != entry.end() && w->is_string()) face.bold = lower(w->get<std::string>()) == "bold";
      if (auto sc = entry.find("scale"); sc != entry.end() && sc->is_number()) {
        face.scale = std::clamp(sc->get<double>(), 0.5, 2.0);
      }
      map[name] = face;
    }
  }
  return map;
}

bool familyInstalled(const std::string& family) {
  static std::set<std::string> installed = [] {
    std::set<std::string> names;
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &n);
    for (int i = 0; i < n; ++i) names.insert(lower(pango_font_family_get_name(families[i])));
    g_free(families);
    return names;
  }();
  return installed.count(lower(family)) > 0;
}

Face systemFace(bool bold) {
  const auto& map = fontMap();
  auto it = map.find(bold ? kBoldSystemName : kSystemName);
  Face face = it != map.end() ? it->second : Face{"DejaVu Sans", bold};
  if (!familyInstalled(face.family)) {
    logOnce("The system font family '" + face.family + "' is not installed; using '" + kLastResortFamily + "'");
    face.family = kLastResortFamily;
  }
  return face;
}

struct LayoutHolder {
  PangoLayout* layout = pango_layout_new(measuringContext());
};

PangoLayout* measuringLayout() {
  static LayoutHolder holder;
  return holder.layout;
}

}  // namespace

void configureTextContext(_PangoContext* context) {
  pango_cairo_context_set_resolution(context, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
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

const _PangoFontDescription* fontDescription(const Font& font) {
  static std::map<std::tuple<std::string, bool, double>, PangoFontDescription*> cache;
  auto key = std::make_tuple(font.family(), font.bold(), font.renderedSize());
  auto& slot = cache[key];
  if (!slot) {
    slot = pango_font_description_new();
    pango_font_description_set_family(slot, font.family().c_str());
    pango_font_description_set_weight(slot, font.bold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(slot, std::max(font.renderedSize(), 0.0) * PANGO_SCALE);
  }
  return slot;
}

void setLayoutText(_PangoLayout* layout, std::string_view text, const Font& font, double width) {
  pango_layout_set_font_description(layout, fontDescription(font));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  pango_layout_set_width(layout, width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
  const char* end = nullptr;
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  } else {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
  }
}

// ---- Font ----

Font::Font() : Font(systemFontOfSize(17)) {}

Font Font::fontWithName(std::string_view name, double size) {
  const auto& map = fontMap();
  auto it = map.find(name);
  if (it != map.end() && familyInstalled(it->second.family)) {
    return Font(std::string(name), size, it->second.family, it->second.bold, false, it->second.scale);
  }
  bool isSystemName = name == kSystemName || name == kBoldSystemName;
  Face face = systemFace(name == kBoldSystemName);
  if (!isSystemName) logOnce("The font '" + std::string(name) + "' is not available; using the system font");
  return Font(std::string(name), size, face.family, face.bold, !isSystemName);
}

Font Font::systemFontOfSize(double size) {
  Face face = systemFace(false);
  return Font(kSystemName, size, face.family, face.bold, false);
}

Font Font::boldSystemFontOfSize(double size) {
  Face face = systemFace(true);
  return Font(kBoldSystemName, size, face.family, face.bold, false);
}

Font Font::withSize(double size) const {
  Font f = *this;
  f._pointSize = size;
  return f;
}

double Font::lineHeight() const {
  static std::map<std::tuple<std::string, bool, double>, double> cache;
  auto key = std::make_tuple(_family, _bold, renderedSize());
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  PangoLayout* layout = measuringLayout();
  setLayoutText(layout, "", *this, -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  double h = static_cast<double>(logical.height) / PANGO_SCALE;
  cache.emplace(key, h);
  return h;
}

Size Font::sizeWithText(std::string_view text) const {
  if (text.empty()) return {0, 0};
  PangoLayout* layout = measuringLayout();
  setLayoutText(layout, text, *this, -1);
  PangoRectangle logical;
  pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

Size Font::sizeWithText(std::string_view text, double width) const {
  if (text.empty()) return {0, 0};
  PangoLayout* layout = measuringLayout();
  setLayoutText(layout, text, *this, std::max(width, 0.0));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

}  // namespace kit::graphics
