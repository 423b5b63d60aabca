#pragma once
// What a share sheet shares and the ways it can share it.
//
// An activity item is a text, a link or a picture; the sheet keeps the order it is given. The kinds
// are the ones this desktop can carry out (Mail, Print, CopyToPasteboard, SaveToCameraRoll) plus
// AssignToContact, which the kit knows so that a game can exclude it, but which no Linux desktop
// offers. Each kind has a short stable name for the trace ("mail", "print", "copy",
// "save-to-pictures", "assign-to-contact").

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit::graphics {
class Image;
}

namespace kit::services::share {

enum class ActivityType { Mail, Print, CopyToPasteboard, AssignToContact, SaveToCameraRoll };

// Every kind, in the order a sheet lists them.
inline constexpr ActivityType kAllActivityTypes[] = {ActivityType::Mail, ActivityType::Print,
                                                      ActivityType::CopyToPasteboard, ActivityType::AssignToContact,
                                                      ActivityType::SaveToCameraRoll};

// The trace name ("mail", ...).
std::string_view activityTypeName(ActivityType type);
// The localization key of the sheet's button for the kind ("Mail", "Print", ...).
std::string_view activityTitleKey(ActivityType type);

struct Text {
  std::string text;
};
struct URL {
  std::string absoluteString;
};
using ActivityItem = std::variant<Text, URL, std::shared_ptr<graphics::Image>>;

// What the activities make of the items: texts and links joined in their order (a text that does not
// end in white space gets a blank before the next item), a subject, and the first picture.
struct SharedContent {
  std::string body;
  std::shared_ptr<graphics::Image> picture;
  // The first text's first line without its trailing white space (a mail's subject).
  std::string subject;
};
SharedContent contentOfItems(const std::vector<ActivityItem>& items);

}  // namespace kit::services::share
