/*
 * Edits one line of text with a caret, a selection and an input method's composition. Positions
 * count UTF-16 units: _anchor is the end of the selection that stays, _caret the end that moves,
 * and the two are equal when nothing is selected. Typing, pasting, cutting and deleting end in
 * replaceRange, which limits the length and asks the delegate, while setText bypasses the
 * delegate. The composition lives in _marked, outside _text, and shown joins the two for drawing.
 * One field at a time is first responder, held in a global.
 */
#include "kit/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/Backend.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/utf16.h"
#include "kit/ui/Application.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/KeyboardBar.h"

namespace kit::ui {

using graphics::Rect;

namespace {
TextField* gFirstResponder = nullptr;

void textInputChanged(bool active) {
  if (auto* backend = Application::sharedApplication().backend()) backend->textInputChanged(active);
}

// Takes a position in units and looks at the byte there. The end of the text is not a space, which
// lets the word loops ask about it.
bool isSpace(const std::string& text, std::size_t unit) {
  std::size_t byte = utf16::byteOffset(text, unit);
  if (byte >= text.size()) return false;
  char c = text[byte];
  return c == ' ' || c == '\t';
}

// What a one-line field makes of pasted text: line breaks and tabs become spaces, and a line break at
// the end (a copied line) goes.
std::string oneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

const graphics::Color kCaretColor = graphics::Color::colorWithRed(0.26, 0.42, 0.95, 1);
const graphics::Color kSelectionColor = graphics::Color::colorWithRed(0.70, 0.80, 1.0, 1);
// textOriginX and drawRect both keep this width free when they decide whether the text fits, so
// the two must go on using the same value.
constexpr double kCaretWidth = 2;
}  // namespace

TextField::TextField(Rect frame) : View(frame) {}

TextField::~TextField() {
  // The timer's callback refers to this field, so it is stopped with it.
  if (_longPress) _longPress->invalidate();
  // The global would otherwise point to a destroyed field. The keyboard bar and the backend are
  // told as in resignFirstResponder.
  if (gFirstResponder == this) {
    gFirstResponder = nullptr;
    KeyboardBar::fieldResigned();
    textInputChanged(false);
  }
}

// Sets the text without asking the delegate, cuts it at the maximum, drops a composition and puts
// the caret at the end.
void TextField::setText(std::string text) {
  _marked.clear();
  _text = utf16::length(text) > kMaximumLength ? utf16::prefix(text, kMaximumLength) : std::move(text);
  _anchor = _caret = utf16::length(_text);
  setNeedsDisplay();
}
void TextField::setPlaceholder(std::string placeholder) {
  _placeholder = std::move(placeholder);
  setNeedsDisplay();
}
void TextField::setFont(graphics::Font font) {
  _font = std::move(font);
  setNeedsDisplay();
}
void TextField::setTextColor(graphics::Color color) {
  _textColor = color;
  setNeedsDisplay();
}
void TextField::setTextAlignment(graphics::TextAlignment alignment) {
  _alignment = alignment;
  setNeedsDisplay();
}

TextField* TextField::firstResponder() { return gFirstResponder; }
bool TextField::isFirstResponder() const { return gFirstResponder == this; }

bool TextField::becomeFirstResponder() {
  if (gFirstResponder == this) return true;
  // The old field resigns before the new one is recorded, so the backend hears that input stopped
  // and then that it started. In the other order the old field would no longer be the first
  // responder and would skip its own clean-up.
  if (gFirstResponder) gFirstResponder->resignFirstResponder();
  gFirstResponder = this;
  setNeedsDisplay();
  KeyboardBar::fieldBecameFirstResponder(*this);
  textInputChanged(true);
  return true;
}

bool TextField::resignFirstResponder() {
  if (gFirstResponder != this) return true;
  gFirstResponder = nullptr;
  // A composition that was not committed is lost here; it never becomes part of _text.
  _marked.clear();
  setNeedsDisplay();
  KeyboardBar::fieldResigned();
  textInputChanged(false);
  return true;
}

// The anchor may lie on either side of the caret: anchor 5 and caret 2 give location 2 and length
// 3.
TextRange TextField::selectedRange() const {
  std::size_t from = std::min(_anchor, _caret), to = std::max(_anchor, _caret);
  return {from, to - from};
}

void TextField::setSelectedRange(TextRange range) {
  std::size_t length = utf16::length(_text);
  // Snap to character boundaries, so a caret never stands inside a surrogate pair.
  auto snap = [&](std::size_t units) { return utf16::length(utf16::prefix(_text, std::min(units, length))); };
  // The start becomes the anchor and the end the caret, so extending the selection afterwards
  // moves its end.
  _anchor = snap(range.location);
  _caret = snap(range.location + range.length);
  setNeedsDisplay();
}

std::string TextField::selectedText() const {
  TextRange r = selectedRange();
  std::size_t from = utf16::byteOffset(_text, r.location), to = utf16::byteOffset(_text, r.location + r.length);
  return _text.substr(from, to - from);
}

// The one place where an edit changes the text. Returns false, with text and selection untouched,
// if the delegate refuses.
bool TextField::replaceRange(TextRange range, const std::string& edit, bool paste) {
  auto keep = shared_from_this();  // a delegate may let go of the field from its answer
  // What does not fit in the field's maximum is cut off the insertion, at a character's boundary.
  std::size_t rest = utf16::length(_text) - std::min(range.length, utf16::length(_text));
  // Room is counted as if the replaced range were already gone. Were the maximum 10, a text of 9
  // units with 2 selected would leave 7, so 3 units could go in.
  std::size_t room = rest < kMaximumLength ? kMaximumLength - rest : 0;
  const std::string string = utf16::length(edit) > room ? utf16::prefix(edit, room) : edit;
  bool allowed = true;
  if (_delegate) {
    // The delegate is shown the string after cutting, which is what would go in, and a paste has a
    // question of its own.
    allowed = paste ? _delegate->textFieldShouldPaste(*this, range, string)
                    : _delegate->textFieldShouldChangeCharactersInRange(*this, range, string);
  }
  if (!allowed) return false;
  _text = utf16::replace(_text, range.location, range.length, string);
  // The caret lands after the insertion with nothing selected, and not beyond the end of the text.
  _anchor = _caret = std::min(range.location + utf16::length(string), utf16::length(_text));
  setNeedsDisplay();
  return true;
}

void TextField::insertText(const std::string& text) {
  // The composition goes first: the text given here takes its place, in _text, at the selection.
  dropMarkedText();
  replaceRange(selectedRange(), text);
}

// Replaces the whole composition. _text stays as it is and the delegate is not asked until text is
// inserted.
void TextField::setMarkedText(const std::string& text) {
  if (text == _marked) return;
  _marked = text;
  setNeedsDisplay();
}

void TextField::dropMarkedText() {
  if (_marked.empty()) return;
  _marked.clear();
  setNeedsDisplay();
}

// Gives the text and caret as drawn, with the composition in place of the selection: "abcd" with
// the caret at 2 and "xy" marked gives "abxycd" with the caret at 4.
TextField::Shown TextField::shown() const {
  if (_marked.empty()) return {_text, _caret};
  TextRange selection = selectedRange();
  return {utf16::replace(_text, selection.location, selection.length, _marked),
          selection.location + utf16::length(_marked)};
}

void TextField::deleteBackward() {
  dropMarkedText();
  TextRange selection = selectedRange();
  if (selection.length > 0) {
    replaceRange(selection, "");
    return;
  }
  if (_caret == 0) return;
  // One unit back may fall inside a surrogate pair, and the prefix then stops before it. With a
  // pair at units 1 and 2 and the caret at 3, keep is 1 and both units go.
  std::size_t keep = utf16::length(utf16::prefix(_text, _caret - 1));
  replaceRange({keep, _caret - keep}, "");
}

void TextField::returnKey() {
  // The delegate may let go of the field while it answers. The field itself does nothing more on
  // Return: it neither resigns nor changes its text.
  auto keep = shared_from_this();
  if (_delegate) _delegate->textFieldShouldReturn(*this);
}

void TextField::paste() {
  pasteText(Application::sharedApplication().clipboardText());
}

void TextField::pasteText(const std::string& pasted) {
  dropMarkedText();
  std::string text = oneLine(pasted);
  // A paste that comes to nothing, such as a lone line break, leaves the selection alone instead
  // of deleting it.
  if (text.empty()) return;
  replaceRange(selectedRange(), text, true);
}

void TextField::selectAll() {
  _anchor = 0;
  _caret = utf16::length(_text);
  setNeedsDisplay();
}

// Finds where a jump to the left lands: in "one two " from 8 it passes the space to 7, then "two",
// and answers 4. At the start of the text it answers 0.
std::size_t TextField::wordBoundaryBefore(std::size_t units) const {
  auto stops = utf16::boundaries(_text);
  auto it = std::lower_bound(stops.begin(), stops.end(), units);
  std::size_t i = static_cast<std::size_t>(it - stops.begin());
  // Back over spaces, then over the word before them.
  while (i > 0 && isSpace(_text, stops[i - 1])) --i;
  while (i > 0 && !isSpace(_text, stops[i - 1])) --i;
  return stops[i];
}

// Finds where a jump to the right lands, which is the end of a word: in "one two" from 3 it passes
// the space, then "two", and answers 7. The last stop is the end of the text, and the loops do not
// go past it.
std::size_t TextField::wordBoundaryAfter(std::size_t units) const {
  auto stops = utf16::boundaries(_text);
  auto it = std::lower_bound(stops.begin(), stops.end(), units);
  std::size_t i = static_cast<std::size_t>(it - stops.begin());
  std::size_t last = stops.size() - 1;
  while (i < last && isSpace(_text, stops[i])) ++i;
  while (i < last && !isSpace(_text, stops[i])) ++i;
  return stops[i];
}

// Extending leaves the anchor where it is, so the selection grows or shrinks from there; otherwise
// both ends meet at the new place.
void TextField::moveCaret(std::size_t to, bool extend) {
  _caret = to;
  if (!extend) _anchor = to;
  setNeedsDisplay();
}

// Returns whether the field used the key. A composition is dropped first, even for keys that are
// then not used, so the cases below work on _text alone.
bool TextField::keyDown(KeyPress press) {
  dropMarkedText();
  std::size_t length = utf16::length(_text);
  TextRange selection = selectedRange();
  // One character back: the prefix stops at a character boundary, so a surrogate pair is stepped
  // over whole.
  auto previous = [&](std::size_t units) {
    return units == 0 ? 0 : utf16::length(utf16::prefix(_text, units - 1));
  };
  // One character on: the first boundary beyond the position, or the end of the text if there is
  // none.
  auto next = [&](std::size_t units) {
    auto stops = utf16::boundaries(_text);
    auto it = std::upper_bound(stops.begin(), stops.end(), units);
    return it == stops.end() ? length : *it;
  };
  switch (press.key) {
    case Key::Left:
      if (press.control) {
        moveCaret(wordBoundaryBefore(_caret), press.shift);
      } else if (selection.length > 0 && !press.shift) {
        moveCaret(selection.location, false);
      } else {
        moveCaret(previous(_caret), press.shift);
      }
      return true;
    case Key::Right:
      if (press.control) {
        moveCaret(wordBoundaryAfter(_caret), press.shift);
      } else if (selection.length > 0 && !press.shift) {
        moveCaret(selection.location + selection.length, false);
      } else {
        moveCaret(next(_caret), press.shift);
      }
      return true;
    case Key::Home:
    case Key::Up:
      moveCaret(0, press.shift);
      return true;
    case Key::End:
    case Key::Down:
      moveCaret(length, press.shift);
      return true;
    case Key::Backspace:
      // With a selection, Control makes no difference: the selection is what gets deleted.
      if (press.control && selection.length == 0) {
        if (_caret > 0) {
          std::size_t from = wordBoundaryBefore(_caret);
          replaceRange({from, _caret - from}, "");
        }
      } else {
        deleteBackward();
      }
      return true;
    case Key::Delete:
      if (selection.length > 0) {
        replaceRange(selection, "");
      } else if (_caret < length) {
        // The end is found on the untouched text, and the range runs forward from the caret, which
        // therefore stays in place.
        std::size_t to = press.control ? wordBoundaryAfter(_caret) : next(_caret);
        replaceRange({_caret, to - _caret}, "");
      }
      return true;
    case Key::Return:
      returnKey();
      return true;
    case Key::A:
      // Letters count as commands with Control alone; without it the key is reported as not used.
      if (!press.control) return false;
      selectAll();
      return true;
    case Key::C:
    case Key::X:
      if (!press.control) return false;
      // With nothing selected the key still counts as used, but the clipboard keeps what it had.
      if (selection.length > 0) {
        Application::sharedApplication().setClipboardText(selectedText());
        // The text is already on the clipboard, so if the delegate refuses the deletion, the cut
        // has worked as a copy.
        if (press.key == Key::X) replaceRange(selection, "");
      }
      return true;
    case Key::V:
      if (!press.control) return false;
      paste();
      return true;
    case Key::Space:
    case Key::Tab:
    case Key::Escape:
      break;
  }
  return false;
}

// Where the text's left edge lies, in the view's coordinates. The drawing, the caret and touches
// all rely on it, so they stay in step. No scroll position is stored; it follows from the caret
// each time.
double TextField::textOriginX(const Shown& shown) const {
  Rect b = bounds();
  const std::string& text = shown.text;
  double width = text.empty() ? 0 : _font.sizeWithText(text).width;
  double caret = text.empty() ? 0 : _font.sizeWithText(utf16::prefix(text, shown.caret)).width;
  double room = b.width() - kCaretWidth;
  if (width <= room) {
    if (_alignment == graphics::TextAlignment::Center) return b.midX() - width / 2;
    if (_alignment == graphics::TextAlignment::Right) return b.maxX() - kCaretWidth - width;
    return b.minX();
  }
  // Too long for the field: it scrolls so the caret stays in view, as little as it can.
  return b.minX() - std::max(0.0, caret - room);
}

double TextField::caretX(const Shown& shown, std::size_t units) const {
  const std::string& text = shown.text;
  double offset = units == 0 || text.empty() ? 0 : _font.sizeWithText(utf16::prefix(text, units)).width;
  return textOriginX(shown) + offset;
}

// Answers the character boundary nearest to x by measuring up to each one. If a character spans 10
// to 20, a touch at 16 goes after it, and one at exactly 15 goes before it, as a tie keeps the
// earlier stop. It measures _text without a composition.
std::size_t TextField::unitsAtX(double x) const {
  Shown plain{_text, _caret};
  auto stops = utf16::boundaries(_text);
  std::size_t best = 0;
  double bestDistance = 1e300;
  for (std::size_t stop : stops) {
    double d = std::abs(caretX(plain, stop) - x);
    if (d < bestDistance) bestDistance = d, best = stop;
  }
  return best;
}

// Finds the run of characters of one kind, word or spaces, around a position. In "ab  cd", 3 gives
// the two spaces, 2 gives "ab" by the rule for a word's end, and 6, the end of the text, gives
// "cd".
TextRange TextField::wordRangeAt(std::size_t units) const {
  auto stops = utf16::boundaries(_text);
  // An empty text has no character to stand on, and the steps below need at least one.
  if (stops.size() < 2) return {0, 0};
  auto it = std::upper_bound(stops.begin(), stops.end(), units);
  // The character that starts at or before UNITS; at the end of the text, the last one.
  std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - stops.begin() - 1, 0));
  std::size_t last = stops.size() - 1;  // the index of the end of the text
  if (i >= last) i = last - 1;
  // Touching just after a word's last character, before a space, means that word.
  if (i > 0 && stops[i] == units && isSpace(_text, stops[i]) && !isSpace(_text, stops[i - 1])) --i;
  bool space = isSpace(_text, stops[i]);
  std::size_t from = i, to = i + 1;
  while (from > 0 && isSpace(_text, stops[from - 1]) == space) --from;
  while (to < last && isSpace(_text, stops[to]) == space) ++to;
  return {stops[from], stops[to] - stops[from]};
}

