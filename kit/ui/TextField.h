#pragma once
// A one-line text field. Typed text and deletions arrive through the first responder as edits: a
// range in UTF-16 units and a replacement string, which the delegate may refuse. The return key asks
// the delegate too.
//
// The first responder shows a caret and, when there is one, the selection; the keys move and extend
// them (Left, Right, Home, End, with Shift; Ctrl+Left and Ctrl+Right by words), delete (Backspace,
// Delete, with Ctrl by words), select all (Ctrl+A) and copy, cut and paste through the backend's
// clipboard. An edit replaces the selection, or inserts at the caret; a paste or an input method's
// committed text is one edit, however long. Text an input method is still composing (a phone
// keyboard's word until space, a Japanese reading before its conversion) shows at the caret,
// underlined, in place of the selection; it is no part of the text and asks nothing of the delegate
// until it is committed. While a field is first responder the kit shows its
// return key in a bar along the bottom of the screen (KeyboardBar), unless the system's keyboard has
// one of its own.
//
// Touches edit as a finger does on a phone, and the mouse as one finger: a touch places the caret
// where it lands in the text, a drag from there selects, a second touch soon after and near the
// first selects the word under it, and a third, or a press held still, selects the whole text, so
// that typing replaces it. How soon is read from the touches' own times, which the run loop's clock
// gives them.

#include <memory>
#include <string>

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Font.h"
#include "kit/ui/Key.h"
#include "kit/ui/View.h"

namespace kit::foundation {
class Timer;
}

namespace kit::ui {

class TextField;

struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
};

// The label of the keyboard's return key; the numbers are the ones the game's design uses (Done is 9).
enum class ReturnKeyType { Default = 0, Go = 1, Next = 4, Search = 6, Send = 7, Done = 9 };

// Not owned by the field: a delegate must outlive it or clear itself.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldChangeCharactersInRange(TextField& field, TextRange range, const std::string& string) {
    (void)field, (void)range, (void)string;
    return true;
  }
  virtual bool textFieldShouldReturn(TextField& field) {
    (void)field;
    return true;
  }
  // A paste from the clipboard, before it is made; by default the same question as any edit.
  virtual bool textFieldShouldPaste(TextField& field, TextRange range, const std::string& string) {
    return textFieldShouldChangeCharactersInRange(field, range, string);
  }
};

class TextField : public View {
 public:
  explicit TextField(graphics::Rect frame = {});
  ~TextField() override;

  const std::string& text() const { return _text; }
  // Replaces the text; the caret goes to its end.
  void setText(std::string text);
  const std::string& placeholder() const { return _placeholder; }
  void setPlaceholder(std::string placeholder);
  const graphics::Font& font() const { return _font; }
  void setFont(graphics::Font font);
  graphics::Color textColor() const { return _textColor; }
  void setTextColor(graphics::Color color);
  graphics::TextAlignment textAlignment() const { return _alignment; }
  void setTextAlignment(graphics::TextAlignment alignment);
  ReturnKeyType returnKeyType() const { return _returnKeyType; }
  void setReturnKeyType(ReturnKeyType type) { _returnKeyType = type; }
  TextFieldDelegate* delegate() const { return _delegate; }
  void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }

  // The keyboard goes to at most one field at a time: the first responder.
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;
  static TextField* firstResponder();

  // The most a field holds, in UTF-16 units: an insertion (a paste above all) is cut to what fits,
  // so what the game stores from a field stays a small part of the files it is kept in.
  static constexpr std::size_t kMaximumLength = 1024;

  // Edits as the keyboard makes them (each asks the delegate first). TEXT replaces the selection,
  // or goes in at the caret, as one edit.
  void insertText(const std::string& text);
  // The text an input method is composing (empty: none); any edit, key, touch or the end of editing
  // drops it, and a commit replaces it.
  void setMarkedText(const std::string& text);
  const std::string& markedText() const { return _marked; }
  void deleteBackward();
  void returnKey();
  // A paste of the clipboard's text (paste) or of TEXT a page's paste event carries (pasteText): made
  // one line, then one edit that the delegate is asked about as a paste.
  void paste();
  void pasteText(const std::string& text);
  void selectAll();
  // Editing and caret keys; returns whether the key meant anything to the field.
  bool keyDown(KeyPress press);

  // The selection in UTF-16 units; an empty one is the caret.
  TextRange selectedRange() const;
  void setSelectedRange(TextRange range);

  // A touch that follows the last one within this time (seconds) and distance (points) counts
  // with it as a double or triple touch; a touch held this long without moving selects all.
  static constexpr double kMultipleTouchInterval = 0.5;
  static constexpr double kMultipleTouchDistance = 12;
  static constexpr double kLongPressDuration = 0.5;

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void drawRect(graphics::Rect rect) override;

 private:
  // Asks the delegate (PASTE: as a paste) and makes the edit; the caret ends after the new text.
  bool replaceRange(TextRange range, const std::string& string, bool paste = false);
  std::size_t wordBoundaryBefore(std::size_t units) const;
  std::size_t wordBoundaryAfter(std::size_t units) const;
  void moveCaret(std::size_t to, bool extend);
  // The word (or the run of spaces) that holds the character at UNITS, or the one just before it
  // where UNITS ends a word.
  TextRange wordRangeAt(std::size_t units) const;
  void endTouch();
  std::string selectedText() const;
  // What the field shows: the text with the composition in place of the selection, and the caret
  // after the composition.
  struct Shown {
    std::string text;
    std::size_t caret = 0;
  };
  Shown shown() const;
  void dropMarkedText();
  // The x of unit UNITS of SHOWN in the field's bounds, the text's horizontal scroll included.
  double caretX(const Shown& shown, std::size_t units) const;
  std::size_t unitsAtX(double x) const;
  double textOriginX(const Shown& shown) const;

  std::string _text;
  std::size_t _anchor = 0;  // the selection runs from the anchor to the caret (either way round)
  std::size_t _caret = 0;
  std::string _marked;  // an input method's composition, not yet text
  std::string _placeholder;
  graphics::Font _font;
  graphics::Color _textColor = graphics::Color::blackColor();
  graphics::TextAlignment _alignment = graphics::TextAlignment::Left;
  ReturnKeyType _returnKeyType = ReturnKeyType::Default;
  TextFieldDelegate* _delegate = nullptr;
  // The touch under way and the ones before it.
  enum class TouchGesture { None, Caret, Word, All };
  TouchGesture _gesture = TouchGesture::None;
  int _touchCount = 0;  // touches in a row, each soon after and near the one before
  double _lastTouchTime = 0;
  graphics::Point _lastTouchPoint;
  std::shared_ptr<foundation::Timer> _longPress;
};

}  // namespace kit::ui
