#pragma once
// What drawing needs of a graphics library: decoding and encoding pictures, offscreen canvases, and
// measuring text. The Cairo/Pango engine (CairoEngine) serves the desktop and the headless backend;
// a browser canvas could be another. The program, or a test's main, installs exactly one before the
// first Image, Font or ImageContext is used. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit::graphics {

class Bitmap;
class Font;
class OffscreenCanvas;

class Engine {
 public:
  virtual ~Engine() = default;

  // PNG bytes; nullptr when they do not decode.
  virtual std::shared_ptr<Bitmap> decodePNG(const std::vector<std::uint8_t>& png) = 0;
  // The PNG file at PATH, already read into PNG (and its size checked): an engine decodes those bytes,
  // or the file by its path where it keeps pictures of its own.
  virtual std::shared_ptr<Bitmap> decodePNGFile(const std::filesystem::path& path,
                                                const std::vector<std::uint8_t>& png) = 0;
  // A transparent canvas of PIXELWIDTH x PIXELHEIGHT pixels at SCALE pixels per point.
  virtual std::unique_ptr<OffscreenCanvas> makeCanvas(int pixelWidth, int pixelHeight, double scale) = 0;

  // Whether FAMILY (any case) is installed.
  virtual bool hasFontFamily(const std::string& family) = 0;
  // The height of one line box of FONT, in points.
  virtual double lineHeight(const Font& font) = 0;
  // The size of non-empty TEXT in FONT: on one line when WIDTH < 0, else wrapped at word boundaries to
  // WIDTH (all lines, no height limit).
  virtual Size sizeWithText(std::string_view text, const Font& font, double width) = 0;

  // Not owned; it must outlive every use. nullptr uninstalls.
  static void install(Engine* engine);
  // The installed engine; using graphics without one is a programming error.
  static Engine& current();
};

}  // namespace kit::graphics
