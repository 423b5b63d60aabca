// The benchmarks draw with the desktop program's engine, installed before BENCHMARK_MAIN's main runs.

#include "kit/graphics/CairoEngine.h"

namespace {

const bool installed = [] {
  kit::graphics::Engine::install(&kit::graphics::CairoEngine::shared());
  return true;
}();

}  // namespace
