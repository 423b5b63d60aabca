#include "kit/backend/web/WebBackend.h"

#include <emscripten/eventloop.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "kit/audio/SystemSound.h"
#include "kit/backend/web/WebBitmap.h"
#include "kit/backend/web/WebImports.h"
#include "kit/foundation/ApplicationIdentity.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Preferences.h"
#include "kit/foundation/Round.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Trace.h"
#include "kit/services/games/LocalPlayer.h"
#include "kit/ui/Application.h"
#include "kit/ui/Backend.h"
#include "kit/ui/KeyCommand.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit::backend::web {
namespace {

WebBackend* gCurrent = nullptr;
constexpr std::size_t kKeptRounds = 20;

// A trace event of the page's own (the browser's share sheet answering), with the backend's time.
void pageTraceEvent(const char* kind, int kindLength, const char* details, int detailsLength) {
  WebBackend::handleFromPage("the page's event",
                             [&] { foundation::trace(text(kind, kindLength), text(details, detailsLength)); });
}

// The page went out of sight or came back.
void pageVisibility(int hidden) {
  fromPage("the page showing or hiding", [hidden] {
    if (auto* backend = WebBackend::current()) backend->setHidden(hidden != 0);
  });
}

// A bundle picture the game drew blank while it was on its way, or a font it drew in the browser's
// fallback, has come: everything draws again. A late sound has come: its player takes it.
void resourceArrived(const char* kind, int kindLength, const char* name, int nameLength) {
  std::string what = text(kind, kindLength), file = text(name, nameLength);
  WebBackend::handleFromPage("a file arriving", [&] {
    auto* backend = WebBackend::current();
    if (what == "sound") {
      if (backend) backend->soundPlayer().fileArrived(file);
    } else {
      ui::View::setEveryViewNeedsDisplay();
    }
    // Not the sound's own kind: its plays are traced as "sound NAME".
    foundation::trace(what == "sound" ? "sound file" : what, "arrived " + file);
  });
}

// The browser's name of a key (KeyboardEvent.key) as its cap.
ui::KeyCap keyCapOfPageKey(std::string key) {
  using ui::KeyCap;
  static const std::pair<const char*, KeyCap> named[] = {
      {"ArrowLeft", KeyCap::Left}, {"ArrowRight", KeyCap::Right}, {"ArrowUp", KeyCap::Up},
      {"ArrowDown", KeyCap::Down}, {"Home", KeyCap::Home},         {"End", KeyCap::End},
      {" ", KeyCap::Space},         {"Tab", KeyCap::Tab},           {"Escape", KeyCap::Escape},
      {"Enter", KeyCap::Return},    {"Backspace", KeyCap::Backspace}, {"Delete", KeyCap::Delete},
      {"F11", KeyCap::F11},
  };
  for (const auto& [name, cap] : named) {
    if (key == name) return cap;
  }
  if (key.size() == 1) {
    switch (key[0]) {
      case 'a': case 'A': return KeyCap::A;
      case 'c': case 'C': return KeyCap::C;
      case 'm': case 'M': return KeyCap::M;
      case 'q': case 'Q': return KeyCap::Q;
      case 'v': case 'V': return KeyCap::V;
      case 'x': case 'X': return KeyCap::X;
      default: break;
    }
  }
  return KeyCap::Other;
}

// The page went out of sight (another tab, the phone's home screen) or away: it may be closed
// without another word, so what waits to be written (until a flip has turned) and the preferences
// are written now rather than at their timer (or, after a write the storage refused, again). Two
// tasks: a throw in the first (the round's record, the scores' store) still lets the preferences go.
void pageHidden() {
  fromPage("the page hiding", [] { foundation::RunLoop::main().flushWaitingWork(); });
  fromPage("the page hiding", [] { foundation::Preferences::standardUserDefaults().synchronize(); });
}

// Only the page's own script reaches this (Module.popsheet.page.faultInGame()), and that script can do
// anything to the game already: no address, input or stored file can ask for it.
void pageFault() {
  WebBackend::handleFromPage("the page's fault", [] {
    foundation::RunLoop::main().performSelector([] { throw std::runtime_error("a fault the page asked for"); }, 0);
  });
}

}  // namespace

