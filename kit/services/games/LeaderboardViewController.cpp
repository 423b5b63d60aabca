/*
 * Builds the leaderboard screen and fills it from two sources. loadView creates the drawing and
 * its buttons, viewDidLoad starts watching for submission changes and runs the first reloadData,
 * and a new scope, category or appearance runs it again. A reload shows the local store's rows at
 * once and then, when the service is enabled and a category is known, asks for the shared board;
 * showSharedBoard swaps the rows when the answer comes. The counter _fetches ties an answer to the
 * reload that asked for it, so a late one is dropped.
 */
#include "kit/services/games/LeaderboardViewController.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/graphics/Font.h"
#include "kit/services/games/Achievement.h"
#include "kit/services/games/Delivery.h"
#include "kit/services/games/GameService.h"
#include "kit/services/games/LeaderboardView.h"
#include "kit/services/games/LocalPlayer.h"
#include "kit/services/games/Store.h"
#include "kit/services/games/TextFitting.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"

namespace kit::services::games {

namespace {

// Indexed by the TimeScope value, which is also the index of the scope button, so this order, the
// enum's values and the button frames must agree.
constexpr std::array<const char*, 3> kScopeTitleKeys = {"Today", "This Week", "All Time"};

// The controller limits what it fetches by its own count while the view lays out by its own, so a
// change to one must be made to both.
static_assert(LeaderboardViewController::kRowCount == LeaderboardView::kRowCount);

std::string localized(const char* key) { return foundation::Bundle::mainBundle().localizedStringForKey(key); }

// The service's names of the scopes: ours, but for all time.
std::string_view serviceScopeName(TimeScope scope) {
  return scope == TimeScope::AllTime ? "all" : LeaderboardViewController::scopeName(scope);
}

// The shared board's rows for ROOM bands: the best, then (after a gap) the rows around the player's
// own best when it is below them, then the latest submission while it has no rank.
std::vector<LeaderboardView::Row> sharedRows(const SharedBoard& board, const std::string& me,
                                             const std::vector<Submission>& submissions, const std::string& alias,
                                             int room) {
  // The newest two submissions without a rank yet, newest first.
  std::vector<LeaderboardView::Row> unranked;
  // Walks from the back, so it relies on the submissions being in order, oldest first. Verified
  // ones are passed over and do not count towards the two.
  for (auto it = submissions.rbegin(); it != submissions.rend() && unranked.size() < 2; ++it) {
    if (it->state == Submission::State::Verified) continue;
    unranked.push_back(LeaderboardView::Row{
        0, alias, std::to_string(it->score), true,
        localized(it->state == Submission::State::Rejected ? "not ranked" : "being checked"), false});
    // Each unranked row reserves a band before the ranked rows are chosen: with room for ten and
    // two unranked submissions, eight bands are left for ranks.
    --room;
  }
  // The player's own rows go by the player's name now, as on the local board; a player who never
  // entered a name has none on the service, and is not shown as a blank.
  auto row = [&](const SharedScore& s) {
    // Without the check for an empty ID, a shared score that carries no player ID would be taken
    // for the player's own on a device that has none yet.
    bool own = !me.empty() && s.playerID == me;
    std::string name = own ? alias : s.alias;
    if (name.empty()) name = localized("Player without a name");
    return LeaderboardView::Row{s.rank, name, std::to_string(s.score), own, {}, false};
  };
  // The rows around the player can overlap the best ones, so only ranks below the last of the best
  // are kept and no row is listed twice. With the best at ranks 1 to 10 and ranks 9 to 13 around
  // the player, 11, 12 and 13 remain.
  std::vector<SharedScore> top = board.top, around;
  int lastTop = top.empty() ? 0 : top.back().rank;
  for (auto& s : board.aroundMe)
    if (s.rank > lastTop) around.push_back(s);
  // The rows around the player come first when space is short, and the best rows give way from the
  // bottom. With room for ten and three rows around, ranks 1 to 7 of the best stay.
  std::size_t keepTop = static_cast<std::size_t>(std::max(0, room - static_cast<int>(std::min<std::size_t>(around.size(), room))));
  if (top.size() > keepTop) top.resize(keepTop);
  std::vector<LeaderboardView::Row> rows;
  for (auto& s : top) rows.push_back(row(s));
  for (auto& s : around) {
    if (static_cast<int>(rows.size()) >= room) break;
    auto r = row(s);
    // A gap is a jump in rank: after rank 7, rank 11 gets the dotted line because 11 is more than
    // 8, and rank 12 after it gets none. When no best rows were kept, the first row gets the line
    // unless it is rank 1.
    r.gapBefore = rows.empty() ? s.rank > 1 : s.rank > rows.back().rank + 1;
    rows.push_back(r);
  }
  rows.insert(rows.end(), unranked.begin(), unranked.end());
  return rows;
}

// A translation may be longer than the English the button was sized for: it gets a smaller font.
void setFittedTitle(ui::Button& button, const std::string& title, const graphics::Font& font, double minimumSize) {
  // Reads the button's bounds, so the frame must be set before this is called. Eight points of the
  // width are kept clear of the text.
  FittedText fitted = fitText(title, font, button.bounds().width() - 8, minimumSize);
  button.titleLabel()->setFont(fitted.font);
  button.titleLabel()->setTextAlignment(graphics::TextAlignment::Center);
  button.setTitle(fitted.text, ui::ControlStateNormal);
}

}  // namespace

LeaderboardViewController::LeaderboardViewController() = default;
LeaderboardViewController::~LeaderboardViewController() {
  // The observer is set in viewDidLoad, after loadView has made _board, so a controller whose view
  // never loaded must not clear an observer it did not set.
  if (_board) GameService::shared().setSubmissionObserver({});
}

double LeaderboardViewController::startOfScope(TimeScope scope, double now) {
  switch (scope) {
    case TimeScope::Today: {
      std::time_t t = static_cast<std::time_t>(std::floor(now));
      std::tm local{};
      localtime_r(&t, &local);
      local.tm_hour = 0;
      local.tm_min = 0;
      local.tm_sec = 0;
      local.tm_isdst = -1;  // midnight may lie on the other side of a daylight-saving change
      return static_cast<double>(std::mktime(&local));
    }
    case TimeScope::Week:
      // A rolling 604800 seconds back from now, not the start of a calendar week.
      return now - 7 * 24 * 60 * 60;
    case TimeScope::AllTime:
      break;
  }
  // lowest() is the most negative double; min() would be the smallest positive one and would leave
  // out times at or before zero.
  return std::numeric_limits<double>::lowest();
}

std::string_view LeaderboardViewController::scopeName(TimeScope scope) {
  switch (scope) {
    case TimeScope::Today:
      return "today";
    case TimeScope::Week:
      return "week";
    case TimeScope::AllTime:
      break;
  }
  return "alltime";
}

void LeaderboardViewController::setTimeScope(TimeScope scope) {
  // Pressing the scope already chosen neither reads the store nor fetches again.
  if (scope == _timeScope) return;
  _timeScope = scope;
  // reloadData writes to the view and its buttons without checking them, so before loading only
  // the value is kept; viewDidLoad reads it.
  if (isViewLoaded()) reloadData();
}

void LeaderboardViewController::setCategory(std::string category) {
  if (category == _category) return;
  _category = std::move(category);
  if (isViewLoaded()) reloadData();
}

void LeaderboardViewController::setAppearance(LeaderboardView::Appearance appearance) {
  _appearance = std::move(appearance);
  // Before the view exists the appearance is only kept, and loadView applies it.
  if (!_board) return;
  _board->setAppearance(_appearance);
  _doneButton->setTitleColor(_board->doneTitleColor(), ui::ControlStateNormal);
  _doneButton->setTitleColor(_board->doneTitleColor().withAlpha(0.5), ui::ControlStateHighlighted);
  // The scope buttons take their title colours in reloadData, so it must run for a new appearance
  // to reach them.
  reloadData();
}

void LeaderboardViewController::loadView() {
  _board = std::make_shared<LeaderboardView>(ui::Screen::applicationFrame());
  _board->setAppearance(_appearance);
  _board->setTitle(localized("Leaderboard"));
  _board->setAchievementsTitle(localized("Achievements"));

  // The buttons live in the view, which may outlive this controller: they reach it through a weak link.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto done = ui::Button::buttonWithType(0);
  done->setFrame(LeaderboardView::doneButtonFrame());
  // The title is fitted to the button's width, so this has to follow setFrame.
  setFittedTitle(*done, localized("Done"), graphics::Font::boldSystemFontOfSize(15), 11);
  done->setTitleColor(_board->doneTitleColor(), ui::ControlStateNormal);
  done->setTitleColor(_board->doneTitleColor().withAlpha(0.5), ui::ControlStateHighlighted);
  _doneButton = done;
  done->addTarget(
      [weak](ui::Button*) {
        if (auto self = std::static_pointer_cast<LeaderboardViewController>(weak.lock())) self->doneButtonPressed();
      },
      ui::ControlEvent::TouchUpInside);
  _board->addSubview(done);

  // The scope buttons get no title colours here: they depend on the chosen scope, and reloadData
  // sets them.
  for (int i = 0; i < LeaderboardView::kScopeCount; ++i) {
    auto button = ui::Button::buttonWithType(0);
    button->setFrame(LeaderboardView::scopeButtonFrame(i));
    setFittedTitle(*button, localized(kScopeTitleKeys[i]), graphics::Font::boldSystemFontOfSize(13), 10);
    auto scope = static_cast<TimeScope>(i);
    button->addTarget(
        [weak, scope](ui::Button*) {
          if (auto self = std::static_pointer_cast<LeaderboardViewController>(weak.lock()))
            self->scopeButtonPressed(scope);
        },
        ui::ControlEvent::TouchUpInside);
    _board->addSubview(button);
    _scopeButtons[i] = button;
  }
  setView(_board);
}

void LeaderboardViewController::viewDidLoad() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // A submission checked or refused while the screen is up shows at once.
  GameService::shared().setSubmissionObserver([weak] {
    if (auto self = std::static_pointer_cast<LeaderboardViewController>(weak.lock())) self->reloadData();
  });
  reloadData();
}

