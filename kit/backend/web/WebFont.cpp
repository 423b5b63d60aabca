// kit::graphics::Font for the browser: the same font map (the bundle's fonts.json) as the desktop;
// the families are the web fonts the page loaded from the same font files, and texts are measured
// by the page's 2D context. The map's reading repeats the desktop's on purpose until the map is a
// module of its own that both share.

#include "kit/graphics/Font.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"

namespace kit::graphics {
namespace {

// Resolves font names to families the page has loaded and measures text in them. A name goes
// through fontMap() to a Face, familyInstalled() asks the page whether that family can be used,
// and systemFace() supplies the substitute when it cannot. The Font built from this keeps its
// family, so the measuring methods at the end pass it to the page without another lookup. The map
// and the set of logged messages are function statics that last for the whole run.
constexpr const char* kSystemName = "System";
constexpr const char* kBoldSystemName = "System-Bold";
// A generic CSS family that the browser resolves by itself, which is why nothing checks whether it
// is loaded.
constexpr const char* kLastResortFamily = "sans-serif";

EM_JS(int, popsheet_font_loaded, (const char* family), {
  return Module.popsheet.fontLoaded(UTF8ToString(family)) ? 1 : 0;
});
// Writes width and height to OUT; WIDTH below 0 means one line without limit.
EM_JS(void, popsheet_font_measure, (const char* family, int bold, double size, const char* text, double width,
                                    double* out), {
  var s = Module.popsheet.measureText(UTF8ToString(family), !!bold, size, UTF8ToString(text), width);
  HEAPF64[out >> 3] = s[0];
  HEAPF64[(out >> 3) + 1] = s[1];
});

struct Face {
  std::string family;
  bool bold = false;
  double scale = 1.0;
};
using FontMap = std::map<std::string, Face, std::less<>>;

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, so bytes above 127 must pass through unsigned char
  // first.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void logOnce(const std::string& message) {
  static std::set<std::string, std::less<>> logged;
  // insert() reports true only for a message not seen before, so the text itself decides what
  // counts as a repeat.
  if (logged.insert(message).second) foundation::log(message);
}

const FontMap& fontMap() {
  static std::string loadedFrom;
  static bool loaded = false;
  static FontMap map;
  const auto& bundle = foundation::Bundle::mainBundle();
  std::string folder = bundle.resourcePath().string();
  // The map is rebuilt only when the bundle's resource folder changes. The flag is set before the
  // file is read, so a malformed fonts.json is not parsed again on each lookup.
  if (loaded && folder == loadedFrom) return map;
  loaded = true;
  loadedFrom = folder;
  // Assigning the whole map drops entries of an earlier bundle. Entries of the file are then laid
  // over these four.
  map = {{"SignPainter-HouseBrush", {"Dancing Script", true}},
         {"DBLCDTempBlack", {"DSEG7 Classic", true}},
         {kSystemName, {"DejaVu Sans", false}},
         {kBoldSystemName, {"DejaVu Sans", true}}};
  if (auto path = bundle.pathForResource("fonts", "json")) {
    std::ifstream in(*path);
    // With exceptions off, a parse error gives a discarded value, which is_object() below rejects
    // together with arrays and plain values.
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) {
      logOnce("The font map " + path->string() + " is not a JSON object; using the built-in one");
      return map;
    }
    for (auto& [name, entry] : doc.items()) {
      if (!entry.is_object() || !entry.contains("family") || !entry["family"].is_string()) continue;
      // An entry replaces a built-in face as a whole: one for "System-Bold" that names only a
      // family turns bold off and puts the scale back to 1.0.
      Face face{entry["family"].get<std::string>(), false};
      if (auto w = entry.find("weight"); w != entry.end() && w->is_string()) face.bold = lower(w->get<std::string>()) == "bold";
      // A scale of 3 becomes 2.0 and one of 0.1 becomes 0.5.
      if (auto sc = entry.find("scale"); sc != entry.end() && sc->is_number()) face.scale = std::clamp(sc->get<double>(), 0.5, 2.0);
      map[name] = face;
    }
  }
  return map;
}

bool familyInstalled(const std::string& family) { return popsheet_font_loaded(family.c_str()) != 0; }

Face systemFace(bool bold) {
  const auto& map = fontMap();
  auto it = map.find(bold ? kBoldSystemName : kSystemName);
  Face face = it != map.end() ? it->second : Face{"DejaVu Sans", bold};
  // Only the family is replaced here, so a bold request stays bold in the last-resort family.
  if (!familyInstalled(face.family)) {
    logOnce("The system font family '" + face.family + "' is not installed; using '" + kLastResortFamily + "'");
    face.family = kLastResortFamily;
  }
  return face;
}

Size measure(const Font& font, std::string_view text, double width) {
  if (text.empty()) return {0, 0};
  std::string s(text);
  // The page writes the two results straight into this array, indexing the module's memory in
  // steps of eight bytes.
  double out[2] = {0, 0};
  popsheet_font_measure(font.family().c_str(), font.bold() ? 1 : 0, std::max(font.renderedSize(), 0.0), s.c_str(),
                        width, out);
  return {out[0], out[1]};
}

}  // namespace

Font::Font() : Font(systemFontOfSize(17)) {}

Font Font::fontWithName(std::string_view name, double size) {
  const auto& map = fontMap();
  auto it = map.find(name);
  if (it != map.end() && familyInstalled(it->second.family)) {
    return Font(std::string(name), size, it->second.family, it->second.bold, false, it->second.scale);
  }
  // Asking for a system name is no substitution, so it is neither logged nor flagged in the
  // constructor's fifth argument. Another name that falls back keeps its own name and size but
  // takes the regular system face.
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

// The family was settled when the font was made, so a resized copy keeps it even if the font map
// has changed since.
Font Font::withSize(double size) const {
  Font f = *this;
  f._pointSize = size;
  return f;
}

double Font::lineHeight() const { return measure(*this, "Hg", -1).height; }

Size Font::sizeWithText(std::string_view text) const { return measure(*this, text, -1); }

// A negative width would mean "no limit" to measure(), so -5 becomes 0 here.
Size Font::sizeWithText(std::string_view text, double width) const { return measure(*this, text, std::max(width, 0.0)); }

}  // namespace kit::graphics
