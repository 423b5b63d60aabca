// The leaderboard screen as the player sees it, read back from rendered frames (screen points: the
// screen's view starts below the 20-point status bar): rows by scope, the local player's rows set
// apart, the achievements, the Done button, and a store that fails.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/services/games/LeaderboardView.h"
#include "kit/services/games/LeaderboardViewController.h"
#include "kit/services/games/LocalPlayer.h"
#include "kit/services/games/Score.h"
#include "kit/services/games/Store.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "kit/foundation/Round.h"
#include "kit/services/games/GameService.h"
#include "tests/kit/net/RunLoopPump.h"
#include "tests/kit/services/games/FakeGameService.h"
#include "tests/kit/services/games/GamesTestSupport.h"

using kit::backend::headless::Frame;
using kit::backend::headless::Harness;
using kit::graphics::Color;
using kit::graphics::Rect;
using kit::services::games::GameService;
using kit::services::games::LeaderboardView;
using popsheet::test::pumpUntil;
using kit::services::games::LeaderboardViewController;
using kit::services::games::LeaderboardViewControllerDelegate;
using kit::services::games::LocalPlayer;
using kit::services::games::ScoreRecord;
using kit::services::games::Store;
using kit::services::games::TimeScope;
namespace Screen = kit::ui::Screen;
using namespace games_test;

namespace {

// Fills the store, or a fake service, with scores, presents the leaderboard and turns the rendered
// frame back into rows that can be compared. The harness starts at a fixed local noon and the
// seeded times count back from it, so the edges of today and this week fall at known moments.
// rowsOf() and noticeOf() find texts by position, using the view's own frame functions and the
// height of the status bar. The shared-service test builds on the same fixture and waits for lines
// in the games trace, since replies arrive asynchronously.
constexpr double kHour = 3600;
const Color kGold = Color::colorWithRed(0.980, 0.765, 0.275, 1);

// Noon of a fixed day in the local time zone, so "today" has twelve hours behind it.
double localNoon() {
  // tm counts years from 1900 and months from 0, so this is 11 March 2026. A tm_isdst of -1 has
  // mktime work out whether daylight saving applies, which keeps 12:00 at noon in the zone of the
  // machine.
  std::tm noon{};
  noon.tm_year = 2026 - 1900;
  noon.tm_mon = 2;
  noon.tm_mday = 11;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  return static_cast<double>(std::mktime(&noon));
}

double localMidnight() { return localNoon() - 12 * kHour; }  // no daylight-saving change that morning

// The harness's clock has to start at the same noon that the seeds count from; otherwise the
// scopes would cut off at other moments than the expected rows assume.
Harness::Options atNoon() {
  Harness::Options options;
  options.start = localNoon();
  return options;
}

// Equality covers all five fields, so an expected row that leaves out setApart and note also
// claims that the row is unmarked and has no note.
struct Row {
  std::string rank, player, score;
  bool setApart = false;
  std::string note = {};
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.rank << " | " << r.player << " | " << r.score << (r.setApart ? " | local" : "")
              << (r.note.empty() ? "" : " | " + r.note) << "}";
  }
};

class Delegate : public LeaderboardViewControllerDelegate {
 public:
  std::vector<LeaderboardViewController*> finished;
  bool dismiss = true;
  void leaderboardViewControllerDidFinish(LeaderboardViewController& controller) override {
    finished.push_back(&controller);
    if (dismiss) controller.dismissViewControllerAnimated(true);
  }
};

class LeaderboardTest : public ::testing::Test {
 protected:
  // The harness comes first, so its clock and the fresh store file are in place before the window
  // is made and the local player's alias is read.
  Harness harness{atNoon()};
  StoreFile file;
  std::shared_ptr<kit::ui::Window> window = std::make_shared<kit::ui::Window>(Screen::bounds());
  std::shared_ptr<kit::ui::ViewController> root = std::make_shared<kit::ui::ViewController>();
  Delegate delegate;
  const std::string local = LocalPlayer::localPlayer().alias();

  void SetUp() override {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }

