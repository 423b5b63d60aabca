/*
 * Runs the app without a window or audio device, on a clock of its own, and records what happens.
 * The constructor installs the harness as clock, application backend, sound player, seed source
 * and round archive, and the destructor takes these out again, so one harness may live at a time.
 * advance() steps the run loop from one timer or frame date to the next, while each input call
 * runs the work already due and then draws a frame if one is due. Sounds, URLs, rounds and trace
 * lines gather in members for the caller to read.
 */
#include "kit/backend/headless/HeadlessBackend.h"

#include <algorithm>
#include <cassert>
#include <ctime>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Preferences.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Trace.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/graphics/Screen.h"
#include "kit/ui/AnimationSystem.h"
#include "kit/ui/Application.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

namespace kit::backend::headless {

using graphics::Point;

namespace {
Harness* gCurrent = nullptr;
}

bool RecordingSoundPlayer::load(audio::SystemSoundID id, const std::filesystem::path& file) {
  // A false result here makes createSystemSoundID report an unsupported file, as with a real
  // player.
  if (!audio::readAiffInfo(file)) return false;
  _loaded.emplace_back(id, file.stem().string());
  return true;
}

// Records the name only while the identifier is loaded; after unload() a play leaves no mark.
void RecordingSoundPlayer::play(audio::SystemSoundID id) {
  for (auto& [loadedID, name] : _loaded) {
    if (loadedID == id) {
      _played.push_back(name);
      return;
    }
  }
}

void RecordingSoundPlayer::unload(audio::SystemSoundID id) {
  std::erase_if(_loaded, [&](auto& p) { return p.first == id; });
}

const graphics::DrawnText* Frame::find(const std::string& text) const {
  for (auto& t : texts) {
    if (t.text == text) return &t;
  }
  return nullptr;
}

std::vector<std::string> Frame::strings() const {
  std::vector<std::string> out;
  for (auto& t : texts) out.push_back(t.text);
  return out;
}

Harness::Harness() : Harness(Options{}) {}

Harness::Harness(Options options) : _options(options), _clock(options.start), _nextSeed(options.firstSeed) {
  assert(!gCurrent && "one harness at a time");
  gCurrent = this;
  // Leftover timers and animations go before the clock is replaced, so none dated on the old clock
  // runs on the new one.
  foundation::RunLoop::main().invalidateAllTimers();
  ui::AnimationSystem::reset();
  foundation::Clock::setCurrent(&_clock);
  ui::Screen::setHeight(options.screenHeight);
  graphics::setScreenScale(options.scale);
  ui::Application::sharedApplication().reset();
  ui::Application::sharedApplication().setBackend(this);
  audio::setSoundPlayer(&_sounds);
  if (options.captureLog) _logCapture = std::make_unique<foundation::LogCapture>();
  _recorder = std::make_unique<TraceRecorder>([this] { return now(); },
                                              [this](const std::string& line) { _trace.push_back(line); });
  foundation::setRoundEdition("headless");
  // Seeds count up from firstSeed, so a replay with the same options gets the same sequence.
  foundation::setSeedSource([this] { return _nextSeed++; });
  foundation::setRoundArchive([this](const foundation::FinishedRound& round) { _rounds.push_back(round); });
  foundation::Preferences::resetStandardUserDefaults();
  if (options.freshPreferences) {
    // The error code keeps a failed removal from throwing, and a file that does not exist is no
    // error.
    std::error_code ec;
    std::filesystem::remove(foundation::Paths::configDirectory() / "preferences.json", ec);
  }
}

Harness::~Harness() {
  // The recorder goes first, so nothing the teardown sets off is added to the trace.
  _recorder.reset();
  if (auto* field = ui::TextField::firstResponder()) field->resignFirstResponder();
  ui::Application::sharedApplication().cancelAllTouches();
  ui::Application::sharedApplication().setBackend(nullptr);
  ui::Application::sharedApplication().reset();
  foundation::Preferences::resetStandardUserDefaults();
  foundation::RunLoop::main().invalidateAllTimers();
  ui::AnimationSystem::reset();
  // The player is a member of this harness, so the global pointer to it must be cleared before the
  // members are destroyed.
  audio::setSoundPlayer(nullptr);
  foundation::setRoundArchive({});
  foundation::setSeedSource({});
  foundation::Clock::setCurrent(nullptr);
  graphics::setScreenScale(1);
  ui::Screen::setHeight(480);
  _logCapture.reset();
  gCurrent = nullptr;
}

Harness* Harness::current() { return gCurrent; }

double Harness::now() const { return _clock.now() - _options.start; }

// A negative span counts as zero. The loop body runs at least once, so advance(0) still handles
// work due now and may draw a frame.
void Harness::advance(double seconds) {
  auto& loop = foundation::RunLoop::main();
  double target = _clock.now() + std::max(seconds, 0.0);
  for (;;) {
    double stop = nextStop(target);
    loop.advanceTo(stop);
    drawFrameIfDue();
    if (stop >= target) break;
  }
}

double Harness::nextStop(double target) const {
  double next = foundation::RunLoop::main().nextFireDate();
  // The next frame on the grid; or, while only animations of a lower rate move, their next step.
  if (_options.drawsFrames) next = wantsFrame() ? _nextFrameDate : std::min(next, ui::Compositor::nextFrameDate());
  // A date already past becomes now, so time never runs backwards, and one beyond the target stops
  // at the target. This needs target to be no earlier than now, which advance() ensures.
  return std::clamp(next, _clock.now(), target);
}

// A frame is wanted when the compositor has something due, within half a millisecond of rounding,
// or when the network indicator differs from the one last drawn.
bool Harness::wantsFrame() const {
  return ui::Compositor::nextFrameDate() <= _clock.now() + 0.0005 ||
         ui::Application::sharedApplication().isNetworkActivityIndicatorVisible() != _shownNetworkActivity;
}

void Harness::drawFrameIfDue() {
  double t = _clock.now();
  if (!_options.drawsFrames || !wantsFrame() || t < _nextFrameDate - 0.0005) return;
  drawFrame();
  // On a 60 Hz grid while frames follow each other, from now after a pause (the window's rule).
  _nextFrameDate = t < _nextFrameDate + kFrameInterval ? _nextFrameDate + kFrameInterval : t + kFrameInterval;
}

// The status bar shows the clock's hours and minutes; its change on the minute draws no frame of its
// own here (the window's does), so that frames fall alike whatever the date a replay starts at.
ui::StatusBar Harness::statusBar() const {
  ui::StatusBar bar;
  std::time_t t = static_cast<std::time_t>(_clock.now());
  std::tm tm{};
  // UTC, so the time shown does not depend on the machine's time zone.
  gmtime_r(&t, &tm);
  char time[8];
  std::strftime(time, sizeof time, "%H:%M", &tm);
  bar.time = time;
  bar.networkActivity = ui::Application::sharedApplication().isNetworkActivityIndicatorVisible();
  return bar;
}

void Harness::drawFrame() {
  // The canvas is a single pixel, made once and kept: the compositor goes through its drawing
  // work, but the picture is not read.
  if (!_frameSink) _frameSink = std::make_unique<graphics::ImageContext>(graphics::Size{1, 1}, 1);
  auto bar = statusBar();
  if (auto* w = window()) ui::Compositor::render(*w, _frameSink->canvas(), _options.scale, bar);
  ui::Compositor::frameDrawn();
  // Remembering what was drawn stops wantsFrame() from asking for another frame for the same
  // indicator state.
  _shownNetworkActivity = bar.networkActivity;
  ++_framesDrawn;
}

// Draws into a fresh full-size context and collects the texts, without touching the frame count or
// the frame dates. Without a key window the picture has no texts.
Frame Harness::picture(bool drawViews) {
  Frame frame;
  graphics::ImageContext context(ui::Screen::bounds().size, _options.scale);
  auto bar = statusBar();
  if (auto* w = window()) ui::Compositor::render(*w, context.canvas(), _options.scale, bar, &frame.texts, drawViews);
  frame.image = context.image();
  return frame;
}

// Counts as a real frame: the compositor is told, and the next one falls a full interval from now.
Frame Harness::render() {
  auto frame = picture(true);
  ui::Compositor::frameDrawn();
  _shownNetworkActivity = ui::Application::sharedApplication().isNetworkActivityIndicatorVisible();
  _nextFrameDate = _clock.now() + kFrameInterval;
  ++_framesDrawn;
  return frame;
}

Frame Harness::composite() { return picture(false); }

std::vector<std::string> Harness::traceOf(const std::string& kind) const {
  std::vector<std::string> out;
  for (auto& line : _trace) {
    // Drops the time stamp, so "1.500 sound pop2" becomes "sound pop2". The kind must then be
    // followed by a space or the end, so asking for "sound" does not match a longer word that
    // starts with it.
    auto space = line.find(' ');
    std::string rest = line.substr(space + 1);
    if (rest == kind || rest.starts_with(kind + " ")) out.push_back(rest);
  }
  return out;
}

void Harness::clearRecords() {
  _sounds.clear();
  _opened.clear();
  _trace.clear();
  if (_logCapture) _logCapture->clear();
}

std::vector<std::string> Harness::log() const { return _logCapture ? _logCapture->lines() : std::vector<std::string>{}; }

ui::Window* Harness::window() const { return ui::Window::keyWindow(); }

void Harness::down(int touch, Point p) {
  ui::Application::sharedApplication().touchDown(touch, p);
  foundation::RunLoop::main().runDue();
  drawFrameIfDue();
}
void Harness::move(int touch, Point p) {
  ui::Application::sharedApplication().touchMoved(touch, p);
  foundation::RunLoop::main().runDue();
  drawFrameIfDue();
}
void Harness::up(int touch, Point p) {
  ui::Application::sharedApplication().touchUp(touch, p);
  foundation::RunLoop::main().runDue();
  drawFrameIfDue();
}
// Both halves happen without an advance() between them, so a press that needs time to pass calls
// for down(), advance() and up().
void Harness::tap(Point p) {
  down(0, p);
  up(0, p);
}

void Harness::type(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the UTF-8 character, so each goes in whole: 0x41 takes one
    // byte, 0xC3 two, 0xE2 three and 0xF0 four. A stray continuation byte counts as one, which
    // keeps the loop moving, and substr() clips a character cut off at the end.
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    ui::Application::sharedApplication().insertText(text.substr(i, n));
    foundation::RunLoop::main().runDue();
    drawFrameIfDue();
    i += n;
  }
}

