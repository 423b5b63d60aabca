/*
 * Runs a round of play on the bubble sheet, from the board's construction to the finished record.
 * Construction registers the sounds and creates the banner and header first, because starting a
 * round uses all three. Bubbles and header call back through their delegate links: pops raise the
 * pop count and the header's total, and sound names are looked up in a table of member pointers.
 * Meanwhile an application-wide observer adds touches to the round's record. The header's
 * countdown closes that record, and the next start opens a new one.
 */
#include "playfield/GameView.h"

#include <cmath>
#include <typeinfo>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/BasicAnimation.h"
#include "kit/ui/ViewAnimation.h"
#include "playfield/BubbleView.h"
#include "playfield/SheetRules.h"

namespace popsheet {

using kit::audio::SystemSoundID;
using kit::graphics::AffineTransform;
using kit::graphics::Rect;
using kit::ui::ViewAnimation;

namespace {

using SoundField = SystemSoundID GameView::*;

// Holds a pointer to member rather than an id, so one constant table serves any board and reads
// that board's own ids.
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

// Links a file to the id it fills, separately from the names playSound takes: "gun" plays
// sound_gun, which was loaded from gunshot.aif.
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

// The banner grows from 0.4 to 1.5 times its size while it fades. On a board 320 by 480 its centre
// is at (160, 216).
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
  // The observer is installed exactly while a record is open, so with no record there is nothing
  // of this board's to remove.
  if (_record) kit::ui::Application::sharedApplication().setTouchObserver(nullptr);
  for (SoundField field : kDisposeOrder) kit::audio::disposeSystemSoundID(this->*field);
  // Whatever outlives the board (a bubble or header someone else still holds) must not call back.
  for (auto& view : subviews()) {
    // Bubbles and header test their delegate before each call, so a null link turns later pops and
    // sounds into no-ops.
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
    // Set before the file is looked up, so that a missing file leaves a defined id behind.
    id = kUnregisteredSound;
    // The status is not examined: a sound that does not register keeps 1024 and stays silent.
    auto path = bundle.pathForResource(sound.baseName, kSoundFileType);
    if (path) kit::audio::createSystemSoundID(*path, &id);
  }
}

void GameView::makeButtons() {
  for (const Rect& bubbleFrame : rules::sheetLayout(frame().height())) {
    auto bubble = std::make_shared<BubbleView>(bubbleFrame);
    bubble->setDelegate(this);
    addSubview(bubble);
  }
}

// Needs the banner and the header to exist. Called during a running round, it replaces the open
// record without handing it over, and the header stops the old countdown.
void GameView::startGame() {
  _popCount = 0;
  _doubleCount = 0;

  // The round's seed and start, and its record: the sheet as the round finds it, then every touch.
  _round = kit::foundation::beginRound();
  verify::RoundRecord record;
  record.rulesVersion = std::string(verify::rulesVersion());
  record.edition = kit::foundation::roundEdition();
  record.build = std::string(verify::thisBuild());
  record.layout = static_cast<int>(frame().height());
  record.seed = _round.seed;
  for (auto& view : subviews()) {
    auto* bubble = dynamic_cast<BubbleView*>(view.get());
    if (!bubble) continue;
    // Re-inflation times outlive a round and enter into what the next pop is worth, so the record
    // starts with them: one entry per bubble in subview order, empty if it never re-inflated.
    std::optional<std::int64_t> inflated;
    if (bubble->inflatedAt()) inflated = kit::foundation::roundMicros(*bubble->inflatedAt());
    record.sheet.push_back(inflated);
  }
  _record = std::move(record);
  kit::ui::Application::sharedApplication().setTouchObserver([this](const kit::ui::Touch& touch) { recordTouch(touch); });

  // The last round left the banner enlarged and transparent. Its start values are set before the
  // animation block opens, so only the changes inside the block are animated.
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
  // Sets the header's total back to 0, the total that countdownEnded later reads as the score.
  theScore->startGame();
}

void GameView::recordTouch(const kit::ui::Touch& touch) {
  if (!_record) return;
  verify::RecordedTouch t;
  t.micros = kit::foundation::roundMicros(kit::foundation::Date{touch.timestamp});
  switch (touch.phase) {
    case kit::ui::TouchPhase::Began: t.phase = verify::TouchPhase::Begin; break;
    case kit::ui::TouchPhase::Moved: t.phase = verify::TouchPhase::Move; break;
    case kit::ui::TouchPhase::Ended: t.phase = verify::TouchPhase::End; break;
    case kit::ui::TouchPhase::Cancelled: t.phase = verify::TouchPhase::Cancel; break;
  }
  t.finger = touch.identifier;
  auto p = convertPointFromView(touch.locationInWindow, nullptr);
  // Stored as whole hundredths of a point: x = 101.5 becomes 10150.
  t.x100 = std::llround(p.x * 100);
  t.y100 = std::llround(p.y * 100);
  // The size compared below counts touches of every phase, not just moves. Once half the room is
  // used, the rest is left to begins, ends and cancels.
  auto& touches = _record->touches;
  // Moves decide nothing; past the record's room for touches only what does is kept.
  if (t.phase == verify::TouchPhase::Move && touches.size() >= verify::kMaxTouches / 2) return;
  touches.push_back(t);
}

void GameView::countdownEnded() {
  if (!_record) return;
  kit::ui::Application::sharedApplication().setTouchObserver(nullptr);
  auto record = std::move(*_record);
  // Moving from an optional leaves it engaged, so it is emptied explicitly. roundRecord() then
  // already reports none while the finished round is handed over, and a second call returns at the
  // top.
  _record.reset();
  record.score = theScore->totalPopped();
  record.pops = _popCount;
  kit::foundation::FinishedRound finished;
  finished.seed = record.seed;
  finished.handed = _round.handed;
  finished.tag = _round.tag;
  finished.score = record.score;
  finished.pops = record.pops;
  // Written last, since the text must include the score and pops filled in above.
  finished.record = verify::writeRoundRecord(record);
  kit::foundation::roundFinished(finished);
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
  // Counts bubbles, not points: pops worth 5, 2 and 1 give a count of 3 and add 8 to the score.
  ++_popCount;
  theScore->addToScore(points);
}

void GameView::playSound(const std::string& name) {
  for (const SoundEntry& entry : kSoundTable) {
    if (name != entry.name) continue;
    kit::audio::playSystemSound(this->*entry.field);
    // Bubbles ask for this sound exactly when a pop is worth 2, so the request itself is the
    // count, even if the file never registered.
    if (entry.field == &GameView::sound_bonus2) ++_doubleCount;
    return;
  }
  kit::foundation::log(kit::format(kUnknownSoundLog, name));
}

}  // namespace popsheet
