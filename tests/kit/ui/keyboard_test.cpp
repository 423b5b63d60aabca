// The keyboard: key names, a text field that edits like one, the on-screen return key, and the
// focus ring that lets a player press what a finger would.

#include <gtest/gtest.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/utf16.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Key.h"
#include "kit/ui/KeyboardBar.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

using namespace kit::ui;
using kit::backend::headless::Harness;
using kit::graphics::Rect;

namespace {

KeyPress key(const char* name) {
  auto press = keyPressNamed(name);
  EXPECT_TRUE(press) << name;
  return press.value_or(KeyPress{});
}

TEST(KeyNames, ReadModifiersInAnyOrderAndWriteThemBack) {
  EXPECT_EQ(key("left"), (KeyPress{Key::Left}));
  EXPECT_EQ(key("shift+tab"), (KeyPress{Key::Tab, true}));
  EXPECT_EQ(key("ctrl+a"), (KeyPress{Key::A, false, true}));
  EXPECT_EQ(key("shift+ctrl+left"), (KeyPress{Key::Left, true, true}));
  EXPECT_EQ(nameOfKeyPress(key("shift+ctrl+left")), "ctrl+shift+left");
  for (const char* name : {"", "ctrl+", "shift+shift+tab", "Left", "f11", "ctrl+b", "left "}) {
    EXPECT_FALSE(keyPressNamed(name)) << name;
  }
  for (const char* name : {"right", "up", "down", "home", "end", "space", "escape", "return", "backspace", "delete",
                           "ctrl+backspace", "ctrl+c", "ctrl+v", "ctrl+x"}) {
    EXPECT_EQ(nameOfKeyPress(key(name)), name);
  }
}

class KeyboardTest : public ::testing::Test {
 protected:
  Harness::Options options() {
    Harness::Options o;
    o.screenHeight = tall ? 568 : 480;
    return o;
  }
  bool tall = false;
  std::unique_ptr<Harness> harness;
  std::shared_ptr<Window> window;
  std::shared_ptr<View> root;

  void start(bool tallScreen = false) {
    tall = tallScreen;
    harness = std::make_unique<Harness>(options());
    window = std::make_shared<Window>(Screen::bounds());
    root = std::make_shared<View>(Screen::applicationFrame());
    window->makeKeyAndVisible();
    window->addSubview(root);
  }
  void SetUp() override { start(); }
  void TearDown() override {
    root.reset();
    window.reset();
    harness.reset();
  }
  Application& app() { return Application::sharedApplication(); }
  void press(const char* name) { harness->key(key(name)); }
  // A field on the screen, with DELEGATE, that the keyboard goes to.
  std::shared_ptr<TextField> editingField(TextFieldDelegate* delegate = nullptr) {
    auto field = std::make_shared<TextField>(Rect(60, 28, 200, 25));
    field->setDelegate(delegate);
    root->addSubview(field);
    field->becomeFirstResponder();
    return field;
  }
};

// Records every edit asked for and answers as told.
struct EditLog : TextFieldDelegate {
  std::vector<std::pair<TextRange, std::string>> asked;
  std::vector<std::string> pastes;
  bool refuse = false;
  int returns = 0;
  bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& s) override {
    asked.emplace_back(range, s);
    return !refuse;
  }
  bool textFieldShouldPaste(TextField& field, TextRange range, const std::string& s) override {
    pastes.push_back(s);
    return TextFieldDelegate::textFieldShouldPaste(field, range, s);
  }
  bool textFieldShouldReturn(TextField&) override {
    ++returns;
    return true;
  }
};

