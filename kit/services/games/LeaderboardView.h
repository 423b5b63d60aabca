#pragma once
// What the leaderboard screen draws: the title bar, the three-way scope switch, the score rows that
// exist, up to ten, on a card (the local player's set apart; a friendly line when there are none)
// and the achievements with their progress on a second card. It holds only what it is given;
// LeaderboardViewController reads the store and places the buttons over the drawing. Its colours
// and fonts are an Appearance: the kit's own by default, the game's when it hands one.
//
// Laid out for the 320 x 460 application area; every position is in the view's own points.

#include <string>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/View.h"

namespace kit::services::games {

class LeaderboardView : public ui::View {
 public:
  struct Row {
    int rank = 0;  // 0: no rank (a score not on the board, drawn with a dash)
    std::string player;
    std::string score;
    bool isLocalPlayer = false;
    std::string note{};      // a short word after the name ("being checked"), muted
    bool gapBefore = false;  // rows above were left out: a dotted line over this one
  };
  struct AchievementItem {
    std::string title;
    double percentComplete = 0;  // as stored, may pass 100
    bool completed = false;
  };

  static constexpr int kRowCount = 10;
  static constexpr int kAchievementCount = 6;  // two columns of three
  static constexpr int kScopeCount = 3;

  struct Appearance {
    graphics::Color background;
    graphics::Color bar, barEdge, title;           // the title bar and its title
    graphics::Color accent, onAccent;              // Done, the chosen scope, the local player, progress
    graphics::Color segment, segmentTitle;         // the scope switch's track and its other titles
    graphics::Color card, cardEdge;                // behind the rows and the achievements (clear: none)
    graphics::Color text, muted, stripe, highlight;  // rows: names and scores, ranks past 3, every other
                                                     // row, the local player's band
    graphics::Color sectionTitle, cell, track;     // the achievements' title, their cells, progress tracks
    graphics::Color accentText;                    // the local player's score, completed achievements
    bool rankDiscs = false;                        // ranks on gold, silver, bronze and plain discs
    std::string titleFont;                         // a font name; empty: the bold system font
    double titleFontSize = 18;
    std::string sectionFont;
    double sectionFontSize = 13;
  };
  // The kit's own look: a dark slate screen with one gold accent.
  static Appearance defaultAppearance();

  // Where the buttons go.
  static graphics::Rect doneButtonFrame();
  static graphics::Rect scopeButtonFrame(int index);
  // Row I's band (0 at the top).
  static graphics::Rect rowFrame(int index);
  explicit LeaderboardView(graphics::Rect frame);

  const Appearance& appearance() const { return _appearance; }
  void setAppearance(Appearance appearance);
  // The buttons' title colours, to match the drawing beneath them.
  graphics::Color scopeTitleColor(bool selected) const;
  graphics::Color doneTitleColor() const;

  void setTitle(std::string title);
  void setRows(std::vector<Row> rows);
  // Drawn on the rows' card when there are no rows; empty draws nothing there (a store that failed).
  void setEmptyMessage(std::string message);
  // One line on the rows' card under the rows (where the last row would be): where the rows come
  // from when it matters ("The shared board cannot be reached"). Empty: none, ten rows fit.
  void setNotice(std::string notice);
  const std::string& notice() const { return _notice; }
  void setAchievementsTitle(std::string title);
  void setAchievements(std::vector<AchievementItem> achievements);
  void setSelectedScope(int index);
  int selectedScope() const { return _selectedScope; }

  void drawRect(graphics::Rect rect) override;

 private:
  std::string _title;
  std::string _achievementsTitle;
  Appearance _appearance = defaultAppearance();
  std::string _emptyMessage;
  std::string _notice;
  std::vector<Row> _rows;
  std::vector<AchievementItem> _achievements;
  int _selectedScope = 0;
};

}  // namespace kit::services::games
