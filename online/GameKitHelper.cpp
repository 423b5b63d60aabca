#include "online/GameKitHelper.h"

#include <mutex>

#include "kit/foundation/Log.h"
#include "kit/services/games/LocalPlayer.h"

namespace popsheet {

GameKitHelper& GameKitHelper::sharedGameKitHelper() {
  static std::once_flag once;
  static GameKitHelper* helper = nullptr;
  std::call_once(once, [] { helper = new GameKitHelper; });
  return *helper;
}

void GameKitHelper::authenticateLocalPlayer() {
  kit::services::games::LocalPlayer::localPlayer().authenticateWithCompletionHandler(
      [](const std::optional<kit::services::games::Error>& error) {
        // Nothing is stored or enabled either way: the game behaves the same signed in or not.
        if (error) kit::foundation::log(kAuthenticationErrorLog);
      });
}

}  // namespace popsheet