TEST_F(KeyboardTest, TheCaretAndTheSelectionFollowTheEditingKeys) {
  auto field = editingField();
  const std::string clef = "\xF0\x9D\x84\x9E";  // one character, two UTF-16 units
  struct Case {
    const char* what;
    std::string text;
    std::vector<const char*> keys;
    std::string typed;  // typed after the keys
    std::string expected;
    TextRange selection;  // after all of it
  };
  std::vector<Case> cases = {
      {"Ctrl+A then typing replaces a pre-filled name", "Annabel", {"ctrl+a"}, "Zed", "Zed", {3, 0}},
      {"Home, then typing goes in front", "bc", {"home"}, "a", "abc", {1, 0}},
      {"Left steps back one character", "ac", {"left"}, "b", "abc", {2, 0}},
      {"Left and Right step over a character of two units", "a" + clef + "b", {"left", "left", "right"}, "", "a" + clef + "b", {3, 0}},
      {"End after Home", "ab", {"home", "end"}, "c", "abc", {3, 0}},
      {"Delete removes the character after the caret", "abc", {"home", "delete"}, "", "bc", {0, 0}},
      {"Delete at the end does nothing", "abc", {"delete"}, "", "abc", {3, 0}},
      {"Backspace at the start does nothing", "abc", {"home", "backspace"}, "", "abc", {0, 0}},
      {"Ctrl+Backspace deletes the word before the caret", "Ann Marie  ", {"ctrl+backspace"}, "", "Ann ", {4, 0}},
      {"Ctrl+Delete deletes the word after it", "Ann Marie", {"home", "ctrl+delete"}, "", " Marie", {0, 0}},
      {"Shift+Left selects, typing replaces the selection", "abcd", {"shift+left", "shift+left"}, "X", "abX", {3, 0}},
      {"Left collapses a selection to its start", "abcd", {"ctrl+a", "left"}, "X", "Xabcd", {1, 0}},
      {"Backspace deletes the selection", "abcd", {"home", "shift+right", "shift+right", "backspace"}, "", "cd", {0, 0}},
      {"Ctrl+Right moves by words", "Ann Marie Lee", {"home", "ctrl+right", "ctrl+right"}, "!", "Ann Marie! Lee", {10, 0}},
      {"Shift+Home selects to the start", "abc", {"shift+home"}, "", "abc", {0, 3}},
  };
  for (auto& c : cases) {
    field->setText(c.text);
    for (auto* k : c.keys) press(k);
    harness->type(c.typed);
    EXPECT_EQ(field->text(), c.expected) << c.what;
    EXPECT_EQ(field->selectedRange().location, c.selection.location) << c.what;
    EXPECT_EQ(field->selectedRange().length, c.selection.length) << c.what;
  }
}

TEST_F(KeyboardTest, ANameWiderThanTheFieldScrollsToKeepTheCaretInView) {
  auto field = editingField();
  field->setFont(kit::graphics::Font::systemFontOfSize(17));
  const std::string name(18, 'W');
  field->setText(name);  // the caret at the end
  auto drawn = [&] {
    auto frame = harness->render();
    auto* text = frame.find(field->text());
    EXPECT_NE(text, nullptr);
    return text ? text->rect : Rect();
  };
  Rect atEnd = drawn();
  EXPECT_LT(atEnd.minX(), 60) << "scrolled: the start is out of view";
  EXPECT_NEAR(atEnd.maxX(), 260, 4) << "the end, and the caret, in view";
  press("home");
  EXPECT_NEAR(drawn().minX(), 60, 1);
  field->setText("Ann");
  EXPECT_NEAR(drawn().minX(), 60, 1) << "a short name does not scroll";
}

