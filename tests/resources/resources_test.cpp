// Checks the built bundle against what the game asks for by name: every image at both scales and its
// size, every sound as plain 16-bit 44.1 kHz AIFF of a sensible length, every text key in every language
// with matching placeholders, every font name in the font map, and the application icon.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/graphics/Image.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kBundle = POPSHEET_TEST_BUNDLE_DIR;

// ---- What the game names -------------------------------------------------------------------------

struct ImageName {
  const char* name;  // as the game asks for it, without ".png"
  int width;         // points, so pixels at 1x
  int height;
};

constexpr ImageName kImages[] = {
    {"Unpopped", 58, 58},
    {"Popped_1", 56, 56},
    {"Popped_2", 56, 56},
    {"Popped_3", 56, 56},
    {"Popped_4", 56, 56},
    {"Popped_5", 56, 56},
    {"2X", 58, 58},
    {"5X", 58, 58},
    {"GO", 200, 120},  // the start banner: the board shows it at its own size
    {"HeaderBackdrop", 320, 42},
    {"HighScores", 320, 548},  // a tall screen's board; a 460-point one shows its top
    {"PlayAgain", 194, 38},
    {"PlayAgainHighlighted", 194, 38},
    {"scoredBackdrop", 320, 570},  // at its own size from (0, -22): a veil over a tall board, the card on it
    {"congratulations1", 320, 220},
    {"congratulations2", 320, 220},
    {"congratulations3", 320, 220},
    {"enterNameBG", 320, 61},
    {"sheen", 123, 112},
    {"shareIcon", 46, 44},
    {"Game-Center", 38, 38},
    {"award", 263, 263},
};

struct SoundName {
  const char* file;  // base name of the .aif file
  double minSeconds;
  double maxSeconds;
};

constexpr SoundName kSounds[] = {
    {"Inflate", 0.05, 0.9},  {"SillyPop_1", 0.05, 0.9}, {"pop1", 0.03, 0.5},     {"pop2", 0.03, 0.5},
    {"pop3", 0.03, 0.5},     {"horn", 0.9, 1.6},        {"bonus2", 0.05, 0.9},   {"gunshot", 0.05, 0.9},
    {"tickin2", 0.02, 0.5},
};

// Keys whose English text is the key itself.
constexpr const char* kLabelKeys[] = {
    "POPPED", "SECONDS REMAINING", "RANK", "PLAYER", "SCORE", "Final Score", "Play Again", "Enter your name",
    "Professional", "Excellent", "Very Good", "Well Done", "Easy",
};

constexpr const char* kOtherKeys[] = {
    "Name placeholder",     "PopsheetPRO:Leaderboard", "PopsheetPRO:High Score", "PopsheetPRO:Low Score",
    "achievement.casual",   "achievement.serious",     "achievement.addicted",   "achievement.double",
    "achievement.consistent", "achievement.achiever",  "Done",                   "Today",
    "This Week",            "All Time",                "Leaderboard",            "Achievements",
    "Share",                "Cancel",                  "Mail",                   "No scores yet",
    // The desktop entry's and the metainfo's words, built into them from these tables.
    "package.Name", "package.GenericName", "package.Comment", "package.Keywords", "package.summary",
};

struct PromoKey {
  const char* key;
  const char* placeholders;  // the kinds, in order, that the game's argument fills
};

constexpr PromoKey kPromoKeys[] = {
    {"PopsheetPRO:Leaderboard", "@"},
    {"PopsheetPRO:High Score", "d"},
    {"PopsheetPRO:Low Score", "d"},
};

constexpr const char* kLanguages[] = {"en", "de", "fr"};

constexpr const char* kFontNames[] = {"SignPainter-HouseBrush", "DBLCDTempBlack", "System", "System-Bold"};

// ---- Readers ---------------------------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> readFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

std::uint16_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

struct PngSize {
  std::uint32_t width, height;
  bool alpha;  // an alpha channel or a transparent colour
};

// The size from a PNG's IHDR, or nothing when the file is not a PNG.
std::optional<PngSize> pngSize(const fs::path& path) {
  const auto bytes = readFile(path);
  constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!bytes || bytes->size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), bytes->begin())) {
    return std::nullopt;
  }
  if (std::string(bytes->begin() + 12, bytes->begin() + 16) != "IHDR") return std::nullopt;
  const bool alphaChannel = ((*bytes)[25] & 4) != 0;
  const bool transparentColour = std::string(bytes->begin(), bytes->end()).find("tRNS") != std::string::npos;
  return PngSize{be32(*bytes, 16), be32(*bytes, 20), alphaChannel || transparentColour};
}

