/*
 * Builds the share sheet's view, reports its events to the trace and turns a button press into an
 * activity. loadView sizes the panel from the offered kinds, and its buttons call back through
 * weak references into activityChosen or cancel. Those two share _closing, so whichever comes
 * first ends the showing; joining a window clears it again. The items are kept as given, and
 * contentOfItems condenses them anew for the preview and for the chosen activity.
 */
#include "kit/services/share/ActivityViewController.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Trace.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/services/share/Activities.h"
#include "kit/services/share/Desktop.h"
#include "kit/ui/Button.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace kit::services::share {

using graphics::Color;
using graphics::Font;
using graphics::Rect;

namespace {

constexpr const char* kTraceKind = "share";
const Color kDim = Color::colorWithWhite(0, 0.45);
const Color kPanel = Color::colorWithRed(0.93, 0.94, 0.95, 1);
const Color kCard = Color::whiteColor();
const Color kCardPressed = Color::colorWithRed(0.80, 0.85, 0.92, 1);
const Color kInk = Color::colorWithRed(0.13, 0.14, 0.16, 1);
const Color kAction = Color::colorWithRed(0.0, 0.38, 0.85, 1);
const Color kLink = Color::colorWithRed(0.0, 0.38, 0.85, 1);
const Color kHairline = Color::colorWithWhite(0.78, 1);

std::string localized(std::string_view key) { return foundation::Bundle::mainBundle().localizedStringForKey(key); }

// Keeps each trace event on one line whatever the text holds.
std::string escapedForTrace(const std::string& text) {
  // The backslash is doubled too, so a typed backslash followed by n stays distinct from a real
  // newline: the first comes out as \\n, the second as \n.
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// A full-width white key of the sheet, tinted while pressed.
class SheetButton : public ui::Button {
 public:
  using Button::Button;
  void drawRect(Rect rect) override {
    // The fill goes down before Button::drawRect, or it would paint over the title.
    if (auto* canvas = ui::currentContext()) {
      canvas->setFillColor(isHighlighted() ? kCardPressed : kCard);
      canvas->fillRect(bounds());
    }
    Button::drawRect(rect);
  }
};

// The picture on the left, the text wrapped beside it and the link under the text, on a white card.
class PreviewView : public ui::View {
 public:
  PreviewView(Rect frame, std::shared_ptr<graphics::Image> picture, std::string text, std::string link)
      : View(frame), _picture(std::move(picture)), _text(std::move(text)), _link(std::move(link)) {
    setUserInteractionEnabled(false);
  }

  void drawRect(Rect) override {
    auto* canvas = ui::currentContext();
    if (!canvas) return;
    const Rect b = bounds();
    canvas->setFillColor(kCard);
    canvas->fillRect(b);
    const double side = ActivityViewController::kPreviewSide;
    const double pad = 8;
    double textX = pad;
    if (_picture) {
      // The hairline square is half a point larger on each side, and the panel-coloured one covers
      // its middle, which leaves a thin frame around the picture.
      canvas->setFillColor(kHairline);
      canvas->fillRect({pad - 0.5, pad - 0.5, side + 1, side + 1});
      canvas->setFillColor(kPanel);
      canvas->fillRect({pad, pad, side, side});
      canvas->drawImageInRect(_picture.get(), {pad, pad, side, side});
      textX = pad + side + 10;
    }
    // In a 296-point card with a picture, the text starts at 8 + 96 + 10 = 114 and is 296 - 114 -
    // 8 = 174 wide. It has y 8 to 82 and the link 88 to 104, so their boxes do not overlap;
    // without a picture both start at x 8.
    const double textWidth = b.width() - textX - pad;
    canvas->setFillColor(kInk);
    const Font textFont = Font::systemFontOfSize(14);
    canvas->drawTextInRect(_text, {textX, pad, textWidth, side - 22}, textFont, graphics::LineBreakMode::WordWrap);
    canvas->setFillColor(kLink);
    canvas->drawTextInRect(_link, {textX, pad + side - 16, textWidth, 16}, Font::systemFontOfSize(12),
                           graphics::LineBreakMode::TailTruncation);
  }

 private:
  std::shared_ptr<graphics::Image> _picture;
  std::string _text;
  std::string _link;
};

}  // namespace

// The sheet's root view: it tells the controller when it joins and leaves the window.
class ActivityViewController::SheetView : public ui::View {
 public:
  SheetView(Rect frame, std::weak_ptr<ui::ViewController> owner) : View(frame), _owner(std::move(owner)) {}
  void didMoveToWindow() override {
    // The owner is weak so that the view does not keep its controller alive. The cast holds
    // because loadView hands in the controller's own weak_from_this; once the controller is gone,
    // the move goes unreported.
    if (auto owner = std::static_pointer_cast<ActivityViewController>(_owner.lock())) {
      owner->sheetDidMoveToWindow(window() != nullptr);
    }
  }

