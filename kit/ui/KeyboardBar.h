#pragma once
// The return key of the keyboard, for players without one: while a text field is first responder the
// kit shows a bar 44 points tall along the bottom of the screen, over everything else, with the
// field's return key at its right end (x 240 to 316), labelled after the field's return-key type
// from the kit's localization ("Done"). A tap on that key is the field's return key; the rest of the
// bar takes touches and does nothing with them, as a keyboard would. The bar goes when the field
// resigns. Where the system's keyboard has a return key of its own (Backend::keyboardHasReturnKey,
// a browser's) there is no bar.
//
// The key window holds the bar while it shows; the kit keeps only a weak link to it.

#include <string>

#include "kit/ui/View.h"

namespace kit::ui {

class TextField;

class KeyboardBar : public View {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kKeyLeft = 240;
  static constexpr double kKeyRight = 316;

  // Called by TextField.
  static void fieldBecameFirstResponder(TextField& field);
  static void fieldResigned();
  // The bar on screen, or nullptr.
  static KeyboardBar* current();

  KeyboardBar();
  const std::string& keyTitle() const { return _keyTitle; }
  // The return key, in the bar's coordinates.
  graphics::Rect keyRect() const;

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void drawRect(graphics::Rect rect) override;
  // The field being edited: a flip that turns it turns the bar with it.
  const View* overlaidView() const override;

 private:
  void setKeyTitle(std::string title);
  void setHighlighted(bool highlighted);
  bool onKey(const TouchSet& touches) const;

  std::string _keyTitle;
  bool _tracking = false;
  bool _highlighted = false;
};

}  // namespace kit::ui
