#include "scores/EndGame.h"

#include <algorithm>
#include <functional>
#include <string>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/utf16.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "settings/Settings.h"
#include "kit/foundation/Log.h"
#include "kit/services/ads/HttpAdSource.h"
#include "kit/services/games/LeaderboardViewController.h"
#include "kit/services/games/Score.h"
#include "scores/CompetitionFeed.h"
#include "kit/services/share/ActivityViewController.h"
#include "kit/ui/BasicAnimation.h"
#include "kit/ui/ViewAnimation.h"
#include "kit/ui/Button.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/PartView.h"
#include "kit/ui/ViewController.h"
#include "style/BoardRows.h"

namespace popsheet {

using kit::foundation::Bundle;
using kit::graphics::Color;
using kit::graphics::Font;
using kit::graphics::Image;
using kit::graphics::LineBreakMode;
using kit::graphics::Point;
using kit::graphics::Rect;
using kit::graphics::TextAlignment;

namespace {

constexpr const char* kHeaderFont = style::kHandwrittenFont;
constexpr const char* kScoreFont = style::kDigitalFont;
// The backdrop has a row for each entry the table keeps.
static_assert(HighScoreTable::kMaximumEntries == style::kBoardRowCount);

// A name of up to 18 UTF-16 units is drawn whole; a longer one as its first 17, cut on a character
// boundary (16 units when the 17th would split a character).
constexpr std::size_t kLongestWholeName = 18;
constexpr std::size_t kShortenedName = 17;

std::string localized(const char* key) { return Bundle::mainBundle().localizedStringForKey(key); }

// The player column runs from x 87 to just short of the row's score (right-aligned at x 280). A name
// too wide for it is drawn smaller, down to kSmallestNameSize, and clipped at the column's edge below
// that, so a long name never runs into the scores.
constexpr double kNameX = 87;
constexpr double kScoreRight = 280;
constexpr double kNameScoreGap = 8;
constexpr double kSmallestNameSize = 12;
// Of the row font's line, the part above the baseline (Liberation Sans: about four fifths), so a
// smaller name keeps the row's baseline.
constexpr double kAscentOfLine = 0.8;

// The leaderboard screen in the board's own look: the board's blue, its dark band for the title bar,
// its cream paper card under the rows and the achievements, brown script for the titles, dark grey
// rows and the gold of the first rank's disc for the player's own.
kit::services::games::LeaderboardView::Appearance boardLook() {
  auto look = kit::services::games::LeaderboardView::defaultAppearance();
  const Color paper = Color::colorWithRed(0.980, 0.961, 0.922, 1);
  const Color paperShade = Color::colorWithRed(0.918, 0.859, 0.729, 1);
  look.background = Color::colorWithRed(0.380, 0.510, 0.627, 1);
  look.bar = Color::colorWithRed(0.090, 0.145, 0.227, 1);
  look.barEdge = Color::colorWithRed(0.600, 0.400, 0.200, 0.35);
  look.title = Color::whiteColor();
  look.onAccent = Color::colorWithRed(0.300, 0.180, 0.040, 1);
  look.segment = paper;
  look.segmentTitle = Color::brownColor();
  look.card = paper;
  look.cardEdge = paperShade;
  look.text = Color::darkGrayColor();
  look.muted = Color::brownColor();
  look.stripe = Color::colorWithRed(0.600, 0.400, 0.200, 0.07);
  look.highlight = Color::colorWithRed(0.980, 0.765, 0.275, 0.22);
  look.sectionTitle = Color::brownColor();
  look.cell = Color::colorWithRed(0.953, 0.925, 0.875, 1);
  look.track = paperShade;
  look.accentText = Color::colorWithRed(0.780, 0.440, 0.000, 1);
  look.rankDiscs = true;
  look.titleFont = kHeaderFont;
  look.titleFontSize = 24;
  look.sectionFont = kHeaderFont;
  look.sectionFontSize = 17;
  return look;
}

void drawName(kit::graphics::Canvas& canvas, const std::string& name, double y, const Font& row,
              const std::string& score) {
  double scoreWidth = score.empty() ? 0 : row.sizeWithText(score).width;
  double room = kScoreRight - scoreWidth - kNameScoreGap - kNameX;
  Font font = row;
  while (font.sizeWithText(name).width > room && font.pointSize() - 0.5 >= kSmallestNameSize) {
    font = font.withSize(font.pointSize() - 0.5);
  }
  if (font.pointSize() == row.pointSize() && font.sizeWithText(name).width <= room) {
    canvas.drawTextAtPoint(name, Point{kNameX, y}, row);
    return;
  }
  double lineHeight = row.sizeWithText(name).height;
  double drop = (lineHeight - font.sizeWithText(name).height) * kAscentOfLine;
  canvas.drawTextInRect(name, Rect(kNameX, y + drop, room, lineHeight), font, LineBreakMode::Clip,
                        TextAlignment::Left);
}

// A part of the board that changes with every round's score (its digits, the paid edition's
// message), a view of its own over the backdrop, so that a new score redraws these few pixels and not
// the whole board (its backdrop, the headers and the table) in the task that ends the round. It
// covers BOX with the text's ink around it, on to the board's right edge (a long score or word runs
// on), and DRAW draws in the board's own coordinates.
std::shared_ptr<kit::ui::View> boardPart(Rect box, double boardWidth, std::function<void(kit::graphics::Canvas&)> draw) {
  constexpr double ink = kit::ui::PartView::kTextInk;
  return std::make_shared<kit::ui::PartView>(
      Rect(box.minX() - ink, box.minY() - ink, std::max(box.maxX() + ink, boardWidth) - (box.minX() - ink),
           box.height() + 2 * ink),
      std::move(draw));
}

// The final score's digits: the line box of the digital font at 22 points is under 30 high.
const Rect kFinalScoreBox(203, 13, 0, 30);
const Rect kMessageBox(83, 344, 186, 50);

}  // namespace

EndGame::EndGame(Rect frame) : View(frame) {
  // Under the buttons and the banner, as the board's own drawing is.
  _scoreDigits = boardPart(kFinalScoreBox, frame.width(), [this](kit::graphics::Canvas& canvas) {
    canvas.setFillColor(style::kDigitsColor);
    canvas.drawTextAtPoint(kit::format("%d", _finalScore), kFinalScoreBox.origin, Font::fontWithName(kScoreFont, 22));
  });
  addSubview(_scoreDigits);
  _message = boardPart(kMessageBox, frame.width(), [this](kit::graphics::Canvas& canvas) {
    // The paid-edition message, in the table's dark grey. The value from the downloaded file is only
    // ever an argument of the translation, never a format of its own.
    std::string message = competitionMessage();
    if (message.empty()) return;
    canvas.setFillColor(Color::darkGrayColor());
    canvas.drawTextInRect(message, kMessageBox, Font::systemFontOfSize(11), LineBreakMode::WordWrap,
                          TextAlignment::Left);
  });
  addSubview(_message);

  // The competition file: fetched when the cached copy is missing or older than 36 hours.
  _proScores = std::make_unique<DataGrabber>();
  _proScores->setRemotePath(Settings::CompetitionFeedURL(), CompetitionFeed::kLocalPath);
  _proScores->updateIfOlderThan(CompetitionFeed::kMaximumAgeInHours);

  if (kit::services::share::ActivityViewController::isAvailable()) {
    auto shareButton = kit::ui::Button::buttonWithType(0);
    shareButton->setImage(Image::imageNamed(kShareImage), kit::ui::ControlStateNormal);
    shareButton->setFrame(Rect(3, -3, 46, 44));
    shareButton->addTarget([this](kit::ui::Button*) { share(); }, kit::ui::ControlEvent::TouchUpInside);
    addSubview(shareButton);
  }

  auto gameCenter = kit::ui::Button::buttonWithType(0);
  gameCenter->setImage(Image::imageNamed(kGameCenterImage), kit::ui::ControlStateNormal);
  gameCenter->setFrame(Rect(frame.width() - 45, 2, 38, 38));
  // The button is the board's subview, so it never calls a board that is gone.
  gameCenter->addTarget([this](kit::ui::Button*) { showLeaderboard(); }, kit::ui::ControlEvent::TouchUpInside);
  addSubview(gameCenter);

  // The banner waits just below the board's bottom edge until an ad arrives.
  _bannerView = std::make_shared<kit::services::ads::BannerView>(kit::services::ads::kAdSizeSmartBannerPortrait,
                                                                 Point{0, frame.height()});
  _bannerView->setAdUnitID(Settings::AdUnitIdentifier());
  _bannerView->setHouseAdURL(Settings::FullEditionStoreURL());
  _bannerView->setDelegate(this);
  if (auto server = Settings::AdServerURL(); !server.empty()) {
    _bannerView->setAdSource(std::make_unique<kit::services::ads::HttpAdSource>(server));
  }
  addSubview(_bannerView);

  _highScores = HighScoreTable::load();
}

EndGame::~EndGame() {
  // The banner must not report to a board that is going, nor the transfer finish for it.
  if (_bannerView) _bannerView->setDelegate(nullptr);
  _bannerView.reset();
  _highScores.clear();
  if (_proScores) _proScores->abort();
  _proScores.reset();
}

void EndGame::setFinalScore(std::int32_t finalScore) {
  // Every final score is reported, before the board takes it, whether or not anyone is signed in.
  kit::services::games::Score score(Settings::LeaderboardCategory());
  score.setValue(static_cast<std::int64_t>(finalScore));
  score.setContext(0);
  score.setShouldSetDefaultLeaderboard(true);
  score.reportScoreWithCompletionHandler([](const std::optional<kit::services::games::Error>& error) {
    if (error) kit::foundation::log(kit::format(kScoreErrorLog, error->description));
  });
  _finalScore = finalScore;
  _scoreDigits->setNeedsDisplay();
  _message->setNeedsDisplay();
  _bannerView->setRootViewController(_parentContoller);
  _bannerView->loadRequest(kit::services::ads::Request::request());
}

void EndGame::redraw() {
  setNeedsDisplay();
  _scoreDigits->setNeedsDisplay();
  _message->setNeedsDisplay();
}

void EndGame::adViewDidReceiveAd(kit::services::ads::BannerView&) {
  kit::ui::ViewAnimation::beginAnimations(kBannerSlideAnimation);
  Rect f = _bannerView->frame();
  _bannerView->setFrame(Rect(0, frame().height() - f.height(), f.width(), f.height()));
  kit::ui::ViewAnimation::commitAnimations();
}

void EndGame::adViewDidFailToReceiveAdWithError(kit::services::ads::BannerView&, const kit::services::ads::Error&) {
  kit::foundation::log(kAdFailedLog);
}

std::shared_ptr<Image> EndGame::sharePicture() const {
  kit::ui::beginImageContext({263, 263}, 1.0);
  auto* canvas = kit::ui::currentContext();
  canvas->drawImageAtPoint(Image::imageNamed(kAwardImage).get(), Point{0, 0});
  canvas->setFillColor(style::kShareScoreColor);
  canvas->save();
  canvas->setShadow({0, -2}, 3, Color::whiteColor());
  // The box is 258 wide, not the picture's 263: the score centres on x = 129, and a score too wide
  // for it is cut at its edges, never wrapped or shortened.
  canvas->drawTextInRect(kit::format("%d", _finalScore), Rect(0, 69, 258, 94), Font::boldSystemFontOfSize(48),
                         LineBreakMode::Clip, TextAlignment::Center);
  canvas->restore();
  auto picture = kit::ui::getImageFromCurrentImageContext();
  kit::ui::endImageContext();
  return picture;
}

void EndGame::share() {
  namespace share = kit::services::share;
  share::URL link{Settings::FreeEditionStoreURL()};
  auto picture = sharePicture();
  share::Text message{kit::format(localized(kShareMessageFormat), _finalScore)};
  auto sheet = share::ActivityViewController::initWithActivityItems({message, link, picture}, nullptr);
  sheet->setExcludedActivityTypes({share::ActivityType::Print, share::ActivityType::CopyToPasteboard,
                                   share::ActivityType::AssignToContact, share::ActivityType::SaveToCameraRoll});
  if (_parentContoller) _parentContoller->presentViewController(sheet, true);
}

std::int32_t EndGame::positionForScore() const { return HighScoreTable::positionForScore(_highScores, _finalScore); }

void EndGame::showLeaderboard() {
  auto leaderboard = std::make_shared<kit::services::games::LeaderboardViewController>();
  leaderboard->setLeaderboardDelegate(this);
  leaderboard->setTimeScope(kit::services::games::TimeScope::Today);
  leaderboard->setCategory(Settings::LeaderboardCategory());
  leaderboard->setAppearance(boardLook());
  if (_parentContoller) _parentContoller->presentViewController(leaderboard, true);
}

void EndGame::leaderboardViewControllerDidFinish(kit::services::games::LeaderboardViewController& controller) {
  kit::foundation::log(kLeaderboardDoneLog);
  controller.dismissViewControllerAnimated(true);
}

void EndGame::drawRect(Rect) {
  auto* canvas = kit::ui::currentContext();
  if (!canvas) return;

  canvas->drawImageAtPoint(Image::imageNamed(kBackdropImage).get(), Point{0, 0});

  // Each colour stays in force until the next one is set.
  const Font header = Font::fontWithName(kHeaderFont, 17);
  canvas->setFillColor(Color::brownColor());
  canvas->drawTextInRect(localized("RANK"), Rect(5, 87, 100, 30), header, LineBreakMode::Clip, TextAlignment::Center);
  canvas->drawTextInRect(localized("PLAYER"), Rect(90, 87, 200, 30), header, LineBreakMode::Clip, TextAlignment::Left);
  canvas->drawTextInRect(localized("SCORE"), Rect(130, 87, 150, 30), header, LineBreakMode::Clip, TextAlignment::Right);

  canvas->setFillColor(Color::whiteColor());
  canvas->drawTextInRect(localized("Final Score"), Rect(0, 12, 193, 30), Font::fontWithName(kHeaderFont, 24),
                         LineBreakMode::Clip, TextAlignment::Right);

  // The final score's digits are a view of their own (boardPart).

  const Font row = Font::boldSystemFontOfSize(18);
  canvas->setFillColor(Color::darkGrayColor());
  for (std::size_t i = 0; i < _highScores.size() && i < HighScoreTable::kMaximumEntries; ++i) {
    const auto& entry = _highScores[i];
    const double y = style::boardRowY(static_cast<int>(i));
    canvas->drawTextInRect(kit::format("%d", i + 1), Rect(30, y, 50, 40), row, LineBreakMode::Clip,
                           TextAlignment::Center);
    auto score = HighScoreTable::score(entry);
    if (auto name = HighScoreTable::name(entry)) {
      if (kit::utf16::length(*name) > kLongestWholeName) *name = kit::utf16::prefix(*name, kShortenedName);
      drawName(*canvas, *name, y, row, score ? std::to_string(*score) : std::string());
    }
    if (score) {
      canvas->drawTextInRect(std::to_string(*score), Rect(180, y, 100, 40), row, LineBreakMode::Clip,
                             TextAlignment::Right);
    }
  }
  // The paid-edition message below the table is a view of its own too (boardPart).
}

std::string EndGame::competitionMessage() const {
  auto m = CompetitionFeed::message(_proScores->stringContents(), _finalScore);
  if (!m) return {};
  return kit::formatArgs(Bundle::mainBundle().localizedStringForKey(m->key), std::move(*m).arguments());
}

}  // namespace popsheet
