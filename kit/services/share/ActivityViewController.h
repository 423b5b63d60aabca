#pragma once
// The share sheet: a controller to present modally (animated, it slides up over the window) with a
// list of activity items. It shows a preview of the picture, the text and the link, one button per
// activity this desktop offers less the excluded kinds, and Cancel. A button carries the activity out
// (Activities.h) and closes the sheet; Cancel only closes it. The presenter learns nothing of the
// outcome.
//
// Trace ("share"): when the sheet's view joins the window, one line per item in item order,
// "text TEXT", "url URL" and "image W H" (the picture's pixels); when it closes, "done ACTIVITY"
// ("done mail") or "cancel". A backslash in a text is written "\\" and a newline "\n", so every event
// stays one line.
//
// Lifetime: the presenter holds the sheet while it is presented and the dismissal's animation holds it
// until the sheet has slid out. The sheet holds no pointer to its presenter of its own. Main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kit/services/share/Activity.h"
#include "kit/ui/ViewController.h"

namespace kit::ui {
class Button;
}

namespace kit::services::share {

class ActivityViewController : public ui::ViewController {
 public:
  // initWithActivityItems:applicationActivities: — the kit takes no activities of the game's own, so
  // the second argument is always nullptr.
  static std::shared_ptr<ActivityViewController> initWithActivityItems(std::vector<ActivityItem> activityItems,
                                                                       std::nullptr_t applicationActivities);
  explicit ActivityViewController(std::vector<ActivityItem> activityItems);
  ~ActivityViewController() override;

  // Whether the platform has the sheet (the game shows its share button only then). True on this kit.
  static bool isAvailable() { return true; }

  const std::vector<ActivityItem>& activityItems() const { return _activityItems; }
  const std::vector<ActivityType>& excludedActivityTypes() const { return _excludedActivityTypes; }
  // Set before the sheet is presented (the buttons are made with its view).
  void setExcludedActivityTypes(std::vector<ActivityType> excludedActivityTypes);

  // The kinds the sheet offers, in its order: those available on the desktop less the excluded ones.
  std::vector<ActivityType> offeredActivityTypes() const;

  void loadView() override;
  // Escape is Cancel.
  bool escapeKeyPressed() override;

  // The sheet's geometry, in its view's points.
  static constexpr double kMargin = 12;
  static constexpr double kButtonHeight = 44;
  static constexpr double kButtonSpacing = 8;
  static constexpr double kPreviewSide = 96;

 private:
  class SheetView;
  friend class SheetView;

  void sheetDidMoveToWindow(bool inWindow);
  void traceItems() const;
  void activityChosen(ActivityType type);
  void cancel();
  std::shared_ptr<ui::Button> makeButton(const std::string& title, bool bold);

  std::vector<ActivityItem> _activityItems;
  std::vector<ActivityType> _excludedActivityTypes;
  bool _closing = false;  // a button was pressed: the sheet is on its way out
};

}  // namespace kit::services::share
