/*
 * Holds the process-wide engine pointer that install() sets and current() returns, aborting with a
 * message while it is null.
 */
#include "kit/graphics/Engine.h"

#include <cstdio>
#include <cstdlib>

namespace kit::graphics {
namespace {
Engine* installed = nullptr;
}

void Engine::install(Engine* engine) { installed = engine; }

Engine& Engine::current() {
  if (!installed) {
    std::fputs("kit: no graphics engine installed (the program installs one at launch)\n", stderr);
    std::abort();
  }
  return *installed;
}

}  // namespace kit::graphics
