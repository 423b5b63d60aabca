/*
 * Keeps two stacks, one of canvases being drawn into and one of the image contexts that own some
 * of them; the canvas opened last is the current one.
 */
#include "kit/ui/GraphicsContext.h"

#include <vector>

#include "kit/graphics/ImageContext.h"

namespace kit::ui {
namespace {
std::vector<graphics::Canvas*>& stack() {
  static std::vector<graphics::Canvas*> s;
  return s;
}
std::vector<std::unique_ptr<graphics::ImageContext>>& imageContexts() {
  static std::vector<std::unique_ptr<graphics::ImageContext>> s;
  return s;
}
}  // namespace

graphics::Canvas* currentContext() { return stack().empty() ? nullptr : stack().back(); }

GraphicsContextScope::GraphicsContextScope(graphics::Canvas& canvas) { stack().push_back(&canvas); }
GraphicsContextScope::~GraphicsContextScope() { stack().pop_back(); }

void beginImageContext(graphics::Size size, double scale) {
  imageContexts().push_back(std::make_unique<graphics::ImageContext>(size, scale));
  stack().push_back(&imageContexts().back()->canvas());
}

std::shared_ptr<graphics::Image> getImageFromCurrentImageContext() {
  // An image comes back only while the newest image context is also the innermost canvas; inside a
  // view's scope nested over it the answer is nullptr.
  if (imageContexts().empty() || stack().empty() || stack().back() != &imageContexts().back()->canvas()) return nullptr;
  return imageContexts().back()->image();
}

void endImageContext() {
  if (imageContexts().empty()) return;
  // The canvas pointer goes first, since destroying the context would leave it dangling.
  if (!stack().empty() && stack().back() == &imageContexts().back()->canvas()) stack().pop_back();
  imageContexts().pop_back();
}

}  // namespace kit::ui
