#pragma once
// What the leaderboard screen draws: the title bar, the three-way scope switch, up to ten score rows
// (the local player's set apart) and the achievements with their progress. It holds only what it is
// given; LeaderboardViewController reads the store and places the buttons over the drawing.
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
    int rank = 0;
    std::string player;
    std::string score;
    bool isLocalPlayer = false;
  };
  struct AchievementItem {
    std::string title;
    double percentComplete = 0;  // as stored, may pass 100
    bool completed = false;
  };

  static constexpr int kRowCount = 10;
  static constexpr int kAchievementCount = 6;  // two columns of three
  static constexpr int kScopeCount = 3;

  // Where the buttons go.
  static graphics::Rect doneButtonFrame();
  static graphics::Rect scopeButtonFrame(int index);
  // Row I's band (0 at the top).
  static graphics::Rect rowFrame(int index);
  // The buttons' title colours, to match the drawing beneath them.
  static graphics::Color scopeTitleColor(bool selected);
  static graphics::Color doneTitleColor();

  explicit LeaderboardView(graphics::Rect frame);

  void setTitle(std::string title);
  void setRows(std::vector<Row> rows);
  void setAchievementsTitle(std::string title);
  void setAchievements(std::vector<AchievementItem> achievements);
  void setSelectedScope(int index);
  int selectedScope() const { return _selectedScope; }

  void drawRect(graphics::Rect rect) override;

 private:
  std::string _title;
  std::string _achievementsTitle;
  std::vector<Row> _rows;
  std::vector<AchievementItem> _achievements;
  int _selectedScope = 0;
};

}  // namespace kit::services::games
