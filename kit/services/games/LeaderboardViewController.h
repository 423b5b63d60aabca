#pragma once
// The leaderboard screen, presented modally by the game: the best score reports of one category for
// today, this week or all time, the local player's achievements, and a Done button that tells the
// delegate (the game dismisses the screen then). Other players' rows show the name a score was
// reported with; the local player's show the local player's name now.
//
// The list is read from the store when the view is loaded (that is when the screen is shown) and
// again when the scope or the category changes; each read traces
// "games leaderboard CATEGORY SCOPE" (SCOPE today, week or alltime). A store that fails shows
// empty lists and traces "games error leaderboard WHAT"; a store that answers with no scores shows
// the friendly line "No scores yet" (localized) in their place.
//
// With the shared leaderboard service (GameService), the rows are the shared board's: the local
// rows show at once with the line "Fetching the shared board", then the service's best for the
// scope, the rows around the player's own best when it is below them (after a dotted line), and the
// latest round this device submitted while the service has not verified it ("being checked") or
// after it refused it ("not ranked"), without a rank. Each answer traces "games leaderboard shared
// SCOPE RANK:ALIAS:SCORE|..." (rank 0: unranked). When the service cannot be reached the local rows
// stay, with the line "Shared board unreachable" (both localized). The player's own rows are set
// apart on both boards.
//
// Hold the controller in a shared_ptr (presenting it takes one): its buttons reach it through a weak
// link, so a button pressed after the controller has gone does nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/services/games/LeaderboardView.h"
#include "kit/ui/ViewController.h"

namespace kit::ui {
class Button;
}

namespace kit::services::games {

class LeaderboardViewController;

enum class TimeScope { Today = 0, Week = 1, AllTime = 2 };

class LeaderboardViewControllerDelegate {
 public:
  virtual ~LeaderboardViewControllerDelegate() = default;
  // The player pressed Done.
  virtual void leaderboardViewControllerDidFinish(LeaderboardViewController& viewController) = 0;
};

class LeaderboardViewController : public ui::ViewController {
 public:
  static constexpr int kRowCount = 10;

  LeaderboardViewController();
  ~LeaderboardViewController() override;

  // Not owned: the delegate outlives the screen or clears itself with nullptr. Without a delegate,
  // Done dismisses the screen itself.
  LeaderboardViewControllerDelegate* leaderboardDelegate() const { return _leaderboardDelegate; }
  void setLeaderboardDelegate(LeaderboardViewControllerDelegate* delegate) { _leaderboardDelegate = delegate; }
  // The scope the screen opens on (today unless set); the player can switch.
  TimeScope timeScope() const { return _timeScope; }
  void setTimeScope(TimeScope scope);
  // The leaderboard shown; empty means the local player's default one (the category of the latest
  // report that asked to set it).
  const std::string& category() const { return _category; }
  void setCategory(std::string category);
  // The screen's colours and fonts (the kit's own unless set); a game hands its own to match it.
  void setAppearance(LeaderboardView::Appearance appearance);

  // The first moment a scope covers, seen at NOW: local midnight for today, seven days back for a
  // week, the beginning of time for all time.
  static double startOfScope(TimeScope scope, double now);
  static std::string_view scopeName(TimeScope scope);

  void loadView() override;
  void viewDidLoad() override;
  // Escape is Done.
  bool escapeKeyPressed() override;

  // For tests: the drawing (nullptr before the view is loaded).
  LeaderboardView* leaderboardView() const { return _board.get(); }

 private:
  void reloadData();
  void showSharedBoard(std::uint64_t fetch, const std::optional<struct SharedBoard>& board);
  void scopeButtonPressed(TimeScope scope);
  void doneButtonPressed();

  LeaderboardViewControllerDelegate* _leaderboardDelegate = nullptr;
  TimeScope _timeScope = TimeScope::Today;
  std::string _category;
  LeaderboardView::Appearance _appearance = LeaderboardView::defaultAppearance();
  std::shared_ptr<LeaderboardView> _board;
  std::array<std::shared_ptr<ui::Button>, 3> _scopeButtons;
  std::shared_ptr<ui::Button> _doneButton;
  std::uint64_t _fetches = 0;  // the answer of an earlier fetch (another scope) is not shown
};

}  // namespace kit::services::games
