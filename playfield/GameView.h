#pragma once
// The play field: the sheet of bubbles in six staggered columns under the score header, the start
// banner that opens every round, and the sound bank through which every sound of the game is played
// by name. It counts the round's pops and double pops for the end of the round to read.
//
// Creating it registers the sounds, builds the header and the bubbles and starts the first round.
// It is the delegate of every bubble and of the header; it outlives them in the game and clears their
// links to it when it goes. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/audio/SystemSound.h"
#include "kit/foundation/Round.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/DidStopToken.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"
#include "playfield/BubbleDelegate.h"
#include "playfield/ScoreView.h"
#include "style/Style.h"
#include "verify/RoundRecord.h"

namespace popsheet {

class GameView : public kit::ui::View, public BubbleDelegate {
 public:
  static constexpr const char* kBannerImage = style::kStartBannerImage;
  static constexpr const char* kBannerAnimation = "startBanner";
  static constexpr const char* kUnknownSoundLog = "Unknown sound '%@'";
  static constexpr const char* kSoundFileType = "aif";
  // What a sound keeps when its file does not register; playing it does nothing.
  static constexpr kit::audio::SystemSoundID kUnregisteredSound = 1024;

  // initWithFrame: builds the board, registers the sounds and starts the first round.
  explicit GameView(kit::graphics::Rect frame);
  ~GameView() override;

  // Lays out the bubbles by the board's height at the time; called once, at creation.
  void makeButtons();
  // Starts a round: counters to 0, the banner, "gun", and the header's 45-second countdown (which
  // also lets touches through again). The countdown runs from here, not from the banner's end.
  void startGame();
  // The banner's animation has ended: it leaves the board, which keeps it for the next round.
  void StartBannerDone();
  // Makes every bubble whole; the counters and the header stay as they are.
  void resetGame();
  // The header's countdown has reached 0: the round's record is complete and handed to kit
  // (kit::foundation::roundFinished), before anyone hears of the round's end.
  void countdownEnded();
  // The record of the round under way (none between rounds).
  const std::optional<verify::RoundRecord>& roundRecord() const { return _record; }

  // BubbleDelegate.
  void pop(int points) override;
  // Plays NAME from the sound table; "bonus2" also raises the double counter. An unknown name is
  // logged and plays nothing.
  void playSound(const std::string& name) override;

  // Bubbles popped in this round, and pops worth 2 (set to 0 when a round starts).
  int popCount() const { return _popCount; }
  void setPopCount(int count) { _popCount = count; }
  int doubleCount() const { return _doubleCount; }
  void setDoubleCount(int count) { _doubleCount = count; }

  // The header, the banner and the sound bank (1024 for a sound that did not register).
  std::shared_ptr<ScoreView> theScore;
  std::shared_ptr<kit::ui::ImageView> goBanner;
  kit::audio::SystemSoundID sound_gun = kUnregisteredSound;
  kit::audio::SystemSoundID sound_Inflate = kUnregisteredSound;
  kit::audio::SystemSoundID sound_SillyPop_1 = kUnregisteredSound;
  kit::audio::SystemSoundID sound_pop1 = kUnregisteredSound;
  kit::audio::SystemSoundID sound_pop2 = kUnregisteredSound;
  kit::audio::SystemSoundID sound_pop3 = kUnregisteredSound;
  kit::audio::SystemSoundID sound_horn = kUnregisteredSound;
  kit::audio::SystemSoundID sound_tickin2 = kUnregisteredSound;
  kit::audio::SystemSoundID sound_bonus2 = kUnregisteredSound;

 private:
  void registerSounds();
  // Every touch of the round into its record, in play-field points.
  void recordTouch(const kit::ui::Touch& touch);

  int _popCount = 0;
  int _doubleCount = 0;
  kit::ui::DidStopToken _bannerFaded;
  kit::foundation::RoundStart _round;
  std::optional<verify::RoundRecord> _record;  // a banner still fading must not call a board that is gone
};

}  // namespace popsheet
