// The view tree, touches, controls and text fields, driven through the headless harness.

#include <gtest/gtest.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/utf16.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

using namespace kit::ui;
using kit::graphics::Point;
using kit::graphics::Rect;

namespace {

// Records the touches it is sent.
class TouchLog : public View {
 public:
  using View::View;
  std::vector<std::string> events;
  void touchesBegan(const TouchSet&, const Event*) override { events.push_back("began"); }
  void touchesMoved(const TouchSet&, const Event*) override { events.push_back("moved"); }
  void touchesEnded(const TouchSet&, const Event*) override { events.push_back("ended"); }
  void touchesCancelled(const TouchSet&, const Event*) override { events.push_back("cancelled"); }
};

class UiTest : public ::testing::Test {
 protected:
  kit::backend::headless::Harness harness;
  std::shared_ptr<Window> window = std::make_shared<Window>(Screen::bounds());
  std::shared_ptr<View> root = std::make_shared<View>(Screen::applicationFrame());

  void SetUp() override {
    window->makeKeyAndVisible();
    window->addSubview(root);
  }
  Application& app() { return Application::sharedApplication(); }
};

TEST_F(UiTest, HitTestSkipsImageViewsHiddenAndTransparentViewsAndUsesTheModelTree) {
  auto below = std::make_shared<TouchLog>(Rect(10, 10, 100, 100));
  root->addSubview(below);
  auto image = std::make_shared<ImageView>(Rect(0, 0, 200, 200));  // a banner over it
  root->addSubview(image);
  auto hidden = std::make_shared<TouchLog>(Rect(10, 10, 50, 50));
  hidden->setHidden(true);
  root->addSubview(hidden);
  auto faded = std::make_shared<TouchLog>(Rect(10, 10, 50, 50));
  faded->setAlpha(0.005);
  root->addSubview(faded);
  harness.tap(20, 40);  // root point (20, 20)
  EXPECT_EQ(below->events, (std::vector<std::string>{"began", "ended"}));
  EXPECT_TRUE(hidden->events.empty());
  EXPECT_TRUE(faded->events.empty());

  // A view that takes no interaction hides its subviews from touches too.
  auto container = std::make_shared<View>(Rect(150, 150, 100, 100));
  auto inner = std::make_shared<TouchLog>(Rect(0, 0, 100, 100));
  container->addSubview(inner);
  container->setUserInteractionEnabled(false);
  root->addSubview(container);
  harness.tap(160, 180);
  EXPECT_TRUE(inner->events.empty());

  // Scaled views are hit where they are drawn: a view scaled 2x about its centre.
  auto scaled = std::make_shared<TouchLog>(Rect(200, 300, 20, 20));
  scaled->setTransform(kit::graphics::AffineTransform::makeScale(2, 2));
  root->addSubview(scaled);
  harness.tap(195, 320 + 15);  // 5 points left of the unscaled frame, inside the scaled one
  EXPECT_EQ(scaled->events.size(), 2u);
}

TEST_F(UiTest, ATouchStaysWithTheViewItBeganOn) {
  auto a = std::make_shared<TouchLog>(Rect(0, 0, 50, 50));
  auto b = std::make_shared<TouchLog>(Rect(60, 0, 50, 50));
  root->addSubview(a);
  root->addSubview(b);
  harness.down(1, {10, 30});
  harness.move(1, {80, 30});  // slides onto b
  harness.up(1, {80, 30});
  EXPECT_EQ(a->events, (std::vector<std::string>{"began", "moved", "ended"}));
  EXPECT_TRUE(b->events.empty());
}

TEST_F(UiTest, ButtonHighlightsWhileInsideAndFiresOnlyOnTouchUpInside) {
  auto button = Button::buttonWithType(0);
  button->setFrame(Rect(63, 291, 194, 38));
  int fired = 0;
  button->addTarget([&](Button*) { ++fired; }, ControlEvent::TouchUpInside);
  root->addSubview(button);
  Point inside{100, 311 + 20}, outside{100, 250};
  harness.down(0, inside);
  EXPECT_TRUE(button->isHighlighted());
  harness.move(0, outside);
  EXPECT_FALSE(button->isHighlighted());
  harness.up(0, outside);
  EXPECT_EQ(fired, 0);
  harness.down(0, inside);
  harness.move(0, outside);
  harness.move(0, inside);
  EXPECT_TRUE(button->isHighlighted());
  harness.up(0, inside);
  EXPECT_FALSE(button->isHighlighted());
  EXPECT_EQ(fired, 1);
  button->setEnabled(false);
  harness.tap(inside);
  EXPECT_EQ(fired, 1);
}

TEST_F(UiTest, AnActionMayRemoveItsOwnButton) {
  auto button = Button::buttonWithType(0);
  button->setFrame(Rect(0, 0, 100, 40));
  std::weak_ptr<Button> weak = button;
  button->addTarget([](Button* sender) { sender->removeFromSuperview(); }, ControlEvent::TouchUpInside);
  root->addSubview(button);
  button.reset();
  harness.tap(10, 30);
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(root->subviews().empty());
}

TEST_F(UiTest, TouchBlockingIsACounterAndDropsTouchesUnderWay) {
  auto view = std::make_shared<TouchLog>(Rect(0, 0, 320, 460));
  root->addSubview(view);
  app().beginIgnoringInteractionEvents();
  app().beginIgnoringInteractionEvents();
  harness.tap(10, 30);
  app().endIgnoringInteractionEvents();
  harness.tap(10, 30);
  EXPECT_TRUE(view->events.empty());
  app().endIgnoringInteractionEvents();
  app().endIgnoringInteractionEvents();  // never below zero
  EXPECT_EQ(app().ignoringCount(), 0);
  harness.down(0, {10, 30});
  app().beginIgnoringInteractionEvents();
  harness.move(0, {20, 30});  // the touch under way is cancelled, its end never arrives
  harness.up(0, {20, 30});
  app().endIgnoringInteractionEvents();
  EXPECT_EQ(view->events, (std::vector<std::string>{"began", "cancelled"}));
  EXPECT_EQ(harness.traceOf("touches"), (std::vector<std::string>{"touches ignore 1", "touches ignore 2",
                                                                  "touches allow 1", "touches allow 0",
                                                                  "touches allow 0", "touches ignore 1",
                                                                  "touches allow 0"}));
}

// An edit rule like the name panel's: at most 3 units before an edit is accepted.
struct ShortNames : TextFieldDelegate {
  std::vector<std::pair<TextRange, std::string>> asked;
  bool returned = false;
  bool textFieldShouldChangeCharactersInRange(TextField& field, TextRange range, const std::string& s) override {
    asked.emplace_back(range, s);
    return kit::utf16::length(field.text()) < 3;
  }
  bool textFieldShouldReturn(TextField&) override {
    returned = true;
    return true;
  }
};

TEST_F(UiTest, TextFieldEditsArriveAsUtf16RangesThroughTheDelegate) {
  auto field = std::make_shared<TextField>(Rect(60, 28, 200, 25));
  ShortNames rule;
  field->setDelegate(&rule);
  root->addSubview(field);
  harness.type("x");
  EXPECT_EQ(field->text(), "");  // not first responder yet
  harness.tap(100, 60);
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(harness.isTextInputActive());
  const std::string clef = "\xF0\x9D\x84\x9E";  // two UTF-16 units
  harness.type("a" + clef + "bc");
  EXPECT_EQ(field->text(), "a" + clef);  // 3 units: the rule refuses "b" and "c"
  ASSERT_EQ(rule.asked.size(), 4u);
  EXPECT_EQ(rule.asked[1].first.location, 1u);
  EXPECT_EQ(rule.asked[2].first.location, 3u);
  harness.keyBackspace();  // refused too: the field holds 3 units
  EXPECT_EQ(rule.asked.back().first.location, 1u);
  EXPECT_EQ(rule.asked.back().first.length, 2u);  // the whole pair
  EXPECT_EQ(rule.asked.back().second, "");
  field->setText("a");
  harness.keyBackspace();
  EXPECT_EQ(field->text(), "");
  harness.keyReturn();
  EXPECT_TRUE(rule.returned);
  field->resignFirstResponder();
  EXPECT_FALSE(harness.isTextInputActive());
}

TEST_F(UiTest, RemovingAViewKeepsItAliveUntilTheCallReturnsAndFramesFollowCentreAndBounds) {
  auto v = std::make_shared<View>(Rect(10, 20, 30, 40));
  EXPECT_EQ(v->center(), (Point{25, 40}));
  v->setCenter({100, 100});
  EXPECT_EQ(v->frame(), Rect(85, 80, 30, 40));
  root->addSubview(v);
  root->insertSubview(std::make_shared<View>(), 0);
  EXPECT_EQ(root->subviews().back(), v);
  std::weak_ptr<View> weak = v;
  v.reset();
  weak.lock()->removeFromSuperview();
  EXPECT_TRUE(weak.expired());
}

}  // namespace