// An 80-bit IEEE extended float, as AIFF stores the sample rate.
double extended80(const std::vector<std::uint8_t>& b, std::size_t at) {
  const int exponent = ((b[at] & 0x7f) << 8) | b[at + 1];
  std::uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa = (mantissa << 8) | b[at + 2 + static_cast<std::size_t>(i)];
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (b[at] & 0x80) ? -value : value;
}

struct Aiff {
  int channels = 0;
  int bits = 0;
  double rate = 0;
  std::uint32_t frames = 0;
  std::vector<std::int16_t> samples;
};

// Reads a plain AIFF file; on failure returns nothing and says why in `error`.
std::optional<Aiff> readAiff(const fs::path& path, std::string& error) {
  auto fail = [&error](std::string why) -> std::optional<Aiff> {
    error = std::move(why);
    return std::nullopt;
  };
  const auto bytes = readFile(path);
  if (!bytes) return fail("missing");
  const auto& b = *bytes;
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "FORM") return fail("no FORM");
  if (std::string(b.begin() + 8, b.begin() + 12) != "AIFF") return fail("not plain AIFF");
  if (be32(b, 4) + 8 != b.size()) return fail("FORM size does not match the file");
  Aiff a;
  bool comm = false, ssnd = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    const std::uint32_t size = be32(b, at + 4);
    const std::size_t body = at + 8;
    if (body + size > b.size()) return fail("chunk " + id + " runs past the end");
    if (id == "COMM") {
      if (size < 18) return fail("short COMM");
      a.channels = be16(b, body);
      a.frames = be32(b, body + 2);
      a.bits = be16(b, body + 6);
      a.rate = extended80(b, body + 8);
      comm = true;
    } else if (id == "SSND") {
      if (!comm) return fail("SSND before COMM");
      const std::uint32_t offset = be32(b, body);
      const std::size_t data = body + 8 + offset;
      const std::size_t count = static_cast<std::size_t>(a.frames) * static_cast<std::size_t>(a.channels);
      if (a.bits != 16 || data + 2 * count > body + size) return fail("SSND too short");
      for (std::size_t i = 0; i < count; ++i) a.samples.push_back(static_cast<std::int16_t>(be16(b, data + 2 * i)));
      ssnd = true;
    }
    at = body + size + (size & 1);
  }
  if (!comm || !ssnd) return fail("COMM or SSND missing");
  return a;
}

std::optional<json> readJson(const fs::path& path) {
  std::ifstream f(path);
  if (!f) return std::nullopt;
  json j = json::parse(f, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// The placeholder kinds of a format, in order: "%d of %@" gives "d@"; "%%" is a literal percent sign.
// Anything else after a percent sign comes back as '?', which no table may hold.
std::string placeholders(const std::string& format) {
  std::string kinds;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    const char next = i + 1 < format.size() ? format[i + 1] : '\0';
    if (next == '%') {
      ++i;
    } else if (next == 'd' || next == 'i' || next == '@' || next == 's') {
      kinds += next;
      ++i;
    } else {
      kinds += '?';
    }
  }
  return kinds;
}

// Lines a text takes when wrapped at word boundaries to `columns` characters (UTF-8 code points).
int wrappedLines(const std::string& text, std::size_t columns) {
  auto length = [](const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  };
  int lines = 0;
  std::size_t current = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::size_t word = length(text.substr(start, end - start));
    if (lines == 0 || current + 1 + word > columns) {
      ++lines;
      current = word;
    } else {
      current += 1 + word;
    }
    start = end + 1;
  }
  return lines;
}

// ---- Images ----------------------------------------------------------------------------------------

TEST(BundleImages, EveryImageExistsAtEveryScaleWithMatchingSizes) {
  for (const ImageName& image : kImages) {
    SCOPED_TRACE(image.name);
    const auto one = pngSize(kBundle / (std::string(image.name) + ".png"));
    const auto two = pngSize(kBundle / (std::string(image.name) + "@2x.png"));
    ASSERT_TRUE(one.has_value()) << "missing or not a PNG at 1x";
    ASSERT_TRUE(two.has_value()) << "missing or not a PNG at 2x";
    EXPECT_EQ(one->width, static_cast<std::uint32_t>(image.width));
    EXPECT_EQ(one->height, static_cast<std::uint32_t>(image.height));
    EXPECT_EQ(two->width, 2 * one->width);
    EXPECT_EQ(two->height, 2 * one->height);
    const auto three = pngSize(kBundle / (std::string(image.name) + "@3x.png"));
    ASSERT_TRUE(three.has_value()) << "missing or not a PNG at 3x";
    EXPECT_EQ(three->width, 3 * one->width);
    EXPECT_EQ(three->height, 3 * one->height);
  }
}

