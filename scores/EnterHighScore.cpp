#include "scores/EnterHighScore.h"

#include "kit/audio/SystemSound.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Preferences.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/utf16.h"
#include "kit/graphics/Image.h"
#include "kit/ui/BasicAnimation.h"
#include "kit/ui/ViewAnimation.h"
#include "kit/ui/Label.h"
#include "online/GameKitHelper.h"
#include "scores/EndGame.h"
#include "scores/HighScoreTable.h"
#include "style/Style.h"

namespace popsheet {

using kit::graphics::Color;
using kit::graphics::Font;
using kit::graphics::Image;
using kit::graphics::Rect;
using kit::ui::ImageView;
using kit::ui::TextField;

EnterHighScore::EnterHighScore() = default;

void EnterHighScore::loadView() {
  ViewController::loadView();
  kit::ui::View* root = view();
  double W = root->frame().width(), H = root->frame().height();
  auto& bundle = kit::foundation::Bundle::mainBundle();

  auto backdrop = std::make_shared<ImageView>(Image::imageNamed(style::kPanelBackdropImage));
  auto c = backdrop->center();
  backdrop->setCenter({c.x, c.y - 22});
  root->addSubview(backdrop);
  double backdropTop = -22;  // wherever the image puts the rest, the layout hangs from this edge

  long banner = kit::pictureRandom() % 3 + 1;  // a picture: never from the outcomes' stream
  auto congratulations = std::make_shared<ImageView>(
      Rect(0, 0, 320, 220), Image::imageNamed(kit::format(style::kCongratulationsImageFormat, banner)));
  root->addSubview(congratulations);

  auto strip = std::make_shared<ImageView>(Rect(0, H - 296, W, 61));
  if (auto bg = Image::imageNamed(style::kNameStripImage)) strip->setImage(bg->stretchableImageWithLeftCapWidth(64, 0));
  auto caption = std::make_shared<kit::ui::Label>(Rect(0, 5, W, 14));
  caption->setText(bundle.localizedStringForKey("Enter your name"));
  caption->setBackgroundColor(Color::clearColor());
  caption->setFont(Font::boldSystemFontOfSize(12));
  caption->setTextColor(Color::darkGrayColor());
  caption->setTextAlignment(kit::graphics::TextAlignment::Center);
  caption->setShadowColor(Color::whiteColor());
  caption->setShadowOffset({1, 1});
  strip->addSubview(caption);
  auto field = std::make_shared<TextField>(Rect(60, 28, W - 120, 25));
  field->setReturnKeyType(kit::ui::ReturnKeyType::Done);
  field->becomeFirstResponder();
  field->setDelegate(this);
  field->setText(kit::foundation::Preferences::standardUserDefaults()
                     .stringForKey(HighScoreTable::kLastTopScorerNameKey)
                     .value_or(""));
  field->setPlaceholder(bundle.localizedStringForKey("Name placeholder"));
  strip->addSubview(field);
  nameField = field.get();
  root->addSubview(strip);
  textBG = strip.get();

  auto score = std::make_shared<TextField>(Rect(187, backdropTop + 78, 90, 45));
  score->setFont(Font::boldSystemFontOfSize(40));
  score->setTextColor(style::kPanelScoreColor);
  score->setBackgroundColor(Color::clearColor());
  score->setTextAlignment(kit::graphics::TextAlignment::Center);
  score->setUserInteractionEnabled(false);
  score->setText(kit::format("%d", highScoreView ? highScoreView->finalScore() : 0));
  root->addSubview(score);
  theScore = score.get();

  root->addSubview(std::make_shared<ImageView>(Rect(170, backdropTop + 42, 123, 112), Image::imageNamed(style::kSheenImage)));
}

// Up to 18 characters may be typed; the edit after that (a deletion too) vibrates, cuts the name
// back to 17 and is refused. A paste into a shorter name is taken whole and cut at the next edit.
// Cuts keep whole characters: where the 17th unit would split one, 16 are kept.
bool EnterHighScore::textFieldShouldChangeCharactersInRange(TextField& field, kit::ui::TextRange, const std::string&) {
  if (kit::utf16::length(field.text()) < kLongestName + 1) return true;
  kit::audio::playAlertSound(kit::audio::kSystemSoundIDVibrate);
  field.setText(kit::utf16::prefix(field.text(), kLongestName));
  return false;
}

// A paste is outside text of any length: it goes in whole only when the name it makes is at most 18
// characters long; a longer one vibrates and changes nothing. Within that, the rule above holds.
bool EnterHighScore::textFieldShouldPaste(TextField& field, kit::ui::TextRange range, const std::string& string) {
  std::size_t length = kit::utf16::length(field.text());
  std::size_t replaced = std::min(range.length, length);
  if (length <= kLongestName && length - replaced + kit::utf16::length(string) > kLongestName + 1) {
    kit::audio::playAlertSound(kit::audio::kSystemSoundIDVibrate);
    return false;
  }
  return textFieldShouldChangeCharactersInRange(field, range, string);
}

bool EnterHighScore::textFieldShouldReturn(TextField&) {
  auto keep = shared_from_this();  // "Update Scores" starts the fade that ends with releasing the panel
  saveHighScore();
  kit::ui::ViewAnimation::beginAnimations(kSlideAnimation);
  textBG->setFrame(Rect(0, 480, 320, 61));
  kit::ui::ViewAnimation::commitAnimations();
  nameField->resignFirstResponder();
  return true;
}

void EnterHighScore::saveHighScore() {
  if (highScoreView) HighScoreTable::insert(highScoreView->highScores(), nameField->text(), highScoreView->finalScore());
  kit::foundation::NotificationCenter::defaultCenter().postNotificationName(kUpdateScoresNotification, this);
  GameKitHelper::sharedGameKitHelper().authenticateLocalPlayer();
}

}  // namespace popsheet