// Ends the gesture and its pending long press. The touch count, time and place stay, because the
// next touch needs them to tell whether it follows this one.
void TextField::endTouch() {
  _gesture = TouchGesture::None;
  if (_longPress) _longPress->invalidate();
  _longPress.reset();
}

void TextField::touchesBegan(const TouchSet& touches, const Event*) {
  // unitsAtX measures the committed text, so a composition must be gone before the touch is
  // placed.
  dropMarkedText();
  becomeFirstResponder();
  if (touches.empty()) return;
  // A gesture still open from an earlier touch ends here, so its long press cannot fire during
  // this one.
  endTouch();
  const Touch& touch = *touches.front();
  graphics::Point at = touch.locationInView(this);
  // A touch follows the previous one if it is near it in both time and place. The comparison is
  // with the last touch, not the first of the series.
  bool follows = _touchCount > 0 && touch.timestamp - _lastTouchTime <= kMultipleTouchInterval &&
                 std::hypot(at.x - _lastTouchPoint.x, at.y - _lastTouchPoint.y) <= kMultipleTouchDistance;
  // The count stops at 3, so further quick touches go on selecting everything.
  _touchCount = follows ? std::min(_touchCount + 1, 3) : 1;
  _lastTouchTime = touch.timestamp;
  _lastTouchPoint = at;
  std::size_t units = unitsAtX(at.x);
  if (_touchCount == 1) {
    _gesture = TouchGesture::Caret;
    moveCaret(units, false);
    // The callback uses this, so it first checks through the weak pointer that the field still
    // exists.
    std::weak_ptr<View> weak = weak_from_this();
    _longPress = foundation::RunLoop::main().performSelector([weak, this] {
      if (weak.expired()) return;
      _longPress.reset();
      // Leaving the Caret gesture makes touchesMoved ignore the rest of this touch, so the finger
      // cannot shrink the selection just made.
      _gesture = TouchGesture::All;
      selectAll();
    }, kLongPressDuration);
  } else if (_touchCount == 2) {
    _gesture = TouchGesture::Word;
    setSelectedRange(wordRangeAt(units));
  } else {
    _gesture = TouchGesture::All;
    selectAll();
  }
}

