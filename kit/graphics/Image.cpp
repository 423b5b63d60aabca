/*
 * Finds, loads and caches PNG pictures and hands them out as shared Images, each a bitmap plus its
 * number of pixels per point. The size in the PNG header is checked before anything is decoded,
 * and decoded bitmaps come in through imageWithBitmap(), which turns a missing one into null, so
 * the methods use their pixels without a check. imageNamed() picks a file by screen density and
 * remembers it; forScreenScale() goes back through imageNamed() when the density has changed.
 */
#include "kit/graphics/Image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/FileAccess.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Bitmap.h"
#include "kit/graphics/Engine.h"
#include "kit/graphics/Screen.h"

namespace kit::graphics {
namespace {

const unsigned char kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

double scaleForFileName(const std::string& file) {
  auto dot = file.rfind('.');
  std::string stem = file.substr(0, dot);
  // A shorter stem cannot end in a suffix, and size() - 3 would wrap round and make substr throw.
  if (stem.size() < 3) return 1.0;
  std::string suffix = stem.substr(stem.size() - 3);
  return suffix == "@3x" ? 3.0 : suffix == "@2x" ? 2.0 : 1.0;
}

std::map<std::string, std::shared_ptr<Image>>& namedCache() {
  static std::map<std::string, std::shared_ptr<Image>> cache;
  return cache;
}

}  // namespace

Image::Image(std::shared_ptr<Bitmap> pixels, double scale) : _pixels(std::move(pixels)), _scale(scale) {}

Image::~Image() = default;

std::shared_ptr<Image> Image::imageWithBitmap(std::shared_ptr<Bitmap> pixels, double scale) {
  if (!pixels) return nullptr;
  // A scale of zero or less becomes 1, because size() divides by it.
  return std::shared_ptr<Image>(new Image(std::move(pixels), scale > 0 ? scale : 1.0));
}

namespace {

// Whether PNG is a PNG whose header says it fits within LIMIT (and the largest picture we decode).
bool fitsWithin(const std::vector<std::uint8_t>& png, Image::PixelSize limit) {
  auto size = Image::pixelSizeOfPNG(png);
  if (!size) return false;
  // The caller's limit can tighten the built-in maximum but not raise it.
  limit.width = std::min(limit.width, Image::kMaximumPixelSize.width);
  limit.height = std::min(limit.height, Image::kMaximumPixelSize.height);
  return size->width <= limit.width && size->height <= limit.height;
}

// Read through FileAccess like any file from disk: a FIFO or device in a picture's place is refused at
// once, and the size check sees the header before anything is decoded.
std::shared_ptr<Image> loadPNG(const std::filesystem::path& path, double scale) {
  auto contents = foundation::FileAccess::read(path, Image::kMaximumFileBytes);
  if (!contents.ok()) return nullptr;
  std::vector<std::uint8_t> bytes(contents.bytes.begin(), contents.bytes.end());
  if (!fitsWithin(bytes, Image::kMaximumPixelSize)) return nullptr;
  return Image::imageWithBitmap(Engine::current().decodePNGFile(path, bytes), scale);
}

}  // namespace

// Anything above 2 goes up to the densest tier: 1.5 gives 1, 2 gives 2 and 2.5 gives 3.
int Image::imageTierForScale(double scale) { return scale > 2 ? 3 : scale >= 2 ? 2 : 1; }

std::shared_ptr<Image> Image::forScreenScale(const std::shared_ptr<Image>& image) {
  // The name is set by imageNamed() and inherited by stretchable copies, so pictures made from
  // data or from a file path are returned as they are.
  if (!image || image->_bundleName.empty()) return image;
  if (imageTierForScale(screenScale()) == static_cast<int>(std::lround(image->_scale))) return image;
  auto fresh = imageNamed(image->_bundleName);
  // The same scale means the bundle has no better file: with only an @2x picture on a tier 3
  // screen the lookup finds that one again, and the caller keeps the object it has.
  if (!fresh || fresh->_scale == image->_scale) return image;
  if (!image->isStretchable()) return fresh;
  return fresh->stretchableImageWithLeftCapWidth(image->_leftCapWidth, image->_topCapHeight);
}

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
  if (name.empty()) return nullptr;
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".png";
  auto dot = file.rfind('.');
  std::string stem = file.substr(0, dot), ext = file.substr(dot);
  // The file drawn at the screen's own density, else a denser one (sharper when scaled down), else
  // the plain one.
  int tier = imageTierForScale(screenScale());

