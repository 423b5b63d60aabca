#pragma once
// A bundle of its own for each graphics test (a temporary folder with images drawn by the test), the
// screen scale put back afterwards, and helpers that read pixels.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kit/foundation/Bundle.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/graphics/Screen.h"
#include "tests/support/TempDir.h"

namespace popsheet::test {

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _oldBundle = kit::foundation::Bundle::mainBundle().resourcePath();
    _oldScale = kit::graphics::screenScale();
    kit::foundation::Bundle::mainBundle().setResourcePath(_dir.path());
    kit::graphics::Image::clearCache();
  }
  void TearDown() override {
    kit::foundation::Bundle::mainBundle().setResourcePath(_oldBundle);
    kit::graphics::setScreenScale(_oldScale);
    kit::graphics::Image::clearCache();
  }

  const std::filesystem::path& bundleDir() const { return _dir.path(); }

  // Writes a PNG of WIDTH x HEIGHT points at SCALE, filled with COLOR, into the bundle as FILE.
  void writeSolidImage(const std::string& file, double width, double height, double scale,
                       const kit::graphics::Color& color) {
    kit::graphics::ImageContext ctx({width, height}, scale);
    ctx.canvas().setFillColor(color);
    ctx.canvas().fillRect({0, 0, width, height});
    ASSERT_TRUE(ctx.image()->writePNG(bundleDir() / file));
  }

  void writeFile(const std::string& file, const std::string& bytes) {
    std::FILE* f = std::fopen((bundleDir() / file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 private:
  TempDir _dir{"popsheet-graphics"};
  std::filesystem::path _oldBundle;
  double _oldScale = 1;
};

// The pixel bounds of everything with an alpha above THRESHOLD (x0, y0, x1, y1 exclusive); an empty
// rectangle when nothing is drawn.
struct PixelBounds {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

inline PixelBounds inkBounds(const kit::graphics::Image& image, double threshold = 0.1) {
  PixelBounds b{image.pixelWidth(), image.pixelHeight(), 0, 0};
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (image.pixelAt(x, y).alpha > threshold) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1);
        b.y1 = std::max(b.y1, y + 1);
      }
  if (b.x1 <= b.x0) return {};
  return b;
}

inline ::testing::AssertionResult colorNear(const kit::graphics::Color& actual, const kit::graphics::Color& expected,
                                            double tolerance = 0.02) {
  if (actual.isClose(expected, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour (" << actual.red << ", " << actual.green << ", " << actual.blue
                                       << ", " << actual.alpha << "), expected (" << expected.red << ", "
                                       << expected.green << ", " << expected.blue << ", " << expected.alpha << ")";
}

}  // namespace popsheet::test
