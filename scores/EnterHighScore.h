#pragma once
// The name panel that a qualifying score brings up on the board: a congratulation, the score, and a
// one-line field with the last name entered. Return stores the entry, slides the strip away and
// tells the main controller with "Update Scores".

#include <memory>

#include "kit/ui/ImageView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

namespace popsheet {

class EndGame;

class EnterHighScore : public kit::ui::ViewController, public kit::ui::TextFieldDelegate {
 public:
  static constexpr const char* kUpdateScoresNotification = "Update Scores";
  static constexpr const char* kSlideAnimation = "slideInField";
  // Longer names vibrate and are cut back to this many characters at the next edit.
  static constexpr std::size_t kLongestName = 17;

  EnterHighScore();

  // The board: gives the final score and holds the table. Not owned; it outlives the panel.
  void setHighScoreView(EndGame* board) { highScoreView = board; }

  void loadView() override;
  void didReceiveMemoryWarning() override { ViewController::didReceiveMemoryWarning(); }
  void viewDidUnload() {}

  bool textFieldShouldChangeCharactersInRange(kit::ui::TextField& field, kit::ui::TextRange range,
                                              const std::string& string) override;
  bool textFieldShouldPaste(kit::ui::TextField& field, kit::ui::TextRange range, const std::string& string) override;
  bool textFieldShouldReturn(kit::ui::TextField& field) override;
  void saveHighScore();

  kit::ui::TextField* nameField = nullptr;  // held by the entry strip
  kit::ui::TextField* theScore = nullptr;   // held by the root view
  EndGame* highScoreView = nullptr;
  kit::ui::ImageView* textBG = nullptr;     // held by the root view
};

}  // namespace popsheet
