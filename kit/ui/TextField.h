#pragma once
// A one-line text field. Typed text and deletions arrive through the first responder as edits: a
// range in UTF-16 units and a replacement string, which the delegate may refuse. The return key asks
// the delegate too.

#include <string>

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Font.h"
#include "kit/ui/View.h"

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
};

class TextField : public View {
 public:
  explicit TextField(graphics::Rect frame = {});
  ~TextField() override;

  const std::string& text() const { return _text; }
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

  // Edits as the keyboard makes them (each asks the delegate first).
  void insertText(const std::string& text);
  void deleteBackward();
  void returnKey();

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void drawRect(graphics::Rect rect) override;

 private:
  std::string _text;
  std::string _placeholder;
  graphics::Font _font;
  graphics::Color _textColor = graphics::Color::blackColor();
  graphics::TextAlignment _alignment = graphics::TextAlignment::Left;
  ReturnKeyType _returnKeyType = ReturnKeyType::Default;
  TextFieldDelegate* _delegate = nullptr;
};

}  // namespace kit::ui
