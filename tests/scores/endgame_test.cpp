// The end-game board as the player sees it: headers, the final score, the table's rows with their
// name cuts, and the Game Center button, read back from the rendered frame's texts (screen points,
// so board y + 20).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Preferences.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "scores/EndGame.h"
#include "style/BoardRows.h"

using kit::backend::headless::Frame;
using kit::foundation::Preferences;
using kit::foundation::Value;
using kit::graphics::Color;
using kit::graphics::DrawnText;
using kit::graphics::Rect;
namespace Screen = kit::ui::Screen;
using popsheet::EndGame;
using popsheet::HighScoreList;
using popsheet::HighScoreTable;

namespace {

constexpr double kStatusBar = 20;

enum class Align { Left, Center, Right };

// The line box sits in the given rectangle as the alignment puts it.
::testing::AssertionResult alignedIn(const DrawnText& t, Align align) {
  const Rect& box = t.rect;
  const Rect& r = t.layoutRect;
  double off = align == Align::Left ? box.minX() - r.minX() : align == Align::Center ? box.midX() - r.midX() : box.maxX() - r.maxX();
  if (std::abs(off) < 0.5) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << t.text << "\" is " << off << " points off its alignment";
}

struct Row {
  std::string rank, name, score;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.rank << " | " << r.name << " | " << r.score << "}";
  }
};

double rowY(int i) { return popsheet::style::boardRowY(i) + kStatusBar; }

// A name too wide for the player column is drawn smaller (down to 12 points) in a rectangle that
// clips it short of the score; it keeps the row's baseline, so it sits a little lower than the row.
constexpr double kSmallestName = 12;
bool isShrunkName(const kit::graphics::DrawnText& t) {
  return !t.atPoint && t.layoutRect.minX() == 87 && t.fontSize >= kSmallestName && t.fontSize < 18;
}

// The table rows drawn on the board, by screen y, each cell checked for its place, font and colour.
std::map<double, Row> rowsOf(const Frame& frame) {
  std::map<double, Row> rows;
  for (const auto& t : frame.texts) {
    double y = t.layoutRect.minY();
    if (t.fontName != "System-Bold" || y < kStatusBar) continue;  // not the status bar's clock
    if (isShrunkName(t)) y = rowY(static_cast<int>(std::lround((y - rowY(0)) / popsheet::style::kBoardRowSpacing)));
    if (!isShrunkName(t)) {
      EXPECT_EQ(t.fontSize, 18) << t.text;
    }
    EXPECT_TRUE(t.color.isClose(Color::darkGrayColor(), 1e-9)) << t.text;
    Row& row = rows[y];
    if ((t.atPoint || isShrunkName(t)) && t.layoutRect.minX() == 87) {
      row.name = t.text;
    } else if (!t.atPoint && t.layoutRect == Rect(30, y, 50, 40)) {
      row.rank = t.text;
      EXPECT_TRUE(alignedIn(t, Align::Center));
    } else if (!t.atPoint && t.layoutRect == Rect(180, y, 100, 40)) {
      row.score = t.text;
      EXPECT_TRUE(alignedIn(t, Align::Right));
    } else {
      ADD_FAILURE() << "stray row text \"" << t.text << "\" at " << t.layoutRect.minX() << ", " << y;
    }
  }
  return rows;
}


class EndGameTest : public ::testing::Test {
 protected:
  kit::backend::headless::Harness harness;
  std::shared_ptr<kit::ui::Window> window = std::make_shared<kit::ui::Window>(Screen::bounds());
  std::shared_ptr<EndGame> board;

  void SetUp() override {
    Preferences::standardUserDefaults().removeObjectForKey(HighScoreTable::kTopScoresKey);
    window->makeKeyAndVisible();
  }

  // The board as the main controller builds it, reading STORED as the saved table.
  EndGame& show(std::optional<Value> stored = std::nullopt, Rect frame = Screen::applicationFrame()) {
    if (stored) Preferences::standardUserDefaults().setObject(*stored, HighScoreTable::kTopScoresKey);
    board = std::make_shared<EndGame>(frame);
    window->addSubview(board);
    return *board;
  }

  Frame showTable(HighScoreList table) {
    board->setHighScores(std::move(table));
    board->setNeedsDisplay();
    return harness.render();
  }
};

Value storedTable(std::initializer_list<std::pair<const char*, int>> entries) {
  Value v = Value::array();
  for (auto& [name, score] : entries) v.push_back(HighScoreTable::entry(name, score));
  return v;
}

