#pragma once
// The player at this machine: the user's account, or the one the platform names where it has no
// account of its own (a browser). Signing in means the games store can be opened; nothing is asked
// of the player.

#include <string>

#include "kit/services/games/Error.h"

namespace kit::services::games {

class LocalPlayer {
 public:
  // The one local player, made on first use and never destroyed.
  static LocalPlayer& localPlayer();

  // Opens the games store; the completion gets no error when it opened, the store's error otherwise.
  // Each call asks again. Traces "games auth" (and "games error auth WHAT" on failure).
  void authenticateWithCompletionHandler(CompletionHandler completion);
  // The outcome of the latest authentication whose completion has run; false before the first.
  bool isAuthenticated() const { return _authenticated; }

  // The real name from the account database (the first comma-separated field of the GECOS entry),
  // else the login name; or the alias the platform set.
  const std::string& alias() const { return _alias; }
  // Stable for the account: "local:" and the login name.
  const std::string& playerID() const { return _playerID; }

  // For a platform whose account database says nothing about the player (a browser's is made up):
  // the player becomes LOGIN (the ID "local:" and LOGIN, which must be the same on every run, since
  // the store keeps the player's scores and achievements under it), shown as ALIAS. Before the
  // first report: a score keeps the alias it was reported with.
  void setAccount(const std::string& login, const std::string& alias);

 private:
  LocalPlayer();

  std::string _alias;
  std::string _playerID;
  bool _authenticated = false;
};

}  // namespace kit::services::games
