/*
 * Keeps one process-wide identity in a function-local static that starts with neutral names;
 * setting it replaces the value in place, so references handed out earlier show the new names.
 */
#include "kit/foundation/ApplicationIdentity.h"

#include <utility>

namespace kit::foundation {
namespace {

ApplicationIdentity& current() {
  static ApplicationIdentity identity{"Application", "kit-application", "kit-application", "kit-application",
                                      "kit-application"};
  return identity;
}

}  // namespace

void setApplicationIdentity(ApplicationIdentity identity) { current() = std::move(identity); }

const ApplicationIdentity& applicationIdentity() { return current(); }

}  // namespace kit::foundation