  auto& bundle = foundation::Bundle::mainBundle();
  // The tier is part of the key, so a change of screen density leads to a new lookup and not to
  // the picture chosen for the old one.
  std::string key = bundle.resourcePath().string() + '\n' + file + '\n' + std::to_string(tier);
  auto& cache = namedCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  std::pair<std::string, double> plain{file, scaleForFileName(file)}, two{stem + "@2x" + ext, 2.0},
      three{stem + "@3x" + ext, 3.0};
  std::array<std::pair<std::string, double>, 3> candidates = tier == 3   ? std::array{three, two, plain}
                                                             : tier == 2 ? std::array{two, three, plain}
                                                                         : std::array{plain, two, three};
  // A file that is there but does not load is passed over for the next candidate. Failures are not
  // cached, so a later call looks again.
  for (const auto& [candidate, scale] : candidates) {
    if (auto path = bundle.pathForResource(candidate, "")) {
      if (auto image = loadPNG(*path, scale)) {
        image->_bundleName = std::string(name);
        cache.emplace(key, image);
        return image;
      }
    }
  }
  static std::set<std::string, std::less<>> logged;
  if (logged.insert(std::string(name)).second) foundation::log("Could not load the image '" + std::string(name) + "'");
  return nullptr;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::filesystem::path& path) {
  auto image = loadPNG(path, scaleForFileName(path.filename().string()));
  if (!image) foundation::log("Could not read the image file " + path.string());
  return image;
}

std::optional<Image::PixelSize> Image::pixelSizeOfPNG(const std::vector<std::uint8_t>& png) {
  // The signature, then the IHDR chunk: length (13), type, width and height as big-endian 32-bit.
  if (png.size() < 24 || std::memcmp(png.data(), kPNGSignature, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  // Each byte is widened before the shift, as a byte of 0x80 or more shifted by 24 would not fit a
  // 32-bit int. Bytes 00 00 01 2c give 256 + 44 = 300.
  auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(png[at]) << 24 | static_cast<std::uint32_t>(png[at + 1]) << 16 |
           static_cast<std::uint32_t>(png[at + 2]) << 8 | static_cast<std::uint32_t>(png[at + 3]);
  };
  // 8 bytes of signature, 4 of length and 4 of type put the width at 16 and the height at 20,
  // which is why 24 bytes are required above.
  std::uint32_t width = be32(16), height = be32(20);
  if (width > 0x7fffffff || height > 0x7fffffff) return std::nullopt;  // not a valid PNG
  return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

std::shared_ptr<Image> Image::imageWithData(const std::vector<std::uint8_t>& png, double scale, PixelSize limit) {
  if (!fitsWithin(png, limit)) return nullptr;
  return Image::imageWithBitmap(Engine::current().decodePNG(png), scale);
}

// Images still held elsewhere live on through their shared pointers; the next imageNamed() reads
// the file again.
void Image::clearCache() { namedCache().clear(); }

Size Image::size() const { return {pixelWidth() / _scale, pixelHeight() / _scale}; }

int Image::pixelWidth() const { return _pixels->pixelWidth(); }

int Image::pixelHeight() const { return _pixels->pixelHeight(); }

// The copy shares the bitmap and leaves this image as it was. It keeps the bundle name so that
// forScreenScale() can still replace it.
std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const {
  std::shared_ptr<Image> copy(new Image(_pixels, _scale));
  copy->_bundleName = _bundleName;
  copy->_leftCapWidth = std::max(0, leftCapWidth);
  copy->_topCapHeight = std::max(0, topCapHeight);
  return copy;
}

std::vector<std::uint8_t> Image::pngData() const { return _pixels->pngData(); }

bool Image::writePNG(const std::filesystem::path& path) const {
  std::string error;
  if (!_pixels->writePNG(path, error)) {
    foundation::log("Could not write the image file " + path.string() + ": " + error);
    return false;
  }
  return true;
}

Color Image::pixelAt(int x, int y) const {
  // Coordinates are pixels, not points, so the bounds are the bitmap's own and not those of
  // size().
  if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clearColor();
  return _pixels->pixelAt(x, y);
}

}  // namespace kit::graphics
