#include "playfield/GameView.h"

#include <typeinfo>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/ui/BasicAnimation.h"
#include "kit/ui/ViewAnimation.h"
#include "playfield/BubbleView.h"

namespace popsheet {

using kit::audio::SystemSoundID;
using kit::graphics::AffineTransform;
using kit::graphics::Rect;
using kit::ui::ViewAnimation;

namespace {

using SoundField = SystemSoundID GameView::*;

struct SoundEntry {
  const char* name;  // as passed to playSound
  SoundField field;
};

// In the order playSound compares the names.
constexpr SoundEntry kSoundTable[] = {
    {sound::kInflate, &GameView::sound_Inflate}, {sound::kSillyPop, &GameView::sound_SillyPop_1},
    {sound::kPop1, &GameView::sound_pop1},       {sound::kPop2, &GameView::sound_pop2},
    {sound::kPop3, &GameView::sound_pop3},       {sound::kHorn, &GameView::sound_horn},
    {sound::kBonus2, &GameView::sound_bonus2},   {sound::kGun, &GameView::sound_gun},
    {sound::kTickin2, &GameView::sound_tickin2},
};

struct SoundFile {
  const char* baseName;  // of the .aif file in the bundle
  SoundField field;
};

// In the order they are registered. "gun" is the one name whose file is called otherwise.
constexpr SoundFile kSoundFiles[] = {
    {"bonus2", &GameView::sound_bonus2}, {"gunshot", &GameView::sound_gun},   {"Inflate", &GameView::sound_Inflate},
    {"SillyPop_1", &GameView::sound_SillyPop_1}, {"pop1", &GameView::sound_pop1}, {"pop2", &GameView::sound_pop2},
    {"pop3", &GameView::sound_pop3},     {"horn", &GameView::sound_horn},     {"tickin2", &GameView::sound_tickin2},
};

// In the order they are disposed of.
constexpr SoundField kDisposeOrder[] = {
    &GameView::sound_gun,  &GameView::sound_Inflate, &GameView::sound_SillyPop_1,
    &GameView::sound_pop1, &GameView::sound_pop2,    &GameView::sound_pop3,
    &GameView::sound_horn, &GameView::sound_bonus2,  &GameView::sound_tickin2,
};


const Rect kHeaderFrame(0, 0, 320, 42);

// The honeycomb: columns 51 points apart, alternately starting at y = 44 and y = 73, bubbles 59 apart.
constexpr int kBubbleSize = 58;
constexpr int kFirstColumnX = 3;
constexpr int kColumnStep = 51;
constexpr int kOddColumnTop = 44;
constexpr int kEvenColumnTop = 73;
constexpr int kRowStep = 59;
constexpr int kSheetWidth = 320;  // the board's own width is not consulted

constexpr double kBannerStartScale = 0.4;
constexpr double kBannerEndScale = 1.5;
constexpr double kBannerCenterX = 0.5;  // of the board's width
constexpr double kBannerCenterY = 0.45; // of the board's height
constexpr double kBannerDuration = 0.5;

}  // namespace

GameView::GameView(Rect frame) : View(frame) {
  registerSounds();
  goBanner = std::make_shared<kit::ui::ImageView>(kit::graphics::Image::imageNamed(kBannerImage));
  setBackgroundColor(style::kSheetColor);
  theScore = std::make_shared<ScoreView>(kHeaderFrame);
  theScore->setDelegate(this);
  theScore->setAutoresizingMask(kit::ui::ViewAutoresizingFlexibleRightMargin);
  addSubview(theScore);
  makeButtons();
  startGame();
}

GameView::~GameView() {
  for (SoundField field : kDisposeOrder) kit::audio::disposeSystemSoundID(this->*field);
  // Whatever outlives the board (a bubble or header someone else still holds) must not call back.
  for (auto& view : subviews()) {
    if (auto* bubble = dynamic_cast<BubbleView*>(view.get())) bubble->setDelegate(nullptr);
  }
  if (theScore) theScore->setDelegate(nullptr);
  goBanner.reset();
  theScore.reset();
}

void GameView::registerSounds() {
  auto& bundle = kit::foundation::Bundle::mainBundle();
  for (const SoundFile& sound : kSoundFiles) {
    SystemSoundID& id = this->*sound.field;
    id = kUnregisteredSound;
    // The status is not examined: a sound that does not register keeps 1024 and stays silent.
    auto path = bundle.pathForResource(sound.baseName, kSoundFileType);
    if (path) kit::audio::createSystemSoundID(*path, &id);
  }
}

void GameView::makeButtons() {
  for (int x = kFirstColumnX, column = 1;; x += kColumnStep, ++column) {
    bool odd = column % 2 == 1;
    // Each bubble is checked against the board's height as it is then.
    for (int y = odd ? kOddColumnTop : kEvenColumnTop; static_cast<double>(y + kBubbleSize) < frame().height();
         y += kRowStep) {
      auto bubble = std::make_shared<BubbleView>(Rect(x, y, kBubbleSize, kBubbleSize));
      bubble->setDelegate(this);
      addSubview(bubble);
    }
    if (!(x + kColumnStep + kBubbleSize < kSheetWidth)) break;
  }
}

void GameView::startGame() {
  _popCount = 0;
  _doubleCount = 0;

  goBanner->setTransform(AffineTransform::makeScale(kBannerStartScale, kBannerStartScale));
  goBanner->setCenter({kBannerCenterX * frame().width(), kBannerCenterY * frame().height()});
  goBanner->layer().setOpacity(1.0);
  addSubview(goBanner);  // the topmost

  ViewAnimation::beginAnimations(kBannerAnimation);
  _bannerFaded = ViewAnimation::setCancellableAnimationDidStop([this](const std::string&, bool) { StartBannerDone(); });
  ViewAnimation::setAnimationDuration(kBannerDuration);
  goBanner->layer().setOpacity(0.0);
  goBanner->setTransform(AffineTransform::makeScale(kBannerEndScale, kBannerEndScale));
  ViewAnimation::commitAnimations();

  playSound(sound::kGun);
  theScore->startGame();
}

void GameView::StartBannerDone() { goBanner->removeFromSuperview(); }

void GameView::resetGame() {
  // By index, re-reading the count at every step; only views that are exactly bubbles.
  for (std::size_t i = 0; i < subviews().size(); ++i) {
    auto view = subviews()[i];
    if (typeid(*view) == typeid(BubbleView)) static_cast<BubbleView&>(*view).resetBubble();
  }
}

void GameView::pop(int points) {
  ++_popCount;
  theScore->addToScore(points);
}

void GameView::playSound(const std::string& name) {
  for (const SoundEntry& entry : kSoundTable) {
    if (name != entry.name) continue;
    kit::audio::playSystemSound(this->*entry.field);
    if (entry.field == &GameView::sound_bonus2) ++_doubleCount;
    return;
  }
  kit::foundation::log(kit::format(kUnknownSoundLog, name));
}

}  // namespace popsheet