 private:
  std::weak_ptr<ui::ViewController> _owner;
};

std::shared_ptr<ActivityViewController> ActivityViewController::initWithActivityItems(
    std::vector<ActivityItem> activityItems, std::nullptr_t) {
  // The shared_ptr is a requirement: activityChosen and cancel call shared_from_this, which throws
  // for a controller that no shared_ptr owns.
  return std::make_shared<ActivityViewController>(std::move(activityItems));
}

ActivityViewController::ActivityViewController(std::vector<ActivityItem> activityItems)
    : _activityItems(std::move(activityItems)) {}

ActivityViewController::~ActivityViewController() = default;

void ActivityViewController::setExcludedActivityTypes(std::vector<ActivityType> excludedActivityTypes) {
  _excludedActivityTypes = std::move(excludedActivityTypes);
}

std::vector<ActivityType> ActivityViewController::offeredActivityTypes() const {
  std::vector<ActivityType> offered;
  // Walking kAllActivityTypes rather than the exclusions fixes the order and makes a repeated
  // exclusion harmless. The desktop is asked anew on each call.
  for (ActivityType type : kAllActivityTypes) {
    bool excluded = false;
    for (ActivityType e : _excludedActivityTypes) excluded = excluded || e == type;
    if (!excluded && isActivityAvailable(type, desktop())) offered.push_back(type);
  }
  return offered;
}

std::shared_ptr<ui::Button> ActivityViewController::makeButton(const std::string& title, bool bold) {
  auto button = std::make_shared<SheetButton>();
  button->setTitle(title, ui::ControlStateNormal);
  button->setTitleColor(kAction, ui::ControlStateNormal);
  button->titleLabel()->setFont(bold ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(17));
  return button;
}

void ActivityViewController::loadView() {
  const Rect frame = ui::Screen::applicationFrame();
  auto sheet = std::make_shared<SheetView>(frame, weak_from_this());
  sheet->setBackgroundColor(kDim);

  const SharedContent content = contentOfItems(_activityItems);
  std::string text, link;
  for (const ActivityItem& item : _activityItems) {
    // The preview shows the first non-empty text and the first non-empty link apart, whereas
    // content.body runs them all together; of content, only the picture is used here.
    if (auto* t = std::get_if<Text>(&item); t && text.empty()) text = t->text;
    if (auto* u = std::get_if<URL>(&item); u && link.empty()) link = u->absoluteString;
  }

  const std::vector<ActivityType> offered = offeredActivityTypes();
  const double width = frame.width();
  const double innerWidth = width - 2 * kMargin;
  const double titleHeight = 40;
  const double previewHeight = kPreviewSide + 16;
  // One key more than the offered kinds, for Cancel. With four kinds the height is 40 + 112 + 12 +
  // 5 * 52 + 8 + 12 = 444, the lone 8 being the extra gap above Cancel.
  const double keys = static_cast<double>(offered.size() + 1);
  const double panelHeight =
      titleHeight + previewHeight + kMargin + keys * (kButtonHeight + kButtonSpacing) + kButtonSpacing + kMargin;

  auto panel = std::make_shared<ui::View>(Rect(0, frame.height() - panelHeight, width, panelHeight));
  panel->setBackgroundColor(kPanel);
  sheet->addSubview(panel);

  auto title = std::make_shared<ui::Label>(Rect(0, 8, width, titleHeight - 12));
  title->setText(localized("Share"));
  title->setFont(Font::boldSystemFontOfSize(17));
  title->setTextColor(kInk);
  title->setTextAlignment(graphics::TextAlignment::Center);
  panel->addSubview(title);

  panel->addSubview(std::make_shared<PreviewView>(Rect(kMargin, titleHeight, innerWidth, previewHeight),
                                                  content.picture, text, link));

  // The closures hold the controller weakly. A strong reference would close a ring from controller
  // to view to button and back, and the sheet would not be freed.
  std::weak_ptr<ui::ViewController> self = weak_from_this();
  auto me = [self] { return std::static_pointer_cast<ActivityViewController>(self.lock()); };
  double y = titleHeight + previewHeight + kMargin;
  for (ActivityType type : offered) {
    auto button = makeButton(localized(activityTitleKey(type)), false);
    button->setFrame({kMargin, y, innerWidth, kButtonHeight});
    button->addTarget([me, type](ui::Button*) {
      if (auto sheetController = me()) sheetController->activityChosen(type);
    }, ui::ControlEvent::TouchUpInside);
    panel->addSubview(button);
    y += kButtonHeight + kButtonSpacing;
  }
  auto cancelButton = makeButton(localized("Cancel"), true);
  // y already includes one spacing, so Cancel stands 16 points below the last activity instead of
  // 8.
  cancelButton->setFrame({kMargin, y + kButtonSpacing, innerWidth, kButtonHeight});
  cancelButton->addTarget([me](ui::Button*) {
    if (auto sheetController = me()) sheetController->cancel();
  }, ui::ControlEvent::TouchUpInside);
  panel->addSubview(cancelButton);

  setView(sheet);
}

void ActivityViewController::sheetDidMoveToWindow(bool inWindow) {
  // Leaving the window needs nothing. Joining it makes the buttons work again, so a controller
  // that was dismissed can be presented once more.
  if (!inWindow) return;
  _closing = false;
  traceItems();
}

void ActivityViewController::traceItems() const {
  for (const ActivityItem& item : _activityItems) {
    if (auto* text = std::get_if<Text>(&item)) {
      foundation::trace(kTraceKind, "text " + escapedForTrace(text->text));
    } else if (auto* url = std::get_if<URL>(&item)) {
      foundation::trace(kTraceKind, "url " + escapedForTrace(url->absoluteString));
    } else if (auto* image = std::get_if<std::shared_ptr<graphics::Image>>(&item); image && *image) {
      // A null picture leaves no line, as it has no size to report.
      const std::string size = std::to_string((*image)->pixelWidth()) + " " + std::to_string((*image)->pixelHeight());
      foundation::trace(kTraceKind, "image " + size);
    }
  }
}

void ActivityViewController::activityChosen(ActivityType type) {
  if (_closing) return;
  // Set before the work starts, so a second press or Escape while the sheet slides out does
  // nothing.
  _closing = true;
  auto keep = shared_from_this();  // dismissing drops the presenter's reference
  // The result is dropped: the "done" line tells which button closed the sheet, not that the
  // activity succeeded.
  performActivity(type, contentOfItems(_activityItems), desktop());
  foundation::trace(kTraceKind, "done " + std::string(activityTypeName(type)));
  dismissViewControllerAnimated(true);
}

bool ActivityViewController::escapeKeyPressed() {
  cancel();
  return true;
}

void ActivityViewController::cancel() {
  if (_closing) return;
  _closing = true;
  // Needed as in activityChosen: the dismissal may release the last other reference while this
  // method is still running.
  auto keep = shared_from_this();
  foundation::trace(kTraceKind, "cancel");
  dismissViewControllerAnimated(true);
}

}  // namespace kit::services::share
