#pragma once
// The backend of tests and replays: virtual time, a screen of 320 x 480 points (or 568), input by
// screen point, and a record of everything the game asked of the machine (sounds, vibrations, URLs)
// and of the platform layer (the trace).
//
// The screen is drawn as the window draws it: whenever the game goes idle (after an input, or at a
// timer while time advances) with something changed or moving, a frame is drawn once the last one is
// 1/60 s old, and while something stays changed or moving time stops at every frame. Views that asked
// to be redrawn are drawn in those frames, so what their drawing takes from the random generator is
// taken frame by frame whether or not anyone looks. With nothing to draw, time goes straight to the
// next timer.
//
// One Harness at a time: it installs itself (clock, backend, sound player, trace sink) for its
// lifetime and tears the game's world down after it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/audio/SystemSound.h"
#include "kit/ui/Backend.h"
#include "kit/backend/TraceRecorder.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Round.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/Key.h"

namespace kit::graphics {
class Image;
class ImageContext;
}
namespace kit::ui {
class Window;
struct StatusBar;
}

namespace kit::backend::headless {

// Sounds registered and played, by their files' base names.
class RecordingSoundPlayer final : public audio::SoundPlayer {
 public:
  bool load(audio::SystemSoundID id, const std::filesystem::path& file) override;
  void play(audio::SystemSoundID id) override;
  void unload(audio::SystemSoundID id) override;
  void vibrate() override { ++_vibrations; }

  const std::vector<std::string>& played() const { return _played; }
  int vibrations() const { return _vibrations; }
  void clear() {
    _played.clear();
    _vibrations = 0;
  }

 private:
  std::vector<std::pair<audio::SystemSoundID, std::string>> _loaded;
  std::vector<std::string> _played;
  int _vibrations = 0;
};

struct Frame {
  std::shared_ptr<graphics::Image> image;     // the whole screen, status bar included
  std::vector<graphics::DrawnText> texts;     // every text visible, in screen points
  // The first text whose string is TEXT, or nullptr.
  const graphics::DrawnText* find(const std::string& text) const;
  std::vector<std::string> strings() const;
};

class Harness final : public ui::Backend {
 public:
  struct Options {
    double screenHeight = 480;  // 480, or 568 for the tall screen
    double scale = 2;           // pixels per point of frames and backing stores
    // The virtual clock's date at launch, in seconds since 1970 (whole seconds keep sums of decimal
    // waits rounding alike from one date to another). Tests keep 0; a replay starts at today's date.
    double start = 0;
    bool captureLog = true;     // keep log lines off stderr (they are in log() and the trace)
    // Start from no preferences at all, as on a first launch (tests); a replay keeps the user's.
    bool freshPreferences = true;
    // Draw frames as the window does (above). Tests that count every draw of the random source turn
    // this off and see the screen only through render().
    bool drawsFrames = true;
    // The seed of the first round that starts without one handed over; each next round takes the
    // next number, so a replay plays the same rounds every time.
    std::uint64_t firstSeed = 1;
  };

  Harness();
  explicit Harness(Options options);
  ~Harness() override;
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  static Harness* current();

  // Time.
  double now() const;  // seconds since launch
  void advance(double seconds);

  // Input, in screen points (the status bar included, so the application's area starts at y = 20).
  void tap(graphics::Point point);
  void tap(double x, double y) { tap({x, y}); }
  void down(int touch, graphics::Point point);
  void move(int touch, graphics::Point point);
  void up(int touch, graphics::Point point);
  // Each character (UTF-8 sequence) is one edit of the first responder.
  void type(const std::string& text);
  void keyReturn();
  void keyBackspace();
  // A key press as the keyboard makes it (Application::keyDown); Space also types a space into a
  // text field that is first responder, as a keyboard's text input does. Returns whether it was taken.
  bool key(ui::KeyPress press);
  // What Ctrl+V pastes.
  void setClipboard(std::string text) { _clipboard = std::move(text); }

  // Frames. render() draws a frame now, due or not, and returns its picture: a test's look at the
  // screen as the next frame would show it (it counts as a frame). composite() blends the backing
  // stores as they stand and draws no view, and screenshot() writes that: a replay's screenshots
  // change nothing that follows.
  Frame render();
  Frame composite();
  bool screenshot(const std::filesystem::path& png);
  int framesDrawn() const { return _framesDrawn; }

  // What the game asked of the machine.
  const std::vector<std::string>& sounds() const { return _sounds.played(); }
  int vibrations() const { return _sounds.vibrations(); }
  const std::vector<std::string>& openedURLs() const { return _opened; }
  // The records of the rounds finished so far (kept here, never on disk).
  const std::vector<foundation::FinishedRound>& rounds() const { return _rounds; }
  std::vector<std::string> log() const;
  // Trace lines "T KIND DETAILS", T the time since launch with three decimals.
  const std::vector<std::string>& trace() const { return _trace; }
  // Trace lines of one kind, without the time ("sound pop1").
  std::vector<std::string> traceOf(const std::string& kind) const;
  void clearRecords();
  bool isTextInputActive() const { return _textInput; }
  static constexpr double kFrameInterval = 1.0 / 60.0;

  // The window the game made (the key window).
  ui::Window* window() const;

  // Backend.
  bool openURL(const std::string& url) override;
  void textInputChanged(bool active) override { _textInput = active; }
  std::string clipboardText() override { return _clipboard; }
  void setClipboardText(const std::string& text) override { _clipboard = text; }

 private:
  bool wantsFrame() const;
  void drawFrame();
  Frame picture(bool drawViews);
  ui::StatusBar statusBar() const;
  // Draws a frame when one is due: something to draw and the last frame 1/60 s old.
  void drawFrameIfDue();
  // Where time stops next on the way to TARGET: the next frame while there is something to draw,
  // else the next timer.
  double nextStop(double target) const;

  Options _options;
  foundation::VirtualClock _clock;
  RecordingSoundPlayer _sounds;
  std::unique_ptr<foundation::LogCapture> _logCapture;
  std::unique_ptr<TraceRecorder> _recorder;
  std::vector<std::string> _opened;
  std::vector<foundation::FinishedRound> _rounds;
  std::uint64_t _nextSeed;
  std::vector<std::string> _trace;
  bool _textInput = false;
  std::string _clipboard;
  // Frames that nobody looks at are blended onto one pixel: the views are drawn into their backing
  // stores as in the window, and the blending costs next to nothing.
  std::unique_ptr<graphics::ImageContext> _frameSink;
  double _nextFrameDate = -1e300;
  bool _shownNetworkActivity = false;
  int _framesDrawn = 0;
};

}  // namespace kit::backend::headless