namespace {

// Counts its drawings.
class DrawCount : public View {
 public:
  using View::View;
  int draws = 0;
  void drawRect(Rect) override { ++draws; }
};

}  // namespace

// A picture drawn blank while it was on its way has come: every view draws again before it is next
// shown, those out of any window too, once, and a view that draws nothing stays without a store.
TEST_F(UiTest, everyViewDrawsAgainOnceWhenAskedTo) {
  auto shown = std::make_shared<DrawCount>(Rect(0, 0, 40, 40));
  auto apart = std::make_shared<DrawCount>(Rect(0, 0, 40, 40));
  auto plain = std::make_shared<View>(Rect(0, 0, 40, 40));
  root->addSubview(shown);
  for (auto* view : {static_cast<View*>(shown.get()), static_cast<View*>(apart.get()), plain.get()}) {
    view->renderContentIfNeeded(2);
    view->renderContentIfNeeded(2);
  }
  EXPECT_EQ(shown->draws, 1);
  EXPECT_EQ(apart->draws, 1);
  auto version = shown->contentVersion();

  View::setEveryViewNeedsDisplay();
  EXPECT_TRUE(View::screenChanged());
  for (auto* view : {static_cast<View*>(shown.get()), static_cast<View*>(apart.get()), plain.get()}) {
    view->renderContentIfNeeded(2);
    view->renderContentIfNeeded(2);
  }
  EXPECT_EQ(shown->draws, 2);
  EXPECT_EQ(apart->draws, 2);
  EXPECT_GT(shown->contentVersion(), version);  // the compositor sees the change
  EXPECT_EQ(plain->backingStore(), nullptr);
}
