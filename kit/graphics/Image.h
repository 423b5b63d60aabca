#pragma once
// A bitmap with a scale (pixels per point), shared by std::shared_ptr and never changed once made.
// Images come from the bundle by name, from PNG files or bytes, or from an ImageContext snapshot;
// the installed graphics Engine decodes them.
// A stretchable image draws as nine slices: the caps keep their size, the one-point middle row and
// column stretch. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"

namespace kit::graphics {

class Bitmap;

class Image {
 public:
  // The bundle's image NAME ("GO.png", or "shareIcon", which means "shareIcon.png"). The screen's scale
  // picks the file: above 2 "NAME@3x.png" (scale 3), from 2 "NAME@2x.png" (scale 2), below 2 the plain
  // file (scale 1). When that file is missing a denser one is taken, then a plainer one. Images are
  // cached by name, file choice and bundle folder. A missing or undecodable image gives nullptr, logged once per name; drawing
  // nullptr draws nothing.
  static std::shared_ptr<Image> imageNamed(std::string_view name);
  // 1, 2 or 3: which file imageNamed prefers at a screen scale of SCALE.
  static int imageTierForScale(double scale);
  // IMAGE as the screen's scale now wants it: for an image from imageNamed whose file the scale no
  // longer picks (a window gone full screen), the same image from the file it picks now, caps kept;
  // otherwise IMAGE itself. Views that hold an image draw it through this.
  static std::shared_ptr<Image> forScreenScale(const std::shared_ptr<Image>& image);
  // A PNG file; a name ending in "@2x.png" has scale 2, "@3x.png" scale 3. nullptr (and one log line) when the file is
  // missing or not a PNG.
  static std::shared_ptr<Image> imageWithContentsOfFile(const std::filesystem::path& path);
  // PNG bytes at the given scale; nullptr when they do not decode.
  static std::shared_ptr<Image> imageWithData(const std::vector<std::uint8_t>& png, double scale = 1.0);
  // Pixels that the installed engine has made (a decoded file, a canvas snapshot); nullptr for none.
  // A scale that is not positive is taken as 1.
  static std::shared_ptr<Image> imageWithBitmap(std::shared_ptr<Bitmap> pixels, double scale);
  // Forgets the images that imageNamed has cached (tests that rewrite the bundle use it).
  static void clearCache();

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // In points: pixels divided by the scale.
  Size size() const;
  double scale() const { return _scale; }
  int pixelWidth() const;
  int pixelHeight() const;

  // A new image with the same pixels that draws as nine slices: the left cap is LEFTCAPWIDTH points,
  // the right cap the width less the left cap and one point; the same with TOPCAPHEIGHT vertically. A
  // zero cap means the image is not stretchable in that direction and is scaled instead.
  std::shared_ptr<Image> stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const;
  int leftCapWidth() const { return _leftCapWidth; }
  int topCapHeight() const { return _topCapHeight; }
  bool isStretchable() const { return _leftCapWidth > 0 || _topCapHeight > 0; }

  // PNG encoding of the pixels (empty on failure).
  std::vector<std::uint8_t> pngData() const;
  // Writes the PNG; false (and one log line) on failure.
  bool writePNG(const std::filesystem::path& path) const;
  // The pixel at (X, Y) in pixels from the top-left corner, unpremultiplied; clear outside the image.
  Color pixelAt(int x, int y) const;

  // Drawing state of the nine slices that the engine caches per image.
  struct Slices {
    virtual ~Slices() = default;
  };

 private:
  friend struct ImageAccess;
  Image(std::shared_ptr<Bitmap> pixels, double scale);

  std::shared_ptr<Bitmap> _pixels;  // shared with the stretchable copies
  double _scale = 1;
  std::string _bundleName;  // the name imageNamed was given, for forScreenScale
  int _leftCapWidth = 0;
  int _topCapHeight = 0;
  mutable std::unique_ptr<Slices> _slices;
};

}  // namespace kit::graphics
