#pragma once
// The one shared object that asks the game services to sign the local player in.

namespace popsheet {

class GameKitHelper {
 public:
  static constexpr const char* kAuthenticationErrorLog = "We had an error authenticating";

  // Made on first use, once, whatever thread asks; never destroyed.
  static GameKitHelper& sharedGameKitHelper();

  // Asks again at every call; the answer is only logged when it is an error.
  void authenticateLocalPlayer();

 private:
  GameKitHelper() = default;
};

}  // namespace popsheet
