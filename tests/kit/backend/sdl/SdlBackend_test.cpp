// The real backend on SDL's dummy video and audio drivers: a window that no one sees, events pushed
// into SDL's queue as the desktop would deliver them. Every run ends by itself (a posted task or a
// pushed close); a far-off timer stops a run that would otherwise hang, and fails the test.

#include "kit/backend/sdl/SdlBackend.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/audio/SystemSound.h"
#include "kit/backend/sdl/DesktopSettings.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Screen.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

namespace {

namespace sdl = kit::backend::sdl;
using kit::foundation::RunLoop;
using kit::ui::Application;

class RecordingView final : public kit::ui::View {
 public:
  using View::View;
  std::vector<std::string> events;

  void touchesBegan(const kit::ui::TouchSet& touches, const kit::ui::Event*) override { record("began", touches); }
  void touchesMoved(const kit::ui::TouchSet& touches, const kit::ui::Event*) override { record("moved", touches); }
  void touchesEnded(const kit::ui::TouchSet& touches, const kit::ui::Event*) override { record("ended", touches); }
  void touchesCancelled(const kit::ui::TouchSet& touches, const kit::ui::Event*) override {
    record("cancelled", touches);
  }

 private:
  void record(const char* phase, const kit::ui::TouchSet& touches) {
    for (auto* t : touches) {
      std::ostringstream s;
      s << phase << " " << t->identifier << " " << t->locationInWindow.x << "," << t->locationInWindow.y;
      events.push_back(s.str());
    }
  }
};

class EditLog final : public kit::ui::TextFieldDelegate {
 public:
  std::vector<std::string> edits;
  std::function<void()> afterDeletion;
  bool textFieldShouldChangeCharactersInRange(kit::ui::TextField&, kit::ui::TextRange, const std::string& s) override {
    edits.push_back(s);
    if (s.empty() && afterDeletion) afterDeletion();
    return true;
  }
};

void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.state = SDL_BUTTON_LMASK;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 77;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  return e;
}

SDL_Event quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

kit::foundation::Value settingsOnDisk() {
  std::ifstream in(sdl::DesktopSettings::defaultFile());
  if (!in) return nullptr;
  std::stringstream ss;
  ss << in.rdbuf();
  return kit::foundation::Value::parse(ss.str(), nullptr, false);
}

class SdlBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::filesystem::remove(sdl::DesktopSettings::defaultFile());
    Application::sharedApplication().reset();
    _safety = RunLoop::main().performSelector([this] {
      _hung = true;
      RunLoop::main().quit();
    }, 60.0);
  }
  void TearDown() override {
    _safety->invalidate();
    RunLoop::main().invalidateAllTimers();
    _window.reset();
    kit::graphics::setScreenScale(1);
    kit::ui::Screen::setHeight(480);
    EXPECT_FALSE(_hung) << "the run did not end by itself";
  }

  // A key window as large as the screen, with VIEW over all of it.
  void showWindow(std::shared_ptr<kit::ui::View> view) {
    _window = std::make_shared<kit::ui::Window>(kit::ui::Screen::bounds());
    view->setFrame(kit::ui::Screen::bounds());
    _window->addSubview(view);
    _window->makeKeyAndVisible();
  }

  std::shared_ptr<kit::foundation::Timer> _safety;
  bool _hung = false;
  std::shared_ptr<kit::ui::Window> _window;
};

TEST_F(SdlBackendTest, RunsUntilATaskPostedFromAnotherThreadQuits) {
  sdl::Options options;
  options.scale = 2;
  options.tall = true;
  bool launched = false, posted = false;
  std::thread poster;
  int status = sdl::run(options, [&] {
    launched = true;
    // Installed before the game starts, and the screen set up for it.
    EXPECT_NE(Application::sharedApplication().backend(), nullptr);
    EXPECT_NE(kit::audio::soundPlayer(), nullptr);
    EXPECT_EQ(kit::graphics::screenScale(), 2);
    EXPECT_EQ(kit::ui::Screen::bounds().size.height, 568);
    auto view = std::make_shared<kit::ui::View>();
    view->setBackgroundColor(kit::graphics::Color::colorWithRed(0.2, 0.5, 0.9, 1));
    showWindow(view);
    auto pop = kit::foundation::Bundle::mainBundle().pathForResource("pop1", "aif");
    ASSERT_TRUE(pop);
    kit::audio::SystemSoundID id = 0;
    EXPECT_EQ(kit::audio::createSystemSoundID(*pop, &id), kit::audio::kSoundStatusOK);
    kit::audio::playSystemSound(id);
    kit::audio::playAlertSound(kit::audio::kSystemSoundIDVibrate);  // the picture shakes meanwhile
    // Started from the loop, so the post may well find it asleep in SDL's wait.
    RunLoop::main().performSelector([&] {
      poster = std::thread([&] {
        RunLoop::main().post([&] {
          posted = true;
          RunLoop::main().quit();
        });
      });
    }, 0);
  });
  if (poster.joinable()) poster.join();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(launched);
  EXPECT_TRUE(posted);
  // Gone with the window: nothing reaches a backend that no longer exists.
  EXPECT_EQ(Application::sharedApplication().backend(), nullptr);
  EXPECT_EQ(kit::audio::soundPlayer(), nullptr);
}