int WebBackend::pageKey(const char* key, int keyLength, int modifiers, int repeat, int inTextInput) {
  auto* backend = current();
  if (!backend) return 0;
  bool taken = false;
  handleFromPage("a key", [&] {
    ui::KeyCap cap = keyCapOfPageKey(text(key, keyLength));
    ui::KeyModifiers held{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0, (modifiers & 8) != 0};
    auto& app = ui::Application::sharedApplication();
    // A key is input like a touch: what fell due before it comes first.
    foundation::RunLoop::main().dispatch(backend->_clock.reading(), [&] {
      bool field = ui::TextField::firstResponder() != nullptr;
      switch (ui::keyCommand(cap, held, repeat != 0, field)) {
        // The text input sends its own return and backspace (WebImports.h's TextCallback).
        case ui::KeyCommand::Return:
          if (!inTextInput) taken = app.keyDown({ui::Key::Return});
          break;
        case ui::KeyCommand::Backspace:
          if (!inTextInput) taken = app.keyDown({ui::Key::Backspace, held.shift});
          break;
        case ui::KeyCommand::ToggleMute:
          backend->_sound.setMuted(!backend->_sound.muted());
          foundation::trace("mute", backend->_sound.muted() ? "on" : "off");
          taken = true;
          break;
        case ui::KeyCommand::ToggleFullScreen:
        case ui::KeyCommand::Quit:
          break;  // the browser's own
        case ui::KeyCommand::None:
          if (auto press = ui::keyPress(cap, held, repeat != 0)) {
            // The text input's clipboard is the browser's.
            bool clipboard = press->control && (press->key == ui::Key::C || press->key == ui::Key::V || press->key == ui::Key::X);
            if (!(inTextInput && clipboard)) taken = app.keyDown(*press);
          }
          break;
      }
    });
  });
  return taken ? 1 : 0;
}

// The page's text input: typed text, the word a phone keyboard is composing (empty: none, shown in
// the field until it is committed), the backspace, the return key, and pasted or dropped text (a
// paste, under the name panel's rule for pastes, as the desktop's Ctrl+V).
void WebBackend::pageText(int kind, const char* utf8, int length) {
  handleFromPage("the name field's text", [&] {
    auto& app = ui::Application::sharedApplication();
    switch (kind) {
      case 0: app.insertText(text(utf8, length)); break;
      case 1: app.setMarkedText(text(utf8, length)); break;
      case 2: app.deleteBackward(); break;
      case 4: app.pasteText(text(utf8, length)); break;
      default: app.returnKey(); break;
    }
  });
}

// Posts from the run loop (the only thread there is) come back through a zero-delay browser timer.
class WebBackend::Waiter final : public foundation::RunLoop::Waiter {
 public:
  void waitUntil(double) override {}  // never called: the page never blocks in the loop
  void wake() override {
    if (_woken) return;
    _woken = true;
    emscripten_set_timeout(
        [](void* self) {
          static_cast<Waiter*>(self)->_woken = false;
          handleFromPage("a timer", [] { foundation::RunLoop::main().runDue(); });
        },
        0, this);
  }

 private:
  bool _woken = false;
};

WebBackend::WebBackend(Options options)
    : _clock(options.speed, popsheet_page_watch_visibility(pageVisibility) != 0),
      _start(_clock.now()),
      _waiter(std::make_unique<Waiter>()) {
  gCurrent = this;
  foundation::Clock::setCurrent(&_clock);
  foundation::RunLoop::main().setWaiter(_waiter.get());
  _recorder = std::make_unique<TraceRecorder>([this] { return uptime(); },
                                              [](const std::string& line) { popsheet_page_trace(line.c_str()); });
  _screen = std::make_unique<WebScreen>();
  _sound.setHeld(_clock.stopped());
  audio::setSoundPlayer(&_sound);
  popsheet_arrivals_watch(resourceArrived);
  ui::Application::sharedApplication().setBackend(this);
  // The records of the newest rounds stay in the browser's storage (the state folder is mirrored
  // there), the newest also as window.popsheetLastRound, for a bug report or a test to take.
  foundation::setRoundEdition("web");
  if (options.firstSeed) foundation::setSeedSource([next = *options.firstSeed]() mutable { return next++; });
  foundation::setRoundArchive([kept = foundation::folderArchive(foundation::Paths::stateDirectory() / "rounds",
                                                                 kKeptRounds)](const foundation::FinishedRound& round) {
    popsheet_page_last_round(round.record.c_str());
    // Written once the flip to the board has turned (or when the page goes away).
    foundation::RunLoop::main().performWhenStill([kept, round] { kept(round); });
  });
  // The browser has no account of the player's: its account database is made up, the same on every
  // page. The login stays what it has always been here (the store keeps this device's scores and
  // achievements under it); the leaderboard shows the player as "You".
  services::games::LocalPlayer::localPlayer().setAccount(
      "web_user", foundation::Bundle::mainBundle().localizedStringForKey("Local player"));
  // What the page shows of its own, in the game's language.
  const auto& bundle = foundation::Bundle::mainBundle();
  auto localized = [&](const char* key) { return bundle.localizedStringForKey(key); };
  popsheet_page_texts(bundle.language().c_str(), localized("page.crash").c_str(), localized("page.reload").c_str(),
                      localized("page.storageFull").c_str(), localized("page.nameField").c_str());
}