TEST_F(KeyboardTest, EditsOfSelectionsPastesAndInputMethodCommitsAreOneEditEach) {
  EditLog log;
  auto field = editingField(&log);
  field->setText("Annabel");
  press("ctrl+a");
  harness->type("Z");
  ASSERT_EQ(log.asked.size(), 1u);
  EXPECT_EQ(log.asked[0].first.location, 0u);
  EXPECT_EQ(log.asked[0].first.length, 7u);  // the selection, replaced in one edit
  // An input method's commit: one edit, however long.
  app().insertText("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
  ASSERT_EQ(log.asked.size(), 2u);
  EXPECT_EQ(log.asked[1].first.location, 1u);
  EXPECT_EQ(field->text(), "Z\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
  // A paste comes as a paste, on one line; copy and cut go through the clipboard.
  harness->setClipboard("Lee\n");
  press("ctrl+v");
  EXPECT_EQ(log.pastes, (std::vector<std::string>{"Lee"}));
  EXPECT_EQ(log.asked.size(), 3u);
  harness->setClipboard("a\tb\nc");
  field->setText("");
  press("ctrl+v");
  EXPECT_EQ(field->text(), "a b c");
  press("shift+home");
  press("ctrl+x");
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(app().clipboardText(), "a b c");
  // The clipboard is outside text like typing: what is not UTF-8 arrives as U+FFFD.
  harness->setClipboard("Zo\xC3");
  press("ctrl+v");
  EXPECT_EQ(field->text(), "Zo\xEF\xBF\xBD");
  field->setText("");
  // A refused edit changes nothing and keeps the caret.
  field->setText("abc");
  press("left");
  log.refuse = true;
  press("ctrl+v");
  harness->type("x");
  press("backspace");
  EXPECT_EQ(field->text(), "abc");
  EXPECT_EQ(field->selectedRange().location, 2u);
  // Return and the keys a field has no use for.
  press("return");
  EXPECT_EQ(log.returns, 1);
  EXPECT_FALSE(harness->key(key("tab")));
  EXPECT_FALSE(harness->key(key("escape")));
}

// A field holds at most kMaximumLength units: what the game stores from it (a name, twice in the
// preferences) stays far below what the next start reads back. A paste is cut to what fits, at a
// character's boundary, and the delegate is asked about what goes in.
TEST_F(KeyboardTest, APasteIsCutToWhatTheFieldHolds) {
  const std::size_t most = TextField::kMaximumLength;
  struct Case {
    const char* what;
    std::string before;
    std::string pasted;
    std::size_t length;  // of the text after, in UTF-16 units
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // two units
  std::string emojis;
  for (std::size_t i = 0; i < most; ++i) emojis += emoji;
  const Case cases[] = {
      {"600 KB", "", std::string(600 * 1024, 'a'), most},
      {"into a short name", "Ann", std::string(most, 'b'), most},
      {"a pair is not split", "A", emojis, most - 1},
      {"what fits goes in whole", "", std::string(most, 'c'), most},
  };
  for (const auto& c : cases) {
    EditLog log;
    auto field = editingField(&log);
    field->setText(c.before);
    field->setSelectedRange({kit::utf16::length(c.before), 0});
    harness->setClipboard(c.pasted);
    press("ctrl+v");
    EXPECT_EQ(kit::utf16::length(field->text()), c.length) << c.what;
    EXPECT_EQ(field->text().substr(0, c.before.size()), c.before) << c.what;
    ASSERT_EQ(log.pastes.size(), 1u) << c.what;
    EXPECT_EQ(log.pastes[0].size() + c.before.size(), field->text().size()) << c.what;
    field->removeFromSuperview();
  }
  // A name stored long ago by a build without the limit comes back cut as well.
  auto field = editingField();
  field->setText(std::string(600 * 1024, 'd'));
  EXPECT_EQ(field->text().size(), most);
}

// A phone keyboard composes each word before it commits it: the field shows the word as it grows,
// and only the commit is an edit.
TEST_F(KeyboardTest, AnInputMethodsCompositionShowsAtTheCaretAndOnlyItsCommitIsAnEdit) {
  EditLog log;
  auto field = editingField(&log);
  field->setText("Ann Lee");
  field->setSelectedRange({4, 3});  // "Lee", to be replaced
  for (const char* word : {"M", "Ma", "Mar"}) app().setMarkedText(word);
  EXPECT_EQ(field->text(), "Ann Lee");
  EXPECT_TRUE(log.asked.empty());
  EXPECT_NE(harness->render().find("Ann Mar"), nullptr) << "the composition in place of the selection";
  app().insertText("Marie");
  ASSERT_EQ(log.asked.size(), 1u);
  EXPECT_EQ(log.asked[0].first.location, 4u);
  EXPECT_EQ(log.asked[0].first.length, 3u);
  EXPECT_EQ(field->text(), "Ann Marie");
  EXPECT_EQ(field->markedText(), "");
  EXPECT_NE(harness->render().find("Ann Marie"), nullptr);
  // A composition given up shows nothing; one the player walks away from goes with the editing.
  app().setMarkedText("Z");
  app().setMarkedText("");
  EXPECT_NE(harness->render().find("Ann Marie"), nullptr);
  app().setMarkedText("Zo\xC3");
  EXPECT_EQ(field->markedText(), "Zo\xEF\xBF\xBD");
  field->resignFirstResponder();
  EXPECT_EQ(field->markedText(), "");
  EXPECT_NE(harness->render().find("Ann Marie"), nullptr);
  EXPECT_EQ(log.asked.size(), 1u);
}

TEST_F(KeyboardTest, TheReturnKeyBarShowsWhileAFieldIsFirstResponderAndItsKeyIsTheReturnKey) {
  for (bool tallScreen : {false, true}) {
    TearDown();
    start(tallScreen);
    double bottom = tallScreen ? 568 : 480;
    auto field = std::make_shared<TextField>(Rect(60, 28, 200, 25));
    field->setReturnKeyType(ReturnKeyType::Done);
    EditLog log;
    field->setDelegate(&log);
    root->addSubview(field);
    // Something the game put under the bar's place.
    auto under = std::make_shared<Button>(Rect(0, bottom - 20 - 44, 320, 44));
    int underPresses = 0;
    under->addTarget([&](Button*) { ++underPresses; }, ControlEvent::TouchUpInside);
    root->addSubview(under);
    EXPECT_EQ(KeyboardBar::current(), nullptr);

    field->becomeFirstResponder();
    KeyboardBar* bar = KeyboardBar::current();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->frame(), Rect(0, bottom - 44, 320, 44));
    EXPECT_EQ(bar->superview(), window.get());
    EXPECT_EQ(window->subviews().back().get(), bar) << "over everything else";
    EXPECT_EQ(bar->keyTitle(), kit::foundation::Bundle::mainBundle().localizedStringForKey("Done"));
    auto frame = harness->render();
    auto* label = frame.find(bar->keyTitle());
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->rect.minX(), 240);
    EXPECT_LE(label->rect.maxX(), 316);
    EXPECT_GE(label->rect.minY(), bottom - 44);

    harness->tap(200, bottom - 22);  // on the bar, off the key: taken by the bar, nothing happens
    EXPECT_EQ(log.returns, 0);
    EXPECT_EQ(underPresses, 0);
    harness->down(0, {278, bottom - 22});  // on the key, slid off: no return
    harness->move(0, {100, bottom - 22});
    harness->up(0, {100, bottom - 22});
    EXPECT_EQ(log.returns, 0);
    harness->tap(241, bottom - 2);  // the key's whole height, to its edges
    EXPECT_EQ(log.returns, 1);
    harness->tap(315, bottom - 43);
    EXPECT_EQ(log.returns, 2);

    field->resignFirstResponder();
    EXPECT_EQ(KeyboardBar::current(), nullptr);
    harness->tap(278, bottom - 22);
    EXPECT_EQ(underPresses, 1) << "with the bar gone, touches reach the game again";
    EXPECT_EQ(log.returns, 2);
  }
}

TEST_F(KeyboardTest, AFieldThatGoesAwayTakesTheBarWithIt) {
  auto field = editingField();
  ASSERT_NE(KeyboardBar::current(), nullptr);
  field->removeFromSuperview();
  field.reset();
  EXPECT_EQ(KeyboardBar::current(), nullptr);
  EXPECT_EQ(TextField::firstResponder(), nullptr);
}

// A system whose keyboard has its own return key (a browser's): the field edits and returns as
// ever, and the kit puts no bar of its own over the game, not even when the field comes back.
TEST_F(KeyboardTest, NoBarWhereTheSystemsKeyboardHasItsOwnReturnKey) {
  struct SystemKeyboard final : Backend {
    bool openURL(const std::string&) override { return false; }
    void textInputChanged(bool active) override { changes.push_back(active); }
    bool keyboardHasReturnKey() const override { return true; }
    std::vector<bool> changes;
  } system;
  auto& app = Application::sharedApplication();
  // The harness's backend comes back however the test ends.
  std::unique_ptr<Backend, void (*)(Backend*)> restore(app.backend(), [](Backend* previous) {
    Application::sharedApplication().setBackend(previous);
  });
  auto field = std::make_shared<TextField>(Rect(60, 28, 200, 25));
  EditLog log;
  field->setDelegate(&log);
  root->addSubview(field);
  // A bar already up when the system's keyboard takes over goes too.
  field->becomeFirstResponder();
  ASSERT_NE(KeyboardBar::current(), nullptr);
  field->resignFirstResponder();
  app.setBackend(&system);
  for (int round = 0; round < 2; ++round) {
    field->becomeFirstResponder();
    EXPECT_EQ(KeyboardBar::current(), nullptr);
    EXPECT_EQ(harness->render().find("Done"), nullptr);
    app.insertText("Ann");
    app.returnKey();
    field->resignFirstResponder();
  }
  EXPECT_EQ(field->text(), "AnnAnn");
  EXPECT_EQ(log.returns, 2);
  EXPECT_EQ(system.changes, (std::vector<bool>{true, false, true, false})) << "the system's keyboard is still asked for";
}

// A button that says where it was pressed.
struct Target {
  std::shared_ptr<Button> button;
  int presses = 0;
};

class FocusTest : public KeyboardTest {
 protected:
  std::vector<std::unique_ptr<Target>> targets;
  Target& add(Rect frame, View* parent = nullptr) {
    auto t = std::make_unique<Target>();
    t->button = std::make_shared<Button>(frame);
    Target* raw = t.get();
    t->button->addTarget([raw](Button*) { ++raw->presses; }, ControlEvent::TouchUpInside);
    (parent ? parent : root.get())->addSubview(t->button);
    targets.push_back(std::move(t));
    return *raw;
  }
  std::vector<std::string> focus() { return harness->traceOf("focus"); }
};

TEST_F(FocusTest, TabGoesInReadingOrderRoundAndRoundAndSkipsWhatCannotBePressed) {
  Target& bottom = add(Rect(60, 400, 200, 40));
  Target& topRight = add(Rect(270, 2, 40, 40));
  Target& topLeft = add(Rect(3, -3, 46, 44));
  Target& middle = add(Rect(60, 200, 200, 40));
  Target& disabled = add(Rect(60, 300, 200, 40));
  disabled.button->setEnabled(false);
  add(Rect(60, 250, 200, 40)).button->setHidden(true);
  Target& covered = add(Rect(60, 100, 200, 40));
  auto cover = std::make_shared<View>(Rect(0, 90, 320, 60));
  root->addSubview(cover);

  EXPECT_EQ(KeyboardFocus::focusedView(), nullptr);
  press("tab");  // shows the ring on the first, without moving on
  EXPECT_EQ(KeyboardFocus::focusedView(), topLeft.button.get());
  press("tab");
  EXPECT_EQ(KeyboardFocus::focusedView(), topRight.button.get());
  press("tab");
  EXPECT_EQ(KeyboardFocus::focusedView(), middle.button.get());
  press("tab");
  EXPECT_EQ(KeyboardFocus::focusedView(), bottom.button.get());
  press("tab");
  EXPECT_EQ(KeyboardFocus::focusedView(), topLeft.button.get()) << "round again";
  press("shift+tab");
  EXPECT_EQ(KeyboardFocus::focusedView(), bottom.button.get());
  EXPECT_EQ(focus(), (std::vector<std::string>{"focus Button 3 17 46 44", "focus Button 270 22 40 40",
                                               "focus Button 60 220 200 40", "focus Button 60 420 200 40",
                                               "focus Button 3 17 46 44", "focus Button 60 420 200 40"}));
  (void)covered;

  // The ring is the kit's: a view laid over the focused one that takes no touches.
  ASSERT_FALSE(bottom.button->subviews().empty());
  EXPECT_FALSE(bottom.button->subviews().back()->isUserInteractionEnabled());
  harness->tap(160, 230);  // a touch hides the ring
  EXPECT_EQ(middle.presses, 1);
  EXPECT_EQ(KeyboardFocus::focusedView(), nullptr);
  EXPECT_TRUE(bottom.button->subviews().empty());
  EXPECT_EQ(focus().back(), "focus hidden");
  press("space");  // no ring: nothing to press
  EXPECT_EQ(bottom.presses, 0);
  press("tab");  // back where it was
  EXPECT_EQ(KeyboardFocus::focusedView(), bottom.button.get());
}

TEST_F(FocusTest, APressIsATouchOnTheCentreAndTouchBlockingDropsIt) {
  Target& a = add(Rect(20, 20, 100, 40));
  Target& b = add(Rect(200, 20, 100, 40));
  press("right");
  press("space");
  EXPECT_EQ(a.presses, 1);
  press("right");
  press("return");
  EXPECT_EQ(b.presses, 1);
  EXPECT_EQ(KeyboardFocus::focusedView(), b.button.get()) << "a press keeps the ring";
  app().beginIgnoringInteractionEvents();
  press("space");
  EXPECT_EQ(b.presses, 1);
  app().endIgnoringInteractionEvents();
  // An action that removes its own button: the ring goes with it; the next key starts afresh.
  b.button->addTarget([](Button* sender) { sender->removeFromSuperview(); }, ControlEvent::TouchUpInside);
  press("space");
  EXPECT_EQ(b.presses, 2);
  EXPECT_EQ(KeyboardFocus::focusedView(), nullptr);
  press("left");
  EXPECT_EQ(KeyboardFocus::focusedView(), a.button.get());
  // What a press puts on the view (a bubble's badge) goes under the ring.
  a.button->addTarget([](Button* sender) { sender->addSubview(std::make_shared<View>(sender->bounds())); },
                      ControlEvent::TouchUpInside);
  press("space");
  EXPECT_EQ(a.presses, 2);
  ASSERT_EQ(a.button->subviews().size(), 2u);
  EXPECT_FALSE(a.button->subviews().back()->isUserInteractionEnabled()) << "the ring, on top";
  // Keys the ring does not use, and keys while a text field is first responder, are not taken.
  EXPECT_FALSE(harness->key(key("ctrl+a")));
  auto field = std::make_shared<TextField>(Rect(0, 300, 100, 30));
  root->addSubview(field);
  field->becomeFirstResponder();
  press("right");
  press("space");
  EXPECT_EQ(KeyboardFocus::focusedView(), a.button.get());
  EXPECT_EQ(a.presses, 2);
  EXPECT_EQ(field->text(), " ") << "Space types a space into the field";
}

TEST_F(FocusTest, ArrowsGoToTheNearestInTheirDirectionOverAStaggeredSheet) {
  // Two columns of a honeycomb: the second one starts 29 points lower, 51 to the right.
  std::vector<std::vector<Target*>> columns(3);
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      columns[c].push_back(&add(Rect(3 + 51 * c, (c % 2 ? 73 : 44) + 59 * r, 58, 58)));
    }
  }
  auto at = [&](int c, int r) { return columns[c][r]->button.get(); };
  press("down");  // the ring appears at the top-left one
  EXPECT_EQ(KeyboardFocus::focusedView(), at(0, 0));
  press("down");
  EXPECT_EQ(KeyboardFocus::focusedView(), at(0, 1));
  press("right");
  EXPECT_EQ(KeyboardFocus::focusedView(), at(1, 1)) << "29 points down is nearer than 30 up";
  press("right");
  EXPECT_EQ(KeyboardFocus::focusedView(), at(2, 1));
  press("right");
  EXPECT_EQ(KeyboardFocus::focusedView(), at(2, 1)) << "nothing further: it stays";
  press("down");
  press("down");
  EXPECT_EQ(KeyboardFocus::focusedView(), at(2, 2)) << "the bottom: not off to the side";
  press("left");
  EXPECT_EQ(KeyboardFocus::focusedView(), at(1, 2));
  press("up");
  EXPECT_EQ(KeyboardFocus::focusedView(), at(1, 1));
}

}  // namespace
