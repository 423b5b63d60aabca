// kit::graphics::Image for the browser. Images by name and from files come from the PNGs that the
// page decoded when it loaded the bundle; bytes that arrive later (an ad's picture) cannot be decoded
// synchronously in a page and give nullptr, as undecodable bytes do.

#include "kit/graphics/Image.h"

#include <emscripten/emscripten.h>

#include <map>
#include <set>
#include <string>

#include "kit/backend/web/WebImage.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Screen.h"

namespace kit::graphics {
namespace {

// Wraps canvases held by the page as Image objects. ImageAccess::load() asks the page for the
// picture decoded for a path and gets a handle into its image table; Pixels owns that handle and
// releases it when the last Image sharing it goes. imageNamed() picks between the normal and the
// double-density file and keeps the result in a cache, while makeWebImage() wraps handles obtained
// elsewhere. Pixel values are read back from the page one at a time.
EM_JS(int, popsheet_image_decoded, (const char* path, int* size), {
  var image = Module.popsheet.decodedImage(UTF8ToString(path));
  if (!image) return 0;
  HEAP32[size >> 2] = image.width;
  HEAP32[(size >> 2) + 1] = image.height;
  return Module.popsheet.addImage(image);
});
EM_JS(void, popsheet_image_release, (int handle), { delete Module.popsheet.images[handle]; });
// Gives the pixel as 0xAARRGGBB, so opaque red is 0xFFFF0000. An entry without a 2D context gives
// 0, which reads as transparent black. The coordinates are checked by pixelAt().
EM_JS(int, popsheet_image_pixel, (int handle, int x, int y), {
  var image = Module.popsheet.images[handle];
  var c = image.getContext ? image.getContext('2d', {willReadFrequently : true}) : null;
  if (!c) return 0;
  var d = c.getImageData(x, y, 1, 1).data;
  return ((d[3] << 24) | (d[0] << 16) | (d[1] << 8) | d[2]) >>> 0;
});

double scaleForFileName(const std::string& name) {
  auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  return stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0 ? 2.0 : 1.0;
}

}  // namespace

// Sole owner of the handle. Keep it behind a shared_ptr: a copy by value would release the same
// handle twice.
struct Image::Pixels {
  int handle = 0;
  int width = 0;
  int height = 0;
  ~Pixels() {
    if (handle) popsheet_image_release(handle);
  }
};
struct Image::Slices {};

// The functions outside the class reach an Image's handle and constructor through here.
struct ImageAccess {
  static std::shared_ptr<Image> load(const std::filesystem::path& path, double scale) {
    // The page writes width and height here as two 32-bit integers, and only when it has the
    // picture.
    int size[2] = {0, 0};
    int handle = popsheet_image_decoded(path.c_str(), size);
    if (!handle) return nullptr;
    auto pixels = std::make_shared<Image::Pixels>();
    pixels->handle = handle;
    pixels->width = size[0];
    pixels->height = size[1];
    return std::shared_ptr<Image>(new Image(std::move(pixels), scale));
  }
  // Shares the pixels, so no canvas is duplicated. The cap sizes are not carried over.
  static std::shared_ptr<Image> copy(const Image& image) {
    return std::shared_ptr<Image>(new Image(image._pixels, image._scale));
  }
  static int handle(const Image& image) { return image._pixels ? image._pixels->handle : 0; }
  // Takes over the handle, which must not be adopted a second time.
  static std::shared_ptr<Image> adopt(int handle, int width, int height, double scale) {
    auto pixels = std::make_shared<Image::Pixels>();
    pixels->handle = handle;
    pixels->width = width;
    pixels->height = height;
    return std::shared_ptr<Image>(new Image(std::move(pixels), scale));
  }
};

namespace {

// Holds strong references, so a named image stays alive until clearCache() even when nobody else
// uses it.
std::map<std::string, std::shared_ptr<Image>>& namedCache() {
  static std::map<std::string, std::shared_ptr<Image>> cache;
  return cache;
}

}  // namespace

Image::Image(std::shared_ptr<Pixels> pixels, double scale) : _pixels(std::move(pixels)), _scale(scale) {}
Image::~Image() = default;

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
  if (name.empty()) return nullptr;
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".png";
  auto dot = file.rfind('.');
  // A dot is certain to exist by now, since a name without one has just been given ".png".
  std::string stem = file.substr(0, dot), ext = file.substr(dot);
  bool wantsDouble = screenScale() >= 2;

