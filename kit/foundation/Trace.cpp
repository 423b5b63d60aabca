/*
 * Keeps one process-wide event callback, built on first use; events that arrive while it is empty
 * are dropped.
 */
#include "kit/foundation/Trace.h"

namespace kit::foundation {
namespace {
TraceSink& sink() {
  static TraceSink s;
  return s;
}
}  // namespace

void setTraceSink(TraceSink s) { sink() = std::move(s); }
void trace(std::string_view kind, std::string_view details) {
  if (sink()) sink()(kind, details);
}
bool isTracing() { return static_cast<bool>(sink()); }

}  // namespace kit::foundation
