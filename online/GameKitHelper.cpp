#include "online/GameKitHelper.h"

#include <mutex>

namespace popsheet {

GameKitHelper& GameKitHelper::sharedGameKitHelper() {
  static std::once_flag once;
  static GameKitHelper* helper = nullptr;
  std::call_once(once, [] { helper = new GameKitHelper; });
  return *helper;
}

void GameKitHelper::authenticateLocalPlayer() {}

}  // namespace popsheet