  auto& bundle = foundation::Bundle::mainBundle();
  // Folder and density are part of the key, so a change of bundle or screen scale does not bring
  // back an image chosen for the earlier one.
  std::string key = bundle.resourcePath().string() + '\n' + file + '\n' + (wantsDouble ? "2" : "1");
  auto& cache = namedCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  std::pair<std::string, double> candidates[2] = {{stem + "@2x" + ext, 2.0}, {file, scaleForFileName(file)}};
  if (!wantsDouble) std::swap(candidates[0], candidates[1]);
  for (const auto& [candidate, scale] : candidates) {
    if (auto path = bundle.pathForResource(candidate, "")) {
      // A file that the bundle has but the page did not decode falls through to the other
      // candidate.
      if (auto image = ImageAccess::load(*path, scale)) {
        cache.emplace(key, image);
        return image;
      }
    }
  }
  // Failures are not cached: a later call searches again, but a name is logged only once.
  static std::set<std::string, std::less<>> logged;
  if (logged.insert(std::string(name)).second) foundation::log("Could not load the image '" + std::string(name) + "'");
  return nullptr;
}

// Goes past the cache, so each call makes a separate Image.
std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::filesystem::path& path) {
  auto image = ImageAccess::load(path, scaleForFileName(path.filename().string()));
  if (!image) foundation::log("Could not read the image file " + path.string());
  return image;
}

std::shared_ptr<Image> Image::imageWithData(const std::vector<std::uint8_t>&, double) { return nullptr; }

// Images still held elsewhere stay valid, because they share ownership of their pixels.
void Image::clearCache() { namedCache().clear(); }

// Size in points: 64 pixels at scale 2 are 32 points.
Size Image::size() const { return {pixelWidth() / _scale, pixelHeight() / _scale}; }
int Image::pixelWidth() const { return _pixels ? _pixels->width : 0; }
int Image::pixelHeight() const { return _pixels ? _pixels->height : 0; }

std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const {
  // The caps go on a copy because this image may be the one in the cache, shared by other users of
  // the name.
  auto copy = ImageAccess::copy(*this);
  copy->_leftCapWidth = std::max(leftCapWidth, 0);
  copy->_topCapHeight = std::max(topCapHeight, 0);
  return copy;
}

std::vector<std::uint8_t> Image::pngData() const { return {}; }

bool Image::writePNG(const std::filesystem::path& path) const {
  foundation::log("Could not write the image file " + path.string());
  return false;
}

Color Image::pixelAt(int x, int y) const {
  if (!_pixels || x < 0 || y < 0 || x >= _pixels->width || y >= _pixels->height) return Color::clearColor();
  // With an alpha of 128 or more the page's value arrives as a negative int; unsigned shifts keep
  // the sign out of the channels. 0x80FF0000 gives red 1.0 and alpha 128/255, about 0.5.
  auto argb = static_cast<std::uint32_t>(popsheet_image_pixel(_pixels->handle, x, y));
  return Color::colorWithRed(((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
                             ((argb >> 24) & 0xff) / 255.0);
}

}  // namespace kit::graphics

namespace kit::backend::web {

int webImageHandle(const graphics::Image& image) { return graphics::ImageAccess::handle(image); }

std::shared_ptr<graphics::Image> makeWebImage(int handle, int width, int height, double scale) {
  // No handle means no Image, so the caller must check for nullptr.
  if (!handle) return nullptr;
  return graphics::ImageAccess::adopt(handle, width, height, scale);
}

}  // namespace kit::backend::web