  void seed(const std::string& alias, std::int64_t value, double time, const std::string& category = "board") {
    // The local alias maps to the real player ID, by which the board tells the player's own rows.
    // Others get a made-up one: "Ada" becomes "local:Ada", so two scores under one name belong to
    // one player.
    std::string player = alias == local ? LocalPlayer::localPlayer().playerID() : "local:" + alias;
    ASSERT_FALSE(Store::shared().insertScore({category, player, alias, value, 0, time, false}));
  }

  // Scope and category are set before presenting, so the first load already uses them. Presenting
  // without animation puts the board in place for the next render().
  std::shared_ptr<LeaderboardViewController> show(TimeScope scope, const std::string& category = "board") {
    auto board = std::make_shared<LeaderboardViewController>();
    board->setLeaderboardDelegate(&delegate);
    board->setTimeScope(scope);
    board->setCategory(category);
    root->presentViewController(board, false);
    return board;
  }

  // The score rows on screen: rank, player and score by their row's band, and whether the row is
  // set apart (the gold marker at its left end and the name in bold).
  std::vector<Row> rowsOf(const Frame& frame) {
    // Keyed by band, so the rows come out from top to bottom whatever order the texts were drawn
    // in, and a band without text gives no row.
    std::map<int, Row> rows;
    std::map<int, bool> boldName;
    for (const auto& t : frame.texts) {
      if (t.layoutRect.width() > 200) continue;  // the notice across the card
      for (int i = 0; i < LeaderboardView::kRowCount; ++i) {
        Rect band = LeaderboardView::rowFrame(i).offset(0, Screen::kStatusBarHeight);
        // The lower edge belongs to the next band, so a text on a shared border counts once.
        if (t.rect.midY() < band.minY() || t.rect.midY() >= band.maxY()) continue;
        Row& row = rows[i];
        // The columns are told apart by where a text's layout box lies, tested from left to right:
        // a middle left of 48 is the rank, then a start before 140 the player, before 218 the
        // note, and the rest the score. The order matters, since a rank would pass the later tests
        // too.
        if (t.layoutRect.midX() < 48) {
          row.rank = t.text;
        } else if (t.layoutRect.minX() < 140) {
          row.player = t.text;
          boldName[i] = t.fontName == "System-Bold";
        } else if (t.layoutRect.minX() < 218) {
          row.note = t.text;
        } else {
          row.score = t.text;
        }
      }
    }
    std::vector<Row> out;
    const double s = frame.image->scale();
    for (auto& [i, row] : rows) {
      Rect band = LeaderboardView::rowFrame(i).offset(0, Screen::kStatusBarHeight);
      // Image coordinates are points times scale, so at scale 2 the marker at 7.5 points is read
      // at pixel 15.
      Color marker = frame.image->pixelAt(static_cast<int>(7.5 * s), static_cast<int>(band.midY() * s));
      row.setApart = marker.isClose(kGold, 0.08);
      // Marker and bold name must agree in both directions, and this is checked wherever a test
      // reads rows. A row without a name counts as not bold.
      EXPECT_EQ(boldName[i], row.setApart) << row;
      out.push_back(row);
    }
    return out;
  }

  // The line across the rows' card, if one is drawn there.
  std::string noticeOf(const Frame& frame) {
    // The card spans the first row's band to the last one's in the view's coordinates, so a text's
    // position loses the status bar's height first. The width test is the reverse of the one in
    // rowsOf(), so no text is both row and notice.
    Rect card = LeaderboardView::rowFrame(0).unionWith(LeaderboardView::rowFrame(LeaderboardView::kRowCount - 1));
    for (const auto& t : frame.texts) {
      double y = t.rect.midY() - Screen::kStatusBarHeight;
      if (t.layoutRect.width() > 200 && y > card.minY() && y < card.maxY()) return t.text;
    }
    return {};
  }

  void tapScope(int index) {
    Rect button = LeaderboardView::scopeButtonFrame(index).offset(0, Screen::kStatusBarHeight);
    harness.tap(button.midX(), button.midY());
  }

  void tapDone() {
    Rect button = LeaderboardView::doneButtonFrame().offset(0, Screen::kStatusBarHeight);
    harness.tap(button.midX(), button.midY());
  }
};

