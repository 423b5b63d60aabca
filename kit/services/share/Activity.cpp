/*
 * Gives each activity kind its trace name and button title key, and folds a sheet's items into the
 * one body, subject and picture that the activities work with.
 */
#include "kit/services/share/Activity.h"

#include <cctype>

namespace kit::services::share {

std::string_view activityTypeName(ActivityType type) {
  switch (type) {
    case ActivityType::Mail: return "mail";
    case ActivityType::Print: return "print";
    case ActivityType::CopyToPasteboard: return "copy";
    case ActivityType::AssignToContact: return "assign-to-contact";
    case ActivityType::SaveToCameraRoll: return "save-to-pictures";
  }
  return "unknown";
}

std::string_view activityTitleKey(ActivityType type) {
  switch (type) {
    case ActivityType::Mail: return "Mail";
    case ActivityType::Print: return "Print";
    case ActivityType::CopyToPasteboard: return "Copy";
    case ActivityType::AssignToContact: return "Assign to Contact";
    case ActivityType::SaveToCameraRoll: return "Save to Pictures";
  }
  return "";
}

namespace {
// The cast matters: isspace is undefined for a negative char, which a UTF-8 byte can be where char
// is signed.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

SharedContent contentOfItems(const std::vector<ActivityItem>& items) {
  SharedContent content;
  auto append = [&](const std::string& part) {
    if (part.empty()) return;
    if (!content.body.empty() && !isBlank(content.body.back())) content.body += ' ';
    content.body += part;
  };
  for (const ActivityItem& item : items) {
    if (auto* text = std::get_if<Text>(&item)) {
      // An empty subject is filled by the next text, so a text whose first line is blank passes
      // the role on. "Hi \nyou" followed by link L gives subject "Hi" and body "Hi \nyou L";
      // without a newline, find gives npos and the whole text is taken.
      if (content.subject.empty()) {
        content.subject = text->text.substr(0, text->text.find('\n'));
        while (!content.subject.empty() && isBlank(content.subject.back())) content.subject.pop_back();
      }
      append(text->text);
    } else if (auto* url = std::get_if<URL>(&item)) {
      append(url->absoluteString);
    } else if (auto* image = std::get_if<std::shared_ptr<graphics::Image>>(&item)) {
      // A null picture is passed over, so the first real one wins.
      if (!content.picture && *image) content.picture = *image;
    }
  }
  return content;
}

}  // namespace kit::services::share