TEST_F(EndGameTest, HeadersAndFinalScoreAreDrawnInTheirFontsColoursAndPlaces) {
  show();
  struct Header {
    const char* text;
    Rect rect;  // in board points
    double size;
    Color color;
    Align align;
  };
  const Header headers[] = {
      {"RANK", Rect(5, 87, 100, 30), 17, Color::brownColor(), Align::Center},
      {"PLAYER", Rect(90, 87, 200, 30), 17, Color::brownColor(), Align::Left},
      {"SCORE", Rect(130, 87, 150, 30), 17, Color::brownColor(), Align::Right},
      {"Final Score", Rect(0, 12, 193, 30), 24, Color::whiteColor(), Align::Right},
  };
  Frame frame = harness.render();
  for (const auto& h : headers) {
    SCOPED_TRACE(h.text);
    const DrawnText* t = frame.find(h.text);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->atPoint);
    EXPECT_EQ(t->layoutRect, h.rect.offset(0, kStatusBar));
    EXPECT_EQ(t->fontName, "SignPainter-HouseBrush");
    EXPECT_EQ(t->fontSize, h.size);
    EXPECT_TRUE(t->color.isClose(h.color, 1e-9));
    EXPECT_TRUE(alignedIn(*t, h.align));
  }

  // The score: plain digits at (203, 13), "0" before the first round, all five digits later; the
  // paid edition's message below the table follows it. A new score redraws these, not the board.
  const auto drawnBoard = board->contentVersion();
  for (std::int32_t score : {0, 12345, -7}) {
    SCOPED_TRACE(score);
    if (score != 0) board->setFinalScore(score);
    frame = harness.render();
    const DrawnText* message = frame.find(board->competitionMessage());
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->text.find(std::to_string(score) + " pops"), std::string::npos) << message->text;
    EXPECT_EQ(message->layoutRect, Rect(83, 344 + kStatusBar, 186, 50));
    const DrawnText* t = frame.find(std::to_string(score));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->atPoint);
    EXPECT_EQ(t->layoutRect.origin, (kit::graphics::Point{203, 13 + kStatusBar}));
    EXPECT_EQ(t->fontName, "DBLCDTempBlack");
    EXPECT_EQ(t->fontSize, 22);
    EXPECT_TRUE(t->color.isClose(Color::colorWithRed(1, 0.61, 0, 1), 1e-9));
  }
  EXPECT_EQ(board->contentVersion(), drawnBoard) << "the backdrop, headers and table are not drawn again";
}