TEST_F(LeaderboardTest, RowsFollowTheScopeBestFirstWithTheLocalPlayersSetApart) {
  const double now = localNoon();
  seed(local, 150, now - 1 * kHour);
  seed("Ada", 900, now - 13 * kHour);   // yesterday evening
  seed("Grace", 300, localMidnight());  // the first moment of today
  // One second before midnight, this score is outside today but inside the week; together with
  // Grace's it pins the boundary to the second, with midnight itself included.
  seed("Linus", 500, localMidnight() - 1);
  // Reported under a name the player had then: the player's own rows show the player's name now.
  ASSERT_FALSE(Store::shared().insertScore(
      {"board", LocalPlayer::localPlayer().playerID(), "an old name", 700, 0, now - 72 * kHour, false}));
  seed("Ken", 1000, now - 8 * 24 * kHour);  // older than a week
  seed("Ada", 5000, now, "another.board");

  const std::vector<Row> today = {{"1", "Grace", "300"}, {"2", local, "150", true}};
  const std::vector<Row> week = {{"1", "Ada", "900"},
                                 {"2", local, "700", true},
                                 {"3", "Linus", "500"},
                                 {"4", "Grace", "300"},
                                 {"5", local, "150", true}};
  std::vector<Row> allTime = week;
  allTime.insert(allTime.begin(), Row{"0", "Ken", "1000"});
  for (int i = 0; i < static_cast<int>(allTime.size()); ++i) allTime[i].rank = std::to_string(i + 1);

  show(TimeScope::Week);
  Frame frame = harness.render();
  EXPECT_EQ(rowsOf(frame), week);
  // The scope it opened on is the lit one: its title is dark on gold, the others light.
  ASSERT_NE(frame.find("This Week"), nullptr);
  ASSERT_NE(frame.find("Today"), nullptr);
  EXPECT_LT(frame.find("This Week")->color.red, 0.3);
  EXPECT_GT(frame.find("Today")->color.red, 0.8);

  tapScope(0);
  EXPECT_EQ(rowsOf(harness.render()), today);
  tapScope(2);
  frame = harness.render();
  EXPECT_EQ(rowsOf(frame), allTime);
  EXPECT_LT(frame.find("All Time")->color.red, 0.3);

  EXPECT_EQ(harness.traceOf("games"),
            (std::vector<std::string>{"games leaderboard board week", "games leaderboard board today",
                                      "games leaderboard board alltime"}));
}

TEST_F(LeaderboardTest, OnlyTheTopTenAreListed) {
  // The scores run from 10 to 120 and grow with the number, so the ten best are P12 down to P3,
  // and P2 and P1 fall off.
  for (int i = 1; i <= 12; ++i) seed("P" + std::to_string(i), i * 10, localNoon() - i);
  show(TimeScope::Today);
  auto rows = rowsOf(harness.render());
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front(), (Row{"1", "P12", "120"}));
  EXPECT_EQ(rows.back(), (Row{"10", "P3", "30"}));
}

TEST_F(LeaderboardTest, AchievementsShowTheirTitlesAndProgress) {
  const std::string player = LocalPlayer::localPlayer().playerID();
  Store::AchievementUpdate update;
  for (auto [id, percent] : std::vector<std::pair<std::string, double>>{
           {"board.casual", 24}, {"board.double", 100}, {"board.serious", 10.02}, {"board.addicted", 250}}) {
    ASSERT_FALSE(Store::shared().reportAchievement(id, player, percent, localNoon(), update));
  }
  ASSERT_FALSE(Store::shared().reportAchievement("board.achiever", "local:someone-else", 100, localNoon(), update));
  show(TimeScope::Today);
  Frame frame = harness.render();

  // Each title has its percentage on its own line of its cell.
  auto percentBeside = [&frame](const std::string& title) -> std::string {
    // The limits tie a percentage to its title: its middle is within 4 points of the title's
    // height, and it starts to the right, less than 150 points away. The bracketed results name
    // what was missing when a comparison fails.
    const auto* t = frame.find(title);
    if (!t) return "(no " + title + ")";
    for (const auto& other : frame.texts) {
      if (other.text.ends_with("%") && std::abs(other.rect.midY() - t->rect.midY()) < 4 &&
          other.rect.minX() > t->rect.minX() && other.rect.minX() - t->rect.minX() < 150) {
        return other.text;
      }
    }
    return "(no percentage)";
  };
  EXPECT_NE(frame.find("Achievements"), nullptr);
  EXPECT_EQ(percentBeside("Casual Popper"), "24%");
  EXPECT_EQ(percentBeside("Double Trouble"), "100%");
  EXPECT_EQ(percentBeside("Serious Popper"), "10%");
  EXPECT_EQ(percentBeside("Addicted"), "100%");  // progress past 100 shows as full
  EXPECT_EQ(frame.find("Achiever"), nullptr);    // someone else's
}

