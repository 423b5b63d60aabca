#pragma once
// The browser's side of kit::graphics::Image (implemented for the web build in WebImage.cpp): the
// pixels of an image are a canvas of the page, decoded by the browser when the bundle was loaded
// (the module's file packager decodes every PNG of the bundle before the game starts).

#include <memory>

namespace kit::graphics {
class Image;
}

namespace kit::backend::web {

// The page's handle of the image's pixels (Module.popsheet.images), 0 for none.
int webImageHandle(const graphics::Image& image);
// An Image over the page's image HANDLE (WIDTH x HEIGHT pixels at SCALE), which it releases when the
// last copy of it goes.
std::shared_ptr<graphics::Image> makeWebImage(int handle, int width, int height, double scale);

}  // namespace kit::backend::web