// The first failure stops the reads that follow it, so at most one is traced per reload. The lists
// not read by then stay empty, and the screen still gets them.
void LeaderboardViewController::reloadData() {
  auto& store = Store::shared();
  auto& player = LocalPlayer::localPlayer();
  std::optional<Store::Failure> failure;

  // Works on a copy, so _category stays empty when no category was set and each reload looks up
  // the player's current default. The lookup may succeed and still leave it empty; then no scores
  // are read.
  std::string category = _category;
  if (category.empty()) failure = store.defaultCategory(player.playerID(), category);
  detail::trace("leaderboard " + (category.empty() ? std::string("-") : category) + " " +
                std::string(scopeName(_timeScope)));

  std::vector<ScoreRecord> scores;
  if (!failure && !category.empty()) {
    failure =
        store.bestScores(category, startOfScope(_timeScope, foundation::Clock::current().now()), kRowCount, scores);
  }
  std::vector<AchievementRecord> achievements;
  if (!failure) failure = store.achievements(player.playerID(), achievements);
  if (failure) detail::trace("error leaderboard " + failure->what);

  std::vector<LeaderboardView::Row> rows;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    // The player's own rows under the player's name now, whatever it was when they were reported.
    bool own = scores[i].playerID == player.playerID();
    // The rank is the place in the store's order, so equal scores get successive ranks and not a
    // shared one.
    rows.push_back({static_cast<int>(i) + 1, own ? player.alias() : scores[i].alias, std::to_string(scores[i].value),
                    own});
  }
  std::vector<LeaderboardView::AchievementItem> items;
  for (auto& a : achievements)
    items.push_back({Achievement::localizedTitle(a.identifier), a.percentComplete, a.completed});

  int selected = static_cast<int>(_timeScope);
  // "None yet" only when the store said so; a store that failed shows nothing it cannot know.
  _board->setEmptyMessage(!failure && rows.empty() ? localized("No scores yet") : std::string());
  _board->setRows(std::move(rows));
  _board->setAchievements(std::move(items));
  _board->setSelectedScope(selected);

  auto& service = GameService::shared();
  // Counted even when no fetch follows, so an answer still on its way from an earlier reload is
  // outdated too. If Today was fetch 1 and switching to Week makes it 2, the answer for 1 is
  // ignored.
  const std::uint64_t fetch = ++_fetches;
  if (service.isEnabled() && !category.empty()) {
    // Set before the fetch, so that the answer, however soon it comes, has the last word on this
    // line.
    _board->setNotice(localized("Fetching the shared board"));
    service.checkSubmissions();
    std::weak_ptr<ViewController> weak = weak_from_this();
    double now = foundation::Clock::current().now();
    // The start of the local day goes along whatever the scope is; the scope itself travels by
    // name.
    service.fetchBoard(category, std::string(serviceScopeName(_timeScope)), startOfScope(TimeScope::Today, now),
                       kRowCount, [weak, fetch](const std::optional<SharedBoard>& board) {
                         if (auto self = std::static_pointer_cast<LeaderboardViewController>(weak.lock()))
                           self->showSharedBoard(fetch, board);
                       });
  } else {
    _board->setNotice({});
  }
  for (int i = 0; i < LeaderboardView::kScopeCount; ++i) {
    _scopeButtons[i]->setTitleColor(_board->scopeTitleColor(i == selected), ui::ControlStateNormal);
    _scopeButtons[i]->setTitleColor(_board->scopeTitleColor(i == selected).withAlpha(0.5),
                                    ui::ControlStateHighlighted);
  }
}