TEST_F(EndGameTest, BuiltInTableDrawsFiveRankedRows) {
  show();
  auto rows = rowsOf(harness.render());
  const std::map<double, Row> expected = {
      {rowY(0), {"1", "Professional", "220"}}, {rowY(1), {"2", "Excellent", "200"}},
      {rowY(2), {"3", "Very Good", "180"}},    {rowY(3), {"4", "Well Done", "100"}},
      {rowY(4), {"5", "Easy", "60"}},
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(EndGameTest, RowsFollowTheTableUpToFive) {
  show(storedTable({{"Ann", 300}, {"Bo", 250}, {"Cy", 12345}}));
  EXPECT_EQ(rowsOf(harness.render()), (std::map<double, Row>{{rowY(0), {"1", "Ann", "300"}},
                                                             {rowY(1), {"2", "Bo", "250"}},
                                                             {rowY(2), {"3", "Cy", "12345"}}}));

  // A stored table of seven draws its first five.
  HighScoreList seven;
  for (int i = 0; i < 7; ++i) seven.push_back(HighScoreTable::entry("P" + std::to_string(i), 100 - i));
  auto rows = rowsOf(showTable(seven));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.rbegin()->first, rowY(4));
  EXPECT_EQ(rows.rbegin()->second, (Row{"5", "P4", "96"}));

  // An empty table (after "CLEAR") draws no row, and the rest of the board still.
  Frame frame = showTable({});
  EXPECT_TRUE(rowsOf(frame).empty());
  for (const char* text : {"RANK", "PLAYER", "SCORE", "Final Score", "0"}) EXPECT_NE(frame.find(text), nullptr) << text;
}

TEST_F(EndGameTest, EntriesWithoutANameOrAScoreLeaveThoseCellsBlank) {
  show(Value::array({
      Value({{"Name", "Text score"}, {"Score", "150"}}),
      Value(42),
      Value({{"Score", 90}}),
  }));
  EXPECT_EQ(rowsOf(harness.render()), (std::map<double, Row>{{rowY(0), {"1", "Text score", ""}},
                                                             {rowY(1), {"2", "", ""}},
                                                             {rowY(2), {"3", "", "90"}}}));
}

TEST_F(EndGameTest, LongNamesAreCutToSeventeenUnitsOnACharacterBoundary) {
  show();
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  struct Case {
    std::string name;
    std::string drawn;
  };
  const Case cases[] = {
      {std::string(17, 'a'), std::string(17, 'a')},
      {std::string(18, 'b'), std::string(18, 'b')},
      {std::string(19, 'c'), std::string(17, 'c')},
      {std::string(40, 'd'), std::string(17, 'd')},
      {std::string(16, 'e') + smile, std::string(16, 'e') + smile},           // 18 units: whole
      {std::string(16, 'f') + smile + "g", std::string(16, 'f')},             // the 17th unit is half the emoji
      {std::string(15, 'h') + smile + "ijk", std::string(15, 'h') + smile},   // the emoji ends at 17
      {"\xC3\xA9" + std::string(18, 'j'), "\xC3\xA9" + std::string(16, 'j')},  // two bytes, one unit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = rowsOf(showTable({HighScoreTable::entry(c.name, 100)}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->second.name, c.drawn);
  }
}

// A name wider than the player column is kept inside it: smaller, down to 12 points, then clipped
// short of the score, whatever the score's width. A name that fits is drawn as always.
TEST_F(EndGameTest, NamesStayInsideThePlayerColumn) {
  show();
  struct Case {
    std::string name;
    int score;
    bool shrunk;
  };
  const Case cases[] = {
      {"Ed", 101, false},
      {"Marie Dupont", 187, false},
      {"Marie-Am\xC3\xA9lie Dubo", 187, true},  // 17 characters: touched the score before
      {"Bartholomew Quince", 198, true},
      {std::string(18, 'W'), 1212, true},  // at 12 points still too wide: clipped
      {std::string(18, 'W'), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = showTable({HighScoreTable::entry(c.name, c.score)});
    const kit::graphics::DrawnText *name = nullptr, *score = nullptr;
    for (const auto& t : frame.texts) {
      if (t.text == c.name) name = &t;
      if (t.text == std::to_string(c.score) && t.layoutRect.minX() == 180) score = &t;
    }
    ASSERT_NE(name, nullptr);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(!name->atPoint, c.shrunk);
    EXPECT_GE(name->fontSize, kSmallestName);
    // The clipping rectangle of a shrunk name, or the line of one drawn whole, ends short of the score.
    double right = name->atPoint ? name->rect.maxX() : name->layoutRect.maxX();
    EXPECT_LE(right, score->rect.minX() - 4) << "over the score";
    if (c.shrunk) {
      EXPECT_EQ(name->fontSize == kSmallestName, name->rect.width() > name->layoutRect.width());
    }
  }
}

TEST_F(EndGameTest, NewEntryInTheLiveTableShowsAtTheNextRedraw) {
  show();
  board->setFinalScore(150);
  ASSERT_EQ(board->positionForScore(), 3);
  HighScoreTable::insert(board->highScores(), "Ann", board->finalScore());
  board->setNeedsDisplay();
  auto rows = rowsOf(harness.render());
  EXPECT_EQ(rows[rowY(3)], (Row{"4", "Ann", "150"}));
  EXPECT_EQ(rows[rowY(4)], (Row{"5", "Well Done", "100"}));

  board->setFinalScore(99);
  EXPECT_EQ(board->positionForScore(), -1);
}

TEST_F(EndGameTest, ShareAndGameCenterButtonsSitAtTheTopCorners) {
  for (double width : {320.0, 300.0}) {
    SCOPED_TRACE(width);
    show(std::nullopt, Rect(0, 20, width, 460));
    std::vector<kit::ui::Button*> buttons;
    for (auto& v : board->subviews()) {
      if (auto* b = dynamic_cast<kit::ui::Button*>(v.get())) buttons.push_back(b);
    }
    ASSERT_EQ(buttons.size(), 2u);  // this platform has a share sheet: share first, then Game Center
    EXPECT_EQ(buttons[0]->frame(), Rect(3, -3, 46, 44));
    EXPECT_EQ(buttons[1]->frame(), Rect(width - 45, 2, 38, 38));
    for (auto* b : buttons) EXPECT_NE(b->imageForState(kit::ui::ControlStateNormal), nullptr);
    board->removeFromSuperview();
  }
}

TEST_F(EndGameTest, FullBoardDrawsTheBackdropUnderItsTexts) {
  show(storedTable({{"Ann", 212}, {"Bartholomew Quince", 198}, {"Cy", 187}, {"Dee", 150}, {"Ed", 101}}));
  board->setFinalScore(187);
  Frame frame = harness.render();
  EXPECT_EQ(rowsOf(frame).size(), 5u);

  // A point of the backdrop that no text covers shows the image's own pixel.
  auto backdrop = kit::graphics::Image::imageNamed(EndGame::kBackdropImage);
  ASSERT_NE(backdrop, nullptr);
  const double s = frame.image->scale();
  const int bx = 160, by = 440;  // board points
  Color want = backdrop->pixelAt(static_cast<int>(bx * backdrop->scale()), static_cast<int>(by * backdrop->scale()));
  Color got = frame.image->pixelAt(static_cast<int>(bx * s), static_cast<int>((by + kStatusBar) * s));
  EXPECT_EQ(want.alpha, 1);
  EXPECT_TRUE(got.isClose(want, 0.02)) << got.red << " " << got.green << " " << got.blue;

  if (const char* dir = std::getenv("POPSHEET_SHOTS_DIR")) {
    EXPECT_TRUE(harness.screenshot(std::filesystem::path(dir) / "board.png"));
  }
}

}  // namespace
