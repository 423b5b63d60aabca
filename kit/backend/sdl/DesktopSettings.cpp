/*
 * Reads and writes two optional flags in a Preferences store. Reading goes through flag(), which
 * separates "not set" from false; the setters hand the value to the store, and synchronize()
 * writes it out at once.
 */
#include "kit/backend/sdl/DesktopSettings.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

namespace kit::backend::sdl {

std::filesystem::path DesktopSettings::defaultFile() { return foundation::Paths::configDirectory() / "desktop.json"; }

DesktopSettings::DesktopSettings(std::filesystem::path file) : _store(std::move(file)) {
  for (const char* key : {kMutedKey, kFullScreenKey}) {
    auto value = _store.objectForKey(key);
    if (value && !value->is_boolean()) {
      foundation::log("Desktop settings " + _store.filePath().string() + ": \"" + key +
                      "\" is not true or false; ignored");
    }
  }
}

// The type is checked again at each read, because the constructor reports a wrong value but leaves
// it in the store.
std::optional<bool> DesktopSettings::flag(const char* key) const {
  auto value = _store.objectForKey(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

bool DesktopSettings::muted() const { return flag(kMutedKey).value_or(false); }
void DesktopSettings::setMuted(bool muted) { _store.setBool(muted, kMutedKey); }
std::optional<bool> DesktopSettings::fullScreen() const { return flag(kFullScreenKey); }
void DesktopSettings::setFullScreen(bool fullScreen) { _store.setBool(fullScreen, kFullScreenKey); }

}  // namespace kit::backend::sdl