// The application icon in every size the desktop and the web page take, opaque to its edges: a
// phone's home screen shows transparent margins and corners as they are.
TEST(BundleImages, ApplicationIconComesInEverySizeOpaque) {
  const fs::path apps = kBundle / "icons" / "hicolor";
  for (int size : {48, 128, 192, 256, 512}) {
    SCOPED_TRACE(size);
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    const auto png = pngSize(apps / dir / "apps" / "org.popsheet.Popsheet.png");
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, static_cast<std::uint32_t>(size));
    EXPECT_EQ(png->height, static_cast<std::uint32_t>(size));
    EXPECT_FALSE(png->alpha);
  }
  const auto svg = readFile(apps / "scalable" / "apps" / "org.popsheet.Popsheet.svg");
  ASSERT_TRUE(svg.has_value());
  EXPECT_NE(std::string(svg->begin(), svg->end()).find("<svg"), std::string::npos);
}

// The icon serves as a maskable one (a home screen cuts it to a circle, a rounded square, ...): its
// motif keeps inside the circle of 80 % of the width about the centre, and outside it there is
// only the backdrop, whose colour changes from row to row and never along one.
TEST(BundleImages, ApplicationIconKeepsItsMotifInsideTheMaskableCircle) {
  auto icon = kit::graphics::Image::imageWithContentsOfFile(kBundle / "icons" / "hicolor" / "512x512" / "apps" /
                                                            "org.popsheet.Popsheet.png");
  ASSERT_TRUE(icon);
  const int size = icon->pixelWidth();
  const double centre = size / 2.0, safe = 0.4 * size;
  double widest = 0;
  for (int y = 0; y < size; ++y) {
    std::array<double, 3> low{1, 1, 1}, high{0, 0, 0};
    for (int x = 0; x < size; ++x) {
      if (std::hypot(x + 0.5 - centre, y + 0.5 - centre) <= safe) continue;
      auto c = icon->pixelAt(x, y);
      std::array<double, 3> rgb{c.red, c.green, c.blue};
      for (std::size_t i = 0; i < 3; ++i) low[i] = std::min(low[i], rgb[i]), high[i] = std::max(high[i], rgb[i]);
    }
    for (std::size_t i = 0; i < 3; ++i) widest = std::max(widest, high[i] - low[i]);
  }
  EXPECT_LT(widest, 2.5 / 255) << "something of the motif lies outside the circle";
}

// ---- Sounds ----------------------------------------------------------------------------------------

TEST(BundleSounds, EverySoundIsPlainSixteenBitAiffOfAPlausibleLength) {
  for (const SoundName& sound : kSounds) {
    SCOPED_TRACE(sound.file);
    std::string error;
    const auto aiff = readAiff(kBundle / (std::string(sound.file) + ".aif"), error);
    ASSERT_TRUE(aiff.has_value()) << error;
    EXPECT_EQ(aiff->bits, 16);
    EXPECT_EQ(aiff->rate, 44100.0);
    EXPECT_GE(aiff->channels, 1);
    EXPECT_LE(aiff->channels, 2);
    const double seconds = aiff->frames / aiff->rate;
    EXPECT_GE(seconds, sound.minSeconds);
    EXPECT_LE(seconds, sound.maxSeconds);
    // Audible, and not clipped flat against full scale.
    int peak = 0;
    for (std::int16_t s : aiff->samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GE(peak, 32768 / 4);
    EXPECT_LT(peak, 32767);
  }
}

TEST(BundleSounds, TheThreePlainPopsAreDifferentSounds) {
  std::vector<std::vector<std::int16_t>> pops;
  for (const char* name : {"pop1", "pop2", "pop3"}) {
    std::string error;
    const auto aiff = readAiff(kBundle / (std::string(name) + ".aif"), error);
    ASSERT_TRUE(aiff.has_value()) << name << ": " << error;
    pops.push_back(aiff->samples);
  }
  EXPECT_NE(pops[0], pops[1]);
  EXPECT_NE(pops[1], pops[2]);
  EXPECT_NE(pops[0], pops[2]);
}

// ---- Localization ----------------------------------------------------------------------------------

class BundleTexts : public ::testing::Test {
 protected:
  static json table(const char* language) {
    const auto j = readJson(kBundle / "l10n" / (std::string(language) + ".json"));
    if (!j) {
      ADD_FAILURE() << language << ".json is missing or not JSON";
      return json::object();
    }
    return *j;
  }
};

TEST_F(BundleTexts, EveryLanguageIsAFlatTableWithEveryKeyAndNoOthers) {
  const json english = table("en");
  std::set<std::string> keys;
  for (const char* k : kLabelKeys) keys.insert(k);
  for (const char* k : kOtherKeys) keys.insert(k);
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    const json t = table(language);
    ASSERT_TRUE(t.is_object());
    for (const auto& [key, value] : t.items()) {
      EXPECT_TRUE(value.is_string() && !value.get<std::string>().empty()) << key;
      EXPECT_TRUE(english.contains(key)) << "a key English does not have: " << key;
    }
    for (const std::string& key : keys) EXPECT_TRUE(t.contains(key)) << "missing " << key;
  }
}

