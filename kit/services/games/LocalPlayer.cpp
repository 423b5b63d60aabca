/*
 * Works out who is playing from the Unix account database and keeps whether the games store could
 * be opened. The constructor derives the alias and the ID once, and setAccount replaces both
 * together.
 */
#include "kit/services/games/LocalPlayer.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "kit/services/games/Delivery.h"
#include "kit/services/games/GameService.h"
#include "kit/services/games/Store.h"

namespace kit::services::games {
namespace {

struct Account {
  std::string login;
  std::string realName;
};

Account currentAccount() {
  Account account;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no size, so 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // An account without an entry also returns 0 but leaves found null, so both are tested. The
  // entry's strings point into buffer and are copied before it goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    if (found->pw_name) account.login = found->pw_name;
    if (found->pw_gecos) {
      std::string gecos = found->pw_gecos;
      // "Player One,Room 4" gives "Player One"; without a comma, find returns npos and the whole
      // field is kept.
      account.realName = gecos.substr(0, gecos.find(','));
    }
  }
  if (account.login.empty()) {
    const char* user = std::getenv("USER");
    account.login = user && *user ? user : "player";
  }
  return account;
}

}  // namespace

LocalPlayer& LocalPlayer::localPlayer() {
  static LocalPlayer* player = new LocalPlayer;  // never destroyed: completions may reach it at exit
  return *player;
}

LocalPlayer::LocalPlayer() {
  Account account = currentAccount();
  _alias = account.realName.empty() ? account.login : account.realName;
  _playerID = "local:" + account.login;
}

void LocalPlayer::setAccount(const std::string& login, const std::string& alias) {
  _alias = alias.empty() ? login : alias;
  _playerID = "local:" + login;
}

void LocalPlayer::authenticateWithCompletionHandler(CompletionHandler completion) {
  detail::trace("auth");
  GameService::shared().kick();  // a new name goes to the shared board now
  detail::request(
      "auth",
      [this](Store& store) {
        auto failure = store.open();
        // The store work only computes the result; the flag changes when the outcome is applied.
        bool authenticated = !failure;
        // The player is never destroyed, so the outcome may name it.
        return detail::Outcome{failure, [this, authenticated] { _authenticated = authenticated; }};
      },
      std::move(completion));
}

}  // namespace kit::services::games
