#include "kit/graphics/Image.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/FileAccess.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/CairoSupport.h"
#include "kit/graphics/Screen.h"

namespace kit::graphics {

struct Image::Pixels {
  cairo_surface_t* surface = nullptr;
  cairo_pattern_t* pattern = nullptr;  // the whole image, made on first draw
  explicit Pixels(cairo_surface_t* s) : surface(s) {}
  ~Pixels() {
    if (pattern) cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
  }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
};

struct Image::Slices {
  std::array<cairo_pattern_t*, 9> patterns{};
  ~Slices() {
    for (auto* p : patterns)
      if (p) cairo_pattern_destroy(p);
  }
};

namespace {

// Every bitmap is kept as premultiplied ARGB32, whatever the PNG held.
cairo_surface_t* toARGB32(cairo_surface_t* s) {
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, s, 0, 0);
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

struct ReadState {
  const std::vector<std::uint8_t>* bytes;
  std::size_t offset;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* st = static_cast<ReadState*>(closure);
  if (st->bytes->size() - st->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, st->bytes->data() + st->offset, length);
  st->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

double scaleForFileName(const std::string& file) {
  auto dot = file.rfind('.');
  std::string stem = file.substr(0, dot);
  return stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0 ? 2.0 : 1.0;
}

std::shared_ptr<Image> loadPNG(const std::filesystem::path& path, double scale) {
  auto contents = foundation::FileAccess::read(path, Image::kMaximumFileBytes);
  if (!contents.ok()) return nullptr;
  std::vector<std::uint8_t> bytes(contents.bytes.begin(), contents.bytes.end());
  return Image::imageWithData(bytes, scale);
}

std::map<std::string, std::shared_ptr<Image>>& namedCache() {
  static std::map<std::string, std::shared_ptr<Image>> cache;
  return cache;
}

}  // namespace

// ---- ImageAccess ----

std::shared_ptr<Image> ImageAccess::adopt(_cairo_surface* surface, double scale) {
  if (!surface) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto pixels = std::make_shared<Image::Pixels>(surface);
  return std::shared_ptr<Image>(new Image(std::move(pixels), scale > 0 ? scale : 1.0));
}

_cairo_surface* ImageAccess::surface(const Image& image) { return image._pixels->surface; }

_cairo_pattern* ImageAccess::pattern(const Image& image) {
  auto& px = *image._pixels;
  if (!px.pattern) {
    px.pattern = cairo_pattern_create_for_surface(px.surface);
    cairo_pattern_set_extend(px.pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(px.pattern, CAIRO_FILTER_BILINEAR);
  }
  return px.pattern;
}

_cairo_pattern* ImageAccess::slicePattern(const Image& image, int column, int row, int x, int y, int width,
                                          int height) {
  if (!image._slices) image._slices = std::make_unique<Image::Slices>();
  auto& slot = image._slices->patterns[static_cast<std::size_t>(row * 3 + column)];
  if (!slot) {
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(image._pixels->surface, x, y, width, height);
    slot = cairo_pattern_create_for_surface(sub);
    cairo_surface_destroy(sub);  // the pattern holds it
    cairo_pattern_set_extend(slot, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(slot, CAIRO_FILTER_BILINEAR);
  }
  return slot;
}

// ---- Image ----

Image::Image(std::shared_ptr<Pixels> pixels, double scale) : _pixels(std::move(pixels)), _scale(scale) {}

Image::~Image() = default;

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
  if (name.empty()) return nullptr;
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".png";
  auto dot = file.rfind('.');
  std::string stem = file.substr(0, dot), ext = file.substr(dot);
  bool wantsDouble = screenScale() >= 2;

  auto& bundle = foundation::Bundle::mainBundle();
  std::string key = bundle.resourcePath().string() + '\n' + file + '\n' + (wantsDouble ? "2" : "1");
  auto& cache = namedCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  std::pair<std::string, double> candidates[2] = {{stem + "@2x" + ext, 2.0}, {file, scaleForFileName(file)}};
  if (!wantsDouble) std::swap(candidates[0], candidates[1]);
  for (const auto& [candidate, scale] : candidates) {
    if (auto path = bundle.pathForResource(candidate, "")) {
      if (auto image = loadPNG(*path, scale)) {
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
  if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(png[at]) << 24 | static_cast<std::uint32_t>(png[at + 1]) << 16 |
           static_cast<std::uint32_t>(png[at + 2]) << 8 | static_cast<std::uint32_t>(png[at + 3]);
  };
  std::uint32_t width = be32(16), height = be32(20);
  if (width > 0x7fffffff || height > 0x7fffffff) return std::nullopt;  // not a valid PNG
  return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

std::shared_ptr<Image> Image::imageWithData(const std::vector<std::uint8_t>& png, double scale, PixelSize limit) {
  auto size = pixelSizeOfPNG(png);
  if (!size) return nullptr;
  limit.width = std::min(limit.width, kMaximumPixelSize.width);
  limit.height = std::min(limit.height, kMaximumPixelSize.height);
  if (size->width > limit.width || size->height > limit.height) return nullptr;
  ReadState st{&png, 0};
  cairo_surface_t* s = toARGB32(cairo_image_surface_create_from_png_stream(readBytes, &st));
  if (!s) return nullptr;
  return ImageAccess::adopt(s, scale);
}

void Image::clearCache() { namedCache().clear(); }

Size Image::size() const { return {pixelWidth() / _scale, pixelHeight() / _scale}; }

int Image::pixelWidth() const { return cairo_image_surface_get_width(_pixels->surface); }

int Image::pixelHeight() const { return cairo_image_surface_get_height(_pixels->surface); }

std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const {
  std::shared_ptr<Image> copy(new Image(_pixels, _scale));
  copy->_leftCapWidth = std::max(0, leftCapWidth);
  copy->_topCapHeight = std::max(0, topCapHeight);
  return copy;
}

std::vector<std::uint8_t> Image::pngData() const {
  std::vector<std::uint8_t> out;
  cairo_surface_flush(_pixels->surface);
  if (cairo_surface_write_to_png_stream(_pixels->surface, appendBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
  return out;
}

bool Image::writePNG(const std::filesystem::path& path) const {
  cairo_surface_flush(_pixels->surface);
  cairo_status_t status = cairo_surface_write_to_png(_pixels->surface, path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    foundation::log("Could not write the image file " + path.string() + ": " + cairo_status_to_string(status));
    return false;
  }
  return true;
}

Color Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clearColor();
  cairo_surface_flush(_pixels->surface);
  const unsigned char* data = cairo_image_surface_get_data(_pixels->surface);
  int stride = cairo_image_surface_get_stride(_pixels->surface);
  std::uint32_t px;
  std::memcpy(&px, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
  double a = (px >> 24) & 0xff;
  if (a == 0) return Color::clearColor();
  return {((px >> 16) & 0xff) / a, ((px >> 8) & 0xff) / a, (px & 0xff) / a, a / 255.0};
}

}  // namespace kit::graphics
