#pragma once
// The browser backend: the kit on a web page. It runs the main run loop on the browser's timers (one
// timer set for the next fire date, none while nothing is scheduled, so an idle page costs nothing),
// draws on the page's screen (WebScreen), plays sounds with Web Audio (WebSoundPlayer), appends the
// trace lines "T KIND DETAILS" to the page's window.popsheetTrace as they happen, keeps the per-user
// folders in the browser's storage (js/storage.js), opens URLs in a new tab that gets no handle on
// the game's page, and keeps a text input of the page over the name field while it is editing, so
// that a phone opens its keyboard (its return key labelled Done; kit shows no return-key bar of its
// own). The local player is the browser's: the same ID on every visit, shown as the localized "You".
// While the page is hidden its clock stands still (WebClock), so nothing of the game moves unseen;
// the trace says "page hidden" and "page shown".
//
// One backend for the life of the page: the page has no process exit, so it is never destroyed
// while the game runs. Main thread only (the page's only thread).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/backend/TraceRecorder.h"
#include "kit/backend/web/WebBoundary.h"
#include "kit/backend/web/WebClock.h"
#include "kit/backend/web/WebScreen.h"
#include "kit/backend/web/WebSoundPlayer.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Backend.h"

namespace kit::backend::web {

class WebBackend final : public ui::Backend {
 public:
  struct Options {
    double speed = 1.0;  // clock speed (tests)
    std::optional<std::uint64_t> firstSeed;  // the local rounds' seeds count from it (tests); else random
  };

  explicit WebBackend(Options options);
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  static WebBackend* current();
  // Connects the page to the game whose identity kit was handed (foundation::setApplicationIdentity):
  // its crash reports and its stored files, put back here. Call before anything reads a file.
  static void startPage();
  // The page's text input (see WebImports.h's TextCallback).
  static void pageText(int kind, const char* utf8, int length);
  // A key of the page (see WebImports.h's KeyCallback): the desktop's keyboard play, through kit's
  // rule (ui/KeyCommand.h). M mutes for the page's life; full screen and quitting are the browser's.
  static int pageKey(const char* key, int keyLength, int modifiers, int repeat, int inTextInput);
  // The page's options: ?speed=N in its address (anything else is ignored).
  static Options optionsFromPage();

  // Runs LAUNCH (the application delegate's launch) with the backend installed, then lets the
  // browser's timers and events drive the game.
  void run(const std::function<void()>& launch);

  // Sets the browser timer for the run loop's next fire date. Call after anything that may have
  // scheduled or cancelled a timer from outside the loop (an event from the page).
  void scheduleRunLoop();
  // After an event from the page was handed to the game: timers, a frame, the text input's place.
  void afterEvent();
  // An event of the page (WHERE, see WebBoundary.h) for the game: BODY, then afterEvent, which runs
  // even when BODY ended in an exception, so the game's timers and frames go on.
  template <class Body>
  static void handleFromPage(const char* where, Body&& body) noexcept {
    fromPage(where, std::forward<Body>(body));
    fromPage(where, [] {
      if (auto* backend = current()) backend->afterEvent();
    });
  }
  // The page went out of sight (its clock stands still: WebClock) or came back.
  void setHidden(bool hidden);
  // The screen's first frame is drawn: the clock starts (WebClock::start).
  void firstFrameDrawn();
  const WebClock& clock() const { return _clock; }
  WebScreen& screen() { return *_screen; }
  WebSoundPlayer& soundPlayer() { return _sound; }
  // Seconds since the backend started on its clock (the trace's times).
  double uptime() const { return _clock.now() - _start; }

  // Backend.
  bool openURL(const std::string& url) override;
  void networkActivityIndicatorChanged(bool visible) override;
  void textInputChanged(bool active) override;
  // The page's text input brings the system's keyboard: a phone's has its Done key, a computer's its
  // Enter, so kit's bar of the return key stays away.
  bool keyboardHasReturnKey() const override { return true; }
  // navigator.share where the browser has it: the text, the link and, where the browser can share
  // files, the picture as a PNG; kit's own sheet (with Mail as a mailto: link) where it has none.
  bool shareWithSystemSheet(const std::string& text, const std::string& url, const graphics::Image* picture) override;

 private:
  class Waiter;
  static void runLoopFired(void* backend);
  void placeTextInput();

  WebClock _clock;
  double _start;
  std::unique_ptr<Waiter> _waiter;
  std::unique_ptr<TraceRecorder> _recorder;
  std::unique_ptr<WebScreen> _screen;
  WebSoundPlayer _sound;
  bool _textInput = false;
  long _timeout = 0;        // the browser timer set, 0 for none
  double _timeoutDate = 0;  // the fire date it was set for
};

}  // namespace kit::backend::web