TEST_F(LeaderboardTest, DoneTellsTheDelegateWhichDismissesTheScreen) {
  auto board = show(TimeScope::Today);
  // The test's hold on the controller keeps the view alive through the dismissal, so the pointer
  // can still be asked for its place in the window afterwards.
  auto* view = board->view();
  EXPECT_TRUE(view->isDescendantOf(window.get()));
  tapDone();
  ASSERT_EQ(delegate.finished.size(), 1u);
  EXPECT_EQ(delegate.finished[0], board.get());
  harness.advance(kit::ui::ViewController::kPresentationDuration + 0.1);
  EXPECT_FALSE(view->isDescendantOf(window.get()));

  // Without a delegate the screen closes itself.
  board = show(TimeScope::Today);
  board->setLeaderboardDelegate(nullptr);
  view = board->view();
  tapDone();
  harness.advance(kit::ui::ViewController::kPresentationDuration + 0.1);
  EXPECT_FALSE(view->isDescendantOf(window.get()));
  EXPECT_EQ(delegate.finished.size(), 1u);
}

TEST_F(LeaderboardTest, WithoutACategoryTheDefaultLeaderboardIsShown) {
  seed("Ada", 10, localNoon() - 5, "older.board");
  kit::services::games::Score score("board");
  score.setValue(33);
  score.setShouldSetDefaultLeaderboard(true);
  score.reportScoreWithCompletionHandler(nullptr);
  harness.advance(0);  // the report is stored on the games services' thread
  harness.clearRecords();
  show(TimeScope::AllTime, "");
  EXPECT_EQ(rowsOf(harness.render()), (std::vector<Row>{{"1", local, "33", true}}));
  EXPECT_EQ(harness.traceOf("games"), (std::vector<std::string>{"games leaderboard board alltime"}));
}

TEST_F(LeaderboardTest, AFailingStoreShowsAnEmptyBoardThatStillCloses) {
  seed("Ada", 900, localNoon());
  Store::shared().close();
  // Index 2 is the newer-version entry, so this depends on the order of storeFaults(). The store
  // is closed first because the fault removes and replaces its file.
  auto undo = storeFaults()[2].make(file);  // a newer version: refused, left as it is
  auto board = show(TimeScope::Today);
  Frame frame = harness.render();
  EXPECT_TRUE(rowsOf(frame).empty());
  EXPECT_NE(frame.find("Leaderboard"), nullptr);
  EXPECT_EQ(frame.find(kit::foundation::Bundle::mainBundle().localizedStringForKey("No scores yet")), nullptr)
      << "a store that failed cannot say there are none";
  EXPECT_EQ(harness.traceOf("games"),
            (std::vector<std::string>{"games leaderboard board today", "games error leaderboard store version 7 unknown"}));
  tapDone();
  EXPECT_EQ(delegate.finished.size(), 1u);
  undo();
}