TEST_F(SdlBackendTest, TheMouseIsOneTouchAndFingersAreMore) {
  sdl::Options options;
  options.scale = 2;  // a 640 x 960 window: 2 pixels per point, no bars
  auto view = std::make_shared<RecordingView>();
  int status = sdl::run(options, [&] {
    showWindow(view);
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 320, 480));
    push(mouseMotion(330, 500));
    push(mouseButton(SDL_MOUSEBUTTONUP, 330, 500));
    // Moving without a button, other buttons, and SDL's mouse copies of touches are no touches.
    push(mouseMotion(100, 100));
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100, 0, SDL_BUTTON_RIGHT));
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_TOUCH_MOUSEID));
    push(mouseMotion(110, 110, SDL_TOUCH_MOUSEID));
    push(mouseButton(SDL_MOUSEBUTTONUP, 110, 110, SDL_TOUCH_MOUSEID));
    // Two fingers at once, then a third takes the number the first let go of.
    push(finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f));
    push(finger(SDL_FINGERDOWN, 9, 0.75f, 0.25f));
    push(finger(SDL_FINGERMOTION, 9, 0.75f, 0.5f));
    push(finger(SDL_FINGERUP, 7, 0.25f, 0.5f));
    push(finger(SDL_FINGERDOWN, 11, 0.5f, 0.75f));
    push(finger(SDL_FINGERUP, 11, 0.5f, 0.75f));
    push(finger(SDL_FINGERUP, 9, 0.75f, 0.5f));
    push(finger(SDL_FINGERUP, 12, 0.5f, 0.5f));  // never went down
    push(quit());                                  // closing the window ends the run
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(view->events, (std::vector<std::string>{
                              "began 0 160,240",
                              "moved 0 165,250",
                              "ended 0 165,250",
                              "began 1 80,240",
                              "began 2 240,120",
                              "moved 2 240,240",
                              "ended 1 80,240",
                              "began 1 160,360",
                              "ended 1 160,360",
                              "ended 2 240,240",
                          }));
}

TEST_F(SdlBackendTest, MMutesAndIsRememberedButTypingAnMDoesNot) {
  sdl::Options options;
  options.scale = 1;
  auto field = std::make_shared<kit::ui::TextField>();
  EditLog edits;
  field->setDelegate(&edits);
  int status = sdl::run(options, [&] {
    showWindow(field);
    EXPECT_FALSE(SDL_IsTextInputActive()) << "no typing until a field asks";
    field->becomeFirstResponder();
    EXPECT_TRUE(SDL_IsTextInputActive());
    push(text("hé"));  // one piece from SDL (a key, or an input method's commit): one edit
    push(key(SDLK_m));  // the key under the typed "m": no mute while typing
    push(text("m"));
    push(key(SDLK_BACKSPACE));
    // Once those are through: no field any more, and M mutes.
    edits.afterDeletion = [&] {
      RunLoop::main().post([&] {
        field->resignFirstResponder();
        EXPECT_FALSE(SDL_IsTextInputActive());
        push(key(SDLK_m));
        push(quit());
      });
    };
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(edits.edits, (std::vector<std::string>{"hé", "m", ""}));
  EXPECT_EQ(field->text(), "hé");
  EXPECT_EQ(settingsOnDisk(), kit::foundation::Value::parse(R"({"muted": true})"));
}

TEST_F(SdlBackendTest, WithoutADisplayItSaysSoAndReturnsAFailure) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  kit::foundation::LogCapture log;
  bool launched = false;
  EXPECT_EQ(sdl::run(sdl::Options{}, [&] { launched = true; }), 1);
  EXPECT_FALSE(launched);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("Could not start the display")) << log.lines()[0];
  EXPECT_EQ(Application::sharedApplication().backend(), nullptr);
}

}  // namespace
