/*
 * Resolves font names to installed families and measures text in them. A name is looked up in
 * built-in defaults overlaid with the bundle's fonts.json; if the name or its family is missing,
 * the system face stands in, and failing that a last-resort family. Both the installed check and
 * the measuring go to the current engine, so one must be installed before the first font is made.
 */
#include "kit/graphics/Font.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Engine.h"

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

// Fonts are looked up again and again, so each distinct message is logged only the first time.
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
  // Recorded before the file is read, so a missing or broken map is not tried again on every
  // lookup.
  loadedFrom = folder;
  // Starting from the defaults lets the file list only the names it adds or replaces.
  map = defaultMap();
  if (auto path = bundle.pathForResource("fonts", "json")) {
    std::ifstream in(*path);
    // With exceptions off, a parse error yields a discarded value, which fails the object check
    // below.
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) {
      logOnce("The font map " + path->string() + " is not a JSON object; using the built-in one");
      return map;
    }
    for (auto& [name, entry] : doc.items()) {
      if (!entry.is_object() || !entry.contains("family") || !entry["family"].is_string()) continue;
      // Regular weight is the default; only a weight of "bold", in any case, changes it.
      Face face{entry["family"].get<std::string>(), false};
      if (auto w = entry.find("weight"); w != entry.end() && w->is_string()) face.bold = lower(w->get<std::string>()) == "bold";
      if (auto sc = entry.find("scale"); sc != entry.end() && sc->is_number()) {
        // A scale of 3 becomes 2.0, and 0.1 becomes 0.5.
        face.scale = std::clamp(sc->get<double>(), 0.5, 2.0);
      }
      map[name] = face;
    }
  }
  return map;
}

bool familyInstalled(const std::string& family) { return Engine::current().hasFontFamily(family); }

// The bundle may remap the system names too, so its choice is checked for being installed before
// the last resort replaces the family.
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

}  // namespace

// ---- Font ----

Font::Font() : Font(systemFontOfSize(17)) {}

Font Font::fontWithName(std::string_view name, double size) {
  const auto& map = fontMap();
  auto it = map.find(name);
  // A mapped name whose family is not installed is treated like an unknown name.
  if (it != map.end() && familyInstalled(it->second.family)) {
    return Font(std::string(name), size, it->second.family, it->second.bold, false, it->second.scale);
  }
  bool isSystemName = name == kSystemName || name == kBoldSystemName;
  Face face = systemFace(name == kBoldSystemName);
  if (!isSystemName) logOnce("The font '" + std::string(name) + "' is not available; using the system font");
  // The requested name is kept alongside the substitute face. The flag is true only when a name
  // other than the two system ones fell back.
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
  // Copying keeps the face already resolved, so no new lookup takes place.
  Font f = *this;
  f._pointSize = size;
  return f;
}

double Font::lineHeight() const {
  static std::map<std::tuple<std::string, bool, double>, double> cache;
  // Names that resolve to the same family, weight and rendered size share one entry, and the
  // engine measures each combination once.
  auto key = std::make_tuple(_family, _bold, renderedSize());
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  double h = Engine::current().lineHeight(*this);
  cache.emplace(key, h);
  return h;
}

Size Font::sizeWithText(std::string_view text) const {
  // Empty text has no height at all, whereas the engine would report a full line.
  if (text.empty()) return {0, 0};
  return Engine::current().sizeWithText(text, *this, -1);
}

Size Font::sizeWithText(std::string_view text, double width) const {
  if (text.empty()) return {0, 0};
  // A negative width would tell the engine not to wrap, so -5 is passed as 0.
  return Engine::current().sizeWithText(text, *this, std::max(width, 0.0));
}

}  // namespace kit::graphics