// Only rows that exist are drawn, on a card that ends with them; with none at all, a friendly line
// stands in their place. A game's appearance colours the screen.
TEST_F(LeaderboardTest, OnlyRowsThatExistAreDrawnAndNoneGivesAFriendlyLine) {
  LeaderboardView::Appearance look = LeaderboardView::defaultAppearance();
  look.background = Color::colorWithRed(0.2, 0.4, 0.6, 1);
  look.card = Color::colorWithRed(0.95, 0.93, 0.88, 1);
  look.cardEdge = look.card;
  const std::string none = kit::foundation::Bundle::mainBundle().localizedStringForKey("No scores yet");
  auto colourAt = [](const Frame& frame, Rect band) {
    const double s = frame.image->scale();
    return frame.image->pixelAt(static_cast<int>(160 * s), static_cast<int>(band.midY() * s));
  };
  auto band = [](int i) { return LeaderboardView::rowFrame(i).offset(0, Screen::kStatusBarHeight); };

  auto board = show(TimeScope::Today);
  board->setAppearance(look);
  Frame empty = harness.render();
  for (const auto& t : empty.texts) {
    if (t.rect.midY() >= band(0).minY() && t.rect.midY() < band(LeaderboardView::kRowCount - 1).maxY()) {
      EXPECT_EQ(t.text, none) << "no row of nothing";
    }
  }
  const auto* line = empty.find(none);
  ASSERT_NE(line, nullptr);
  EXPECT_GE(line->rect.minY(), band(0).minY());
  // The line has to fit in the first two bands, which is why band 3 below can be expected to show
  // the background.
  EXPECT_LE(line->rect.maxY(), band(1).maxY());
  EXPECT_TRUE(colourAt(empty, band(0)).isClose(look.card, 0.02)) << "the line stands on the card";
  EXPECT_TRUE(colourAt(empty, band(3)).isClose(look.background, 0.02)) << "no empty rows below it";
  if (const char* dir = std::getenv("POPSHEET_SHOTS_DIR")) {
    EXPECT_TRUE(harness.screenshot(std::filesystem::path(dir) / "leaderboard-empty.png"));
  }
  board->dismissViewControllerAnimated(false);

  seed("Ada", 120, localNoon() - kHour);
  seed(local, 80, localNoon() - kHour);
  board = show(TimeScope::Today);
  board->setAppearance(look);
  Frame two = harness.render();
  EXPECT_EQ(rowsOf(two), (std::vector<Row>{{"1", "Ada", "120"}, {"2", local, "80", true}}));
  EXPECT_EQ(two.find(none), nullptr);
  EXPECT_TRUE(colourAt(two, band(0)).isClose(look.card, 0.02));
  EXPECT_TRUE(colourAt(two, band(3)).isClose(look.background, 0.02)) << "the card ends with the last row";
}

TEST_F(LeaderboardTest, AFullScreenFitsTheApplicationAreaWithoutOverlapsInEveryLanguage) {
  const double now = localNoon();
  // Eleven scores for ten places: Ada Lovelace's 640 is the one left out. The local player has
  // three rows, and the long name ranks sixth, which is rows[5] below.
  const std::vector<std::pair<std::string, std::int64_t>> players = {
      {"Ada Lovelace", 1284}, {local, 1203},           {"Grace Hopper", 1177},
      {"Linus", 1090},        {local, 1012},           {"Bartholomew Quincy Featherstonehaugh", 998},
      {"Ken", 951},           {"Barbara Liskov", 903}, {local, 877},
      {"Dennis", 802},        {"Ada Lovelace", 640}};
  for (std::size_t i = 0; i < players.size(); ++i) seed(players[i].first, players[i].second, now - 2 * kHour - i * 60);
  const std::string player = LocalPlayer::localPlayer().playerID();
  Store::AchievementUpdate update;
  for (auto [id, percent] : std::vector<std::pair<std::string, double>>{{"board.casual", 100},
                                                                        {"board.serious", 48.6},
                                                                        {"board.addicted", 4.86},
                                                                        {"board.double", 100},
                                                                        {"board.consistent", 0},
                                                                        {"board.achiever", 100}}) {
    ASSERT_FALSE(Store::shared().reportAchievement(id, player, percent, now, update));
  }

  auto& bundle = kit::foundation::Bundle::mainBundle();
  // The bundle is shared by the whole process, so the language goes back in a destructor: a failed
  // ASSERT_EQ returns from the middle of the loop, and other tests look for English texts.
  struct BackToEnglish {
    kit::foundation::Bundle& bundle;
    ~BackToEnglish() { bundle.setLanguages({"en"}); }
  } backToEnglish{bundle};
  for (std::string language : {"de", "fr", "en"}) {
    SCOPED_TRACE(language);
    bundle.setLanguages({language});
    auto board = show(TimeScope::Week);
    Frame frame = harness.render();
    auto rows = rowsOf(frame);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_TRUE(rows[5].player.ends_with("\u2026")) << rows[5];  // the long name is cut, not run into its score

    Rect area = Screen::applicationFrame();
    // Counted so that the loop can't pass on a frame with texts missing; the total expected below
    // is 48.
    int inArea = 0;
    for (std::size_t i = 0; i < frame.texts.size(); ++i) {
      const auto& a = frame.texts[i];
      if (a.rect.minY() < area.minY()) continue;  // the status bar's own texts
      ++inArea;
      EXPECT_GE(a.rect.minX(), area.minX()) << a.text;
      EXPECT_LE(a.rect.maxX(), area.maxX()) << a.text;
      EXPECT_LE(a.rect.maxY(), area.maxY()) << a.text;
      // Starting at i + 1 compares a pair once. The inner loop doesn't skip the status bar, so an
      // overlap with a status text that comes later in the list is caught too.
      for (std::size_t j = i + 1; j < frame.texts.size(); ++j) {
        EXPECT_FALSE(a.rect.intersects(frame.texts[j].rect)) << a.text << " overlaps " << frame.texts[j].text;
      }
    }
    // Title, Done, three scopes, 30 row cells, the section title and six cells of two texts.
    EXPECT_EQ(inArea, 1 + 1 + 3 + 30 + 1 + 12);
    if (const char* dir = std::getenv("POPSHEET_SHOTS_DIR")) {
      EXPECT_TRUE(harness.screenshot(std::filesystem::path(dir) /
                                     ("leaderboard" + (language == "en" ? "" : "-" + language) + ".png")));
    }
    board->dismissViewControllerAnimated(false);
  }
}

