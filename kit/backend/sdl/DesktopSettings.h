#pragma once
// The desktop's own conveniences, kept apart from the game's preferences: a small JSON object in
// $XDG_CONFIG_HOME/FOLDER/desktop.json (FOLDER: the application identity's folderName), e.g. {"muted": true, "fullScreen": false}.
//
// It is stored like the preferences (written atomically shortly after a change and when the object
// goes); a file that cannot be read is logged and moved aside, and the defaults apply. A value of
// the wrong type is logged once and read as absent. Keys this version does not know are kept.
// Main thread only.

#include <filesystem>
#include <optional>

#include "kit/foundation/Preferences.h"

namespace kit::backend::sdl {

class DesktopSettings {
 public:
  static std::filesystem::path defaultFile();  // the config folder's desktop.json

  explicit DesktopSettings(std::filesystem::path file = defaultFile());

  bool muted() const;  // false when not set
  void setMuted(bool muted);
  std::optional<bool> fullScreen() const;
  void setFullScreen(bool fullScreen);

  // Writes pending changes now. Returns false when the write failed (logged).
  bool synchronize() { return _store.synchronize(); }

  static constexpr const char* kMutedKey = "muted";
  static constexpr const char* kFullScreenKey = "fullScreen";

 private:
  std::optional<bool> flag(const char* key) const;

  foundation::Preferences _store;
};

}  // namespace kit::backend::sdl