void TextField::touchesMoved(const TouchSet& touches, const Event*) {
  // Only the first touch of a series drags. After a word or the whole text was selected, moves
  // change nothing.
  if (touches.empty() || _gesture != TouchGesture::Caret) return;
  graphics::Point at = touches.front()->locationInView(this);
  // A finger held still may wobble a little; moving further is a drag, which selects.
  if (_longPress && std::hypot(at.x - _lastTouchPoint.x, at.y - _lastTouchPoint.y) > kMultipleTouchDistance) {
    _longPress->invalidate();
    _longPress.reset();
  }
  std::size_t units = unitsAtX(at.x);
  // The anchor stays where the touch began, so the drag selects from there. Even a small wobble
  // moves the caret if it crosses to another boundary.
  if (units != _caret) moveCaret(units, true);
}

void TextField::touchesEnded(const TouchSet&, const Event*) { endTouch(); }

void TextField::touchesCancelled(const TouchSet&, const Event*) { endTouch(); }

// Paints from back to front: selection, then text or placeholder, then the composition's underline
// and the caret. Everything is cut at the bounds, which long text relies on.
void TextField::drawRect(Rect) {
  auto* canvas = currentContext();
  if (!canvas) return;
  Rect b = bounds();
  graphics::CanvasStateSaver saver(*canvas);
  canvas->clipToRect(b);
  double lineHeight = _font.lineHeight();
  Rect line(b.minX(), b.minY() + (b.height() - lineHeight) / 2, b.width(), lineHeight);
  bool editing = isFirstResponder();
  Shown shown = this->shown();
  bool composing = editing && !_marked.empty();
  bool showPlaceholder = shown.text.empty();
  TextRange selection = selectedRange();
  // During a composition the selected text is not on screen, as the composition stands in its
  // place, so no highlight is drawn.
  if (editing && selection.length > 0 && !composing) {
    double from = caretX(shown, selection.location), to = caretX(shown, selection.location + selection.length);
    canvas->setFillColor(kSelectionColor);
    canvas->fillRect(Rect(from, line.minY(), to - from, lineHeight));
  }
  // The placeholder shows while there is neither text nor a composition, also during editing, with
  // the caret over it.
  if (showPlaceholder) {
    if (!_placeholder.empty()) {
      canvas->setFillColor(graphics::Color::colorWithWhite(0.7, 1));
      canvas->drawTextInRect(_placeholder, line, _font, graphics::LineBreakMode::Clip, _alignment);
    }
  } else {
    canvas->setFillColor(_textColor);
    double origin = textOriginX(shown);
    double width = _font.sizeWithText(shown.text).width;
    // Text that fits is aligned by the canvas. Longer text is drawn left-aligned from the scrolled
    // origin, in a rectangle as wide as the text and a little more, and the clip cuts what lies
    // outside the field.
    if (width <= b.width() - kCaretWidth) {
      canvas->drawTextInRect(shown.text, line, _font, graphics::LineBreakMode::Clip, _alignment);
    } else {
      canvas->drawTextInRect(shown.text, Rect(origin, line.minY(), width + 4, lineHeight), _font,
                             graphics::LineBreakMode::Clip, graphics::TextAlignment::Left);
    }
  }
  if (composing) {
    // The composition is underlined, as input methods mark what they have not committed yet.
    double from = caretX(shown, selection.location), to = caretX(shown, shown.caret);
    // Runs from the start of the replaced selection to the end of the composition, in the text's
    // colour, which is still the fill.
    canvas->fillRect(Rect(from, line.maxY() - 1, to - from, 1));
  }
  // A selection hides the caret, but a composition shows it at its end even if it stands in for a
  // selection.
  if (editing && (selection.length == 0 || composing)) {
    // The clamp keeps the caret's full width inside the field, so the clip does not cut it at the
    // right edge.
    double x = std::clamp(caretX(shown, shown.caret), b.minX(), b.maxX() - kCaretWidth);
    canvas->setFillColor(kCaretColor);
    canvas->fillRect(Rect(x, line.minY() + 1, kCaretWidth, lineHeight - 2));
  }
}

}  // namespace kit::ui
