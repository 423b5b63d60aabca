#pragma once
// Decoded pixels behind an Image, made by the installed graphics Engine and shared between an image
// and its stretchable copies. Only the engine that made a bitmap draws it. Main thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/graphics/Color.h"

namespace kit::graphics {

class Bitmap {
 public:
  virtual ~Bitmap() = default;

  virtual int pixelWidth() const = 0;
  virtual int pixelHeight() const = 0;
  // PNG encoding of the pixels (empty on failure).
  virtual std::vector<std::uint8_t> pngData() const = 0;
  // Writes a PNG file; on failure returns false and sets ERROR to a short reason for the log.
  virtual bool writePNG(const std::filesystem::path& path, std::string& error) const = 0;
  // The pixel at (X, Y) in pixels from the top-left corner, unpremultiplied; (X, Y) lies inside.
  virtual Color pixelAt(int x, int y) const = 0;
};

}  // namespace kit::graphics
