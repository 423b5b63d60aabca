#pragma once
// How each kind of activity is carried out on this desktop, apart from the sheet that offers them.
//
// | kind              | available when                            | what it does                                  |
// |-------------------|-------------------------------------------|-----------------------------------------------|
// | Mail              | always                                    | xdg-email with subject, body and the picture  |
// |                   |                                           | attached; a mailto: URL when xdg-email is     |
// |                   |                                           | missing or does not start (no attachment)     |
// | Print             | CUPS's lp is installed                    | lp prints the picture                         |
// | CopyToPasteboard  | wl-copy (Wayland) or xclip (X) installed  | the body goes on the clipboard                |
// | SaveToCameraRoll  | always                                    | the picture is saved in the pictures folder   |
// | AssignToContact   | never: the desktop has no address book    |                                               |
//
// Pictures and texts handed to a program go through files in Paths::cachesDirectory()/share/. Every
// failure costs one log line and is otherwise silent, as the sheet gives no feedback.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/services/share/Activity.h"

namespace kit::graphics {
class Image;
}

namespace kit::services::share {

class Desktop;

bool isActivityAvailable(ActivityType type, const Desktop& desktop);

// Carries out TYPE with CONTENT. Returns whether it was handed on (not whether the player then sent
// the mail or printed the page: the desktop does not say).
bool performActivity(ActivityType type, const SharedContent& content, Desktop& desktop);

// The xdg-email command: {"xdg-email", "--utf8", ["--subject", S], ["--body", B], ["--attach", FILE]}.
// Empty values are left out with their option (xdg-email refuses an empty one). xdg-email takes each
// option's value from the next argument whatever it looks like, and knows no "--": a subject of
// "-x" stays the subject. ATTACHMENT must be absolute (ours always is), so it cannot read as an option.
std::vector<std::string> mailCommand(std::string_view subject, std::string_view body,
                                     const std::optional<std::filesystem::path>& attachment);
// mailto:?subject=S&body=B with every byte but the unreserved ones percent-encoded, newlines as CRLF.
std::string mailtoURL(std::string_view subject, std::string_view body);

// Writes PICTURE as a PNG of a new name into Paths::cachesDirectory()/share/ (made if missing), after
// removing the files there that are more than a day old. nullopt (and one log line) on failure.
std::optional<std::filesystem::path> writeSharedFile(const graphics::Image& picture);

}  // namespace kit::services::share