void LeaderboardViewController::showSharedBoard(std::uint64_t fetch, const std::optional<SharedBoard>& board) {
  // A newer reload has already put its own rows and notice on the screen, and an older answer must
  // not overwrite them.
  if (fetch != _fetches || !_board) return;
  // Only the notice changes here, so the local rows that reloadData put up stay.
  if (!board) {
    _board->setNotice(localized("Shared board unreachable"));
    return;
  }
  auto& service = GameService::shared();
  std::string alias = service.alias();
  // The name the service holds comes first; the local player's stands in while there is none.
  if (alias.empty()) alias = LocalPlayer::localPlayer().alias();
  auto rows = sharedRows(*board, service.playerID(), service.submissions(), alias, kRowCount);
  std::string traced;
  for (auto& row : rows) traced += (traced.empty() ? "" : "|") + std::to_string(row.rank) + ":" + row.player + ":" + row.score;
  detail::trace("leaderboard shared " + std::string(serviceScopeName(_timeScope)) + " " + traced);
  _board->setNotice({});
  _board->setEmptyMessage(rows.empty() ? localized("No scores yet") : std::string());
  _board->setRows(std::move(rows));
}

void LeaderboardViewController::scopeButtonPressed(TimeScope scope) { setTimeScope(scope); }

bool LeaderboardViewController::escapeKeyPressed() {
  auto keep = shared_from_this();  // the delegate dismisses the screen
  doneButtonPressed();
  return true;
}

void LeaderboardViewController::doneButtonPressed() {
  if (_leaderboardDelegate) {
    _leaderboardDelegate->leaderboardViewControllerDidFinish(*this);
  } else {
    dismissViewControllerAnimated(true);
  }
}

}  // namespace kit::services::games