// With the shared leaderboard service: the top of the board, the rows around the player's own
// rank far below it, a round the service is still checking (or has refused) without a rank, and
// the local rows with one line when the service cannot be reached.
class SharedLeaderboardTest : public LeaderboardTest {
 protected:
  // Runs before the fixture's members are destroyed, so the service stops while the store file and
  // the harness still exist, also when a test ends early.
  ~SharedLeaderboardTest() override { GameService::shared().stop(); }

  void start(FakeGameService& service) {
    popsheet::test::PostWaiter::installed();
    // The account file sits in the test's own folder, so the client starts without a token and
    // registers with the fake. The alias Ann is what the board must show for the player, whatever
    // name the service has.
    GameService::shared().start({.serviceURL = service.url(),
                                 .category = "board",
                                 .alias = [] { return std::string("Ann"); },
                                 .accountFile = file.folder() / "service-player.json"});
  }
  // Whether a games trace line starting with PREFIX came after the first SINCE lines.
  bool traced(const std::string& prefix, std::size_t since = 0) {
    auto lines = harness.traceOf("games");
    // The trace grows over the cases of a test, so SINCE hides lines left by earlier ones; without
    // it a wait would end at once on an old line.
    for (std::size_t i = since; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return true;
    return false;
  }
};

TEST_F(SharedLeaderboardTest, TheSharedBoardShowsTheTopThePlayersRankAndWhatIsBeingChecked) {
  struct Case {
    std::string name;
    FakeGameService::Mode mode;
    bool verifies;
    bool submits;
    std::vector<Row> rows;
    std::string notice;
  };
  const std::vector<Row> top7 = {{"1", "Zed", "300"}, {"2", "Yul", "290"}, {"3", "Xia", "280"}, {"4", "Wim", "270"},
                                 {"5", "Val", "260"}, {"6", "Uma", "250"}, {"7", "a player without a name", "240"}};
  auto with = [&](std::vector<Row> more) {
    auto rows = top7;
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
  };
  // Where the service answers, the rows fill ten bands. Seven from the top and three around the
  // player's rank make ten; a pending round takes one more, so Uma at 6 is the last from the top:
  // 6 + 3 + 1.
  const std::vector<Case> cases = {
      {"rank below the top", FakeGameService::Mode::Up, true, false,
       with({{"41", "Sam", "78"}, {"42", "Ann", "77", true}, {"43", "Rob", "76"}}), ""},
      {"being checked", FakeGameService::Mode::Up, false, true,
       {{"1", "Zed", "300"}, {"2", "Yul", "290"}, {"3", "Xia", "280"}, {"4", "Wim", "270"}, {"5", "Val", "260"},
        {"6", "Uma", "250"}, {"41", "Sam", "78"}, {"42", "Ann", "77", true}, {"43", "Rob", "76"},
        {"\u2013", "Ann", "57", true, "being checked"}},
       ""},
      {"unreachable", FakeGameService::Mode::Down, true, false, {{"1", local, "12", true}},
       "The shared board can't be reached: scores on this device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t since = harness.traceOf("games").size();
    auto seen = [&](const std::string& prefix) { return traced(prefix, since); };
    // A new fake per case counts its players from 1 again, so the client is p1 there, which
    // matches the player_id of rank 42 in the board below.
    FakeGameService service;
    // Ten others on top: the first seven stay when the player's three rows take the last bands. One
    // never entered a name; the player's own row on the service still has an old one.
    const char* names[] = {"Zed", "Yul", "Xia", "Wim", "Val", "Uma", "", "Sue", "Ray", "Quin"};
    Value entries = Value::array();
    for (int i = 0; i < 10; ++i)
      entries.push_back({{"rank", i + 1}, {"player_id", "o" + std::to_string(i)}, {"alias", names[i]}, {"score", 300 - 10 * i}});
    service.setBoard(entries, {{"rank", 42}, {"score", 77}},
                     Value::array({{{"rank", 41}, {"player_id", "o41"}, {"alias", "Sam"}, {"score", 78}},
                                   {{"rank", 42}, {"player_id", "p1"}, {"alias", "Annie"}, {"score", 77}},
                                   {{"rank", 43}, {"player_id", "o43"}, {"alias", "Rob"}, {"score", 76}}}));
    service.setVerifies(c.verifies);
    // A score kept on the device: the unreachable case must fall back to it, and the other two
    // must not mix it into the shared rows.
    seed(local, 12, localNoon() - kHour);
    start(service);
    // An issued round shows that registration went through. Both need the fake in its Up mode, so
    // the case's mode is set later.
    ASSERT_TRUE(pumpUntil([&] { return seen("games service round"); }));
    if (c.submits) {
      auto round = kit::foundation::beginRound();
      ASSERT_TRUE(round.handed);
      // The score is given twice, as the number 57 and in the record, where the fake reads it
      // after "score ". With verifies off the round stays pending, and its 57 becomes the unranked
      // last row.
      kit::foundation::roundFinished({round.seed, true, round.tag, 57, 30, "popsheet-round 1\nscore 57\n"});
      ASSERT_TRUE(pumpUntil([&] { return seen("games service delivered"); }));
    }
    service.setMode(c.mode);

    auto board = show(TimeScope::Today);
    EXPECT_EQ(noticeOf(harness.render()), "Fetching the shared board\u2026");
    // Either line ends the wait, one for an answered board and one for a failed request, so a case
    // that takes the wrong path fails on its rows instead of on a timeout.
    ASSERT_TRUE(pumpUntil([&] {
      return seen("games leaderboard shared") || seen("games service board unreachable");
    }));
    harness.advance(0);
    Frame frame = harness.render();
    EXPECT_EQ(rowsOf(frame), c.rows);
    EXPECT_EQ(noticeOf(frame), c.notice);
    // In Down mode the fake answers 503 before it records a request, so the list would be empty.
    if (c.mode == FakeGameService::Mode::Up) {
      auto requests = service.boardRequests();
      ASSERT_FALSE(requests.empty());
      EXPECT_NE(requests[0].find("scope=today&limit=10&day_start=" +
                                 std::to_string(static_cast<long long>(localMidnight()))),
                std::string::npos)
          << requests[0];
    }
    if (const char* dir = std::getenv("POPSHEET_SHOTS_DIR")) {
      std::string name = c.name;
      std::replace(name.begin(), name.end(), ' ', '-');
      EXPECT_TRUE(harness.screenshot(std::filesystem::path(dir) / ("shared-leaderboard-" + name + ".png")));
    }
    board->dismissViewControllerAnimated(false);
    harness.advance(1);
    // The service is stopped before its account file is deleted, and the next case registers anew
    // with its own fake. The store file goes too: each case seeds the local 12 again, and
    // leftovers would give the unreachable case three such rows instead of one. setPath() comes
    // before the removal, so the open store lets go of the file first.
    GameService::shared().stop();
    std::filesystem::remove(file.folder() / "service-player.json");
    Store::shared().setPath(file.path());
    std::filesystem::remove(file.path());
    Store::shared().setPath(file.path());
  }
}

}  // namespace