WebBackend::~WebBackend() {
  if (_timeout) emscripten_clear_timeout(_timeout);
  foundation::setRoundArchive({});
  foundation::setSeedSource({});
  auto& app = ui::Application::sharedApplication();
  if (app.backend() == this) app.setBackend(nullptr);
  audio::setSoundPlayer(nullptr);
  _screen.reset();
  _recorder.reset();
  foundation::RunLoop::main().setWaiter(nullptr);
  foundation::Clock::setCurrent(nullptr);
  if (gCurrent == this) gCurrent = nullptr;
}

WebBackend* WebBackend::current() { return gCurrent; }

void WebBackend::startPage() {
  const auto& identity = foundation::applicationIdentity();
  popsheet_page_start(identity.folderName.c_str(), pageTraceEvent, pageHidden, pageFault);
  popsheet_storage_start(identity.folderName.c_str());
}

WebBackend::Options WebBackend::optionsFromPage() {
  Options options;
  options.speed = popsheet_page_speed();
  if (double seed = popsheet_page_seed(); seed >= 0) options.firstSeed = static_cast<std::uint64_t>(seed);
  return options;
}

void WebBackend::run(const std::function<void()>& launch) {
  handleFromPage("the launch", [&] { foundation::RunLoop::main().dispatch(_clock.reading(), launch); });
}

void WebBackend::runLoopFired(void* self) {
  static_cast<WebBackend*>(self)->_timeout = 0;
  handleFromPage("a timer", [] { foundation::RunLoop::main().runDue(); });
}

void WebBackend::afterEvent() {
  scheduleRunLoop();
  if (_screen) _screen->update();
  if (_textInput) placeTextInput();
}

void WebBackend::setHidden(bool hidden) {
  if (hidden == _clock.hidden()) return;
  _clock.setHidden(hidden);
  _sound.setHeld(_clock.stopped());
  foundation::trace("page", hidden ? "hidden" : "shown");
  afterEvent();
}

void WebBackend::firstFrameDrawn() {
  if (_clock.started()) return;
  _clock.start();
  _sound.setHeld(_clock.stopped());
  scheduleRunLoop();
}

void WebBackend::scheduleRunLoop() {
  double next = foundation::RunLoop::main().nextFireDate();
  if (_clock.hidden()) next = INFINITY;  // nothing falls due while the clock stands still
  if (_timeout && next == _timeoutDate) return;
  if (_timeout) {
    emscripten_clear_timeout(_timeout);
    _timeout = 0;
  }
  // Before the first frame only what is due now runs (the clock stands still until then).
  double ms = std::isfinite(next) ? _clock.millisecondsUntil(next) : INFINITY;
  if (!std::isfinite(ms)) return;
  _timeoutDate = next;
  _timeout = emscripten_set_timeout(runLoopFired, ms, this);
}

bool WebBackend::openURL(const std::string& url) { return popsheet_page_open_url(url.c_str()) != 0; }

void WebBackend::networkActivityIndicatorChanged(bool) {
  if (_screen) _screen->update();
}

void WebBackend::textInputChanged(bool active) {
  _textInput = active;
  if (_screen) _screen->setKeyboardMayShow(active);
  if (active) {
    placeTextInput();
  } else {
    popsheet_text_input(0, 0, 0, 0, 0, 0);
  }
}

void WebBackend::placeTextInput() {
  auto* field = ui::TextField::firstResponder();
  if (!field || !_screen) return;
  graphics::Rect frame = field->frame();
  graphics::Point topLeft = field->superview()
                                ? field->superview()->convertPointToView(frame.origin, nullptr)
                                : frame.origin;
  graphics::Rect page = _screen->pageRect(graphics::Rect(topLeft.x, topLeft.y, frame.size.width, frame.size.height));
  popsheet_text_input(1, page.origin.x, page.origin.y, page.size.width, page.size.height, 17 * _screen->cssScale());
}

}  // namespace kit::backend::web

namespace kit::backend::web {

bool WebBackend::shareWithSystemSheet(const std::string& text, const std::string& url,
                                      const graphics::Image* picture) {
  return popsheet_system_share(text.c_str(), url.c_str(), picture ? WebBitmap::handleOf(*picture) : 0) != 0;
}

}  // namespace kit::backend::web