void Harness::keyReturn() {
  ui::Application::sharedApplication().returnKey();
  foundation::RunLoop::main().runDue();
  drawFrameIfDue();
}

void Harness::keyBackspace() {
  ui::Application::sharedApplication().deleteBackward();
  foundation::RunLoop::main().runDue();
  drawFrameIfDue();
}

bool Harness::key(ui::KeyPress press) {
  auto& app = ui::Application::sharedApplication();
  bool taken = app.keyDown(press);
  // With a text field active, a space is also typed as text, whatever keyDown() answered, and the
  // key counts as taken.
  if (press.key == ui::Key::Space && !press.control && ui::TextField::firstResponder()) {
    app.insertText(" ");
    taken = true;
  }
  foundation::RunLoop::main().runDue();
  drawFrameIfDue();
  return taken;
}

// Notes the address without opening it and reports success.
bool Harness::openURL(const std::string& url) {
  _opened.push_back(url);
  return true;
}

bool Harness::screenshot(const std::filesystem::path& png) {
  // Uses composite() rather than render(), so taking a picture does not shift the frames that
  // follow.
  auto frame = composite();
  std::error_code ec;
  if (png.has_parent_path()) std::filesystem::create_directories(png.parent_path(), ec);
  return frame.image && frame.image->writePNG(png);
}

}  // namespace kit::backend::headless
