#pragma once
// A custom-type button: per-state background image, image, title and title colour; highlighted while
// a touch that began on it is inside it; touch-up-inside sends its actions.
//
// Targets are callbacks; an action that removes the button from its superview (or drops its last
// owner) is safe: the button is kept alive for the length of the dispatch.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Control.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit::ui {

class Button : public View {
 public:
  using Action = std::function<void(Button* sender)>;

  // buttonWithType: with the custom type: no title, no image, nothing drawn of its own.
  static std::shared_ptr<Button> buttonWithType(int type = 0);
  explicit Button(graphics::Rect frame = {});

  void setTitle(std::string title, ControlState state);
  std::string titleForState(ControlState state) const;
  void setTitleColor(graphics::Color color, ControlState state);
  graphics::Color titleColorForState(ControlState state) const;
  void setBackgroundImage(std::shared_ptr<graphics::Image> image, ControlState state);
  void setImage(std::shared_ptr<graphics::Image> image, ControlState state);
  std::shared_ptr<graphics::Image> backgroundImageForState(ControlState state) const;
  std::shared_ptr<graphics::Image> imageForState(ControlState state) const;
  // The label whose font the title uses (its text and colour come from the per-state values).
  Label* titleLabel() { return _titleLabel.get(); }
  EdgeInsets titleEdgeInsets() const { return _titleEdgeInsets; }
  void setTitleEdgeInsets(EdgeInsets insets);

  bool isEnabled() const { return _enabled; }
  void setEnabled(bool enabled);
  bool isHighlighted() const { return _highlighted; }
  void setHighlighted(bool highlighted);
  ControlState state() const;

  // addTarget:action:forControlEvents:
  void addTarget(Action action, ControlEvent event);
  void sendActionsForControlEvents(ControlEvent event);

  bool canBecomeFocused() const override { return _enabled; }
  bool pointInside(graphics::Point point) const override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void drawRect(graphics::Rect rect) override;

 private:
  std::map<unsigned, std::string> _titles;
  std::map<unsigned, graphics::Color> _titleColors;
  std::map<unsigned, std::shared_ptr<graphics::Image>> _backgroundImages;
  std::map<unsigned, std::shared_ptr<graphics::Image>> _images;
  std::unique_ptr<Label> _titleLabel;
  EdgeInsets _titleEdgeInsets;
  bool _enabled = true;
  bool _highlighted = false;
  bool _tracking = false;
  std::vector<std::pair<ControlEvent, Action>> _actions;
};

}  // namespace kit::ui