TEST_F(BundleTexts, EnglishLabelsReadAsTheirKeys) {
  const json english = table("en");
  for (const char* key : kLabelKeys) EXPECT_EQ(english.value(key, ""), key);
}

TEST_F(BundleTexts, TranslationsTakeTheSamePlaceholdersAsEnglish) {
  const json english = table("en");
  for (const PromoKey& promo : kPromoKeys) {
    EXPECT_EQ(placeholders(english.value(promo.key, "")), promo.placeholders) << promo.key;
  }
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    const json t = table(language);
    for (const auto& [key, value] : english.items()) {
      if (!t.contains(key) || !t[key].is_string()) continue;  // reported by the key test
      EXPECT_EQ(placeholders(t[key].get<std::string>()), placeholders(value.get<std::string>())) << key;
    }
  }
}

TEST_F(BundleTexts, PaidEditionMessagesFitTheirPanel) {
  // The panel is 186 by 50 points in 11-point type: three lines of about 30 characters. Fill the
  // placeholders with long but ordinary values: a 16-letter name, a four-digit score.
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    const json t = table(language);
    for (const PromoKey& promo : kPromoKeys) {
      std::string text = t.value(promo.key, "");
      ASSERT_FALSE(text.empty()) << promo.key;
      if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, "Wanda Wallabyson");
      if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, "9999");
      EXPECT_LE(wrappedLines(text, 30), 3) << promo.key << ": " << text;
    }
  }
}

// ---- Fonts -----------------------------------------------------------------------------------------

TEST(BundleFonts, EveryGameFontMapsToAFamilyAndWeight) {
  const auto map = readJson(kBundle / "fonts.json");
  ASSERT_TRUE(map.has_value()) << "fonts.json is missing or not JSON";
  for (const char* name : kFontNames) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(map->contains(name));
    const json& entry = (*map)[name];
    ASSERT_TRUE(entry.is_object());
    ASSERT_TRUE(entry.contains("family") && entry["family"].is_string());
    EXPECT_FALSE(entry["family"].get<std::string>().empty());
    const std::string weight = entry.value("weight", "");
    EXPECT_TRUE(weight == "normal" || weight == "bold") << weight;
  }
}

TEST(BundleFonts, MappedFamiliesAreInstalled) {
  // A misspelt family would silently fall back to the system font; ask fontconfig what it has.
  FILE* pipe = popen("fc-list : family 2>/dev/null", "r");
  if (pipe == nullptr) GTEST_SKIP() << "fc-list is not available";
  std::string families;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), static_cast<int>(buf.size()), pipe) != nullptr) families += buf.data();
  if (pclose(pipe) != 0 || families.empty()) GTEST_SKIP() << "fc-list is not available";
  std::set<std::string> installed;
  std::size_t start = 0;
  while (start < families.size()) {
    // Each line lists one font's family names, separated by commas.
    const std::size_t end = families.find_first_of(",\n", start);
    const std::size_t stop = end == std::string::npos ? families.size() : end;
    installed.insert(families.substr(start, stop - start));
    start = stop + 1;
  }
  const auto map = readJson(kBundle / "fonts.json");
  ASSERT_TRUE(map.has_value());
  for (const char* name : kFontNames) {
    const std::string family = (*map)[name].value("family", "");
    EXPECT_TRUE(installed.count(family) == 1) << name << " -> " << family << " is not installed";
  }
}

}  // namespace
