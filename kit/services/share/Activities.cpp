/*
 * Carries out a chosen way of sharing a text or picture by starting a desktop program, opening a
 * mailto URL or saving into the pictures folder. performActivity() picks the handler by type, and
 * each handler answers false when it could not do its part. Files meant for other programs are
 * made in a cache folder, which is cleared of old ones whenever a new one is asked for. A saved
 * picture does not pass through that folder.
 */
#include "kit/services/share/Activities.h"

#include <stdlib.h>
#include <unistd.h>

#include <cassert>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/Image.h"
#include "kit/services/share/Desktop.h"
#include "kit/ui/Application.h"

namespace kit::services::share {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMailProgram = "xdg-email";
constexpr const char* kPrintProgram = "lp";
constexpr const char* kWaylandCopyProgram = "wl-copy";
constexpr const char* kXCopyProgram = "xclip";
constexpr auto kSharedFileLifetime = std::chrono::hours(24);

fs::path sharedFolder() { return foundation::Paths::cachesDirectory() / "share"; }

// Files handed to a program stay until a later share finds them a day old: the mail client may read
// its attachment long after the sheet has closed.
void removeOldSharedFiles(const fs::path& folder) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec so that trouble with one file skips only that file, while an error in
    // opening or advancing the listing ends the loop.
    std::error_code fileError;
    if (!it->is_regular_file(fileError)) continue;
    auto written = it->last_write_time(fileError);
    if (!fileError && now - written > kSharedFileLifetime) fs::remove(it->path(), fileError);
  }
}

// A new, empty file of a name nobody else has, in the shared folder.
std::optional<fs::path> newSharedFile(const std::string& stem, const std::string& extension) {
  const fs::path folder = sharedFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    foundation::log("Could not make the folder " + folder.string() + ": " + ec.message());
    return std::nullopt;
  }
  removeOldSharedFiles(folder);
  std::string name = (folder / (stem + "-XXXXXX" + extension)).string();
  // Replaces the six X's in name itself with characters that make it unique, and creates the file.
  // The second argument says how much follows the X's: 4 for ".png".
  int fd = mkstemps(name.data(), static_cast<int>(extension.size()));
  if (fd < 0) {
    foundation::log("Could not make a file in " + folder.string());
    return std::nullopt;
  }
  // Only the name is needed from here on. The empty file stays and keeps the name taken until the
  // caller writes to it by path.
  close(fd);
  return fs::path(name);
}

std::optional<fs::path> writeSharedText(const std::string& text) {
  auto path = newSharedFile("text", ".txt");
  if (!path) return std::nullopt;
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the check, because buffered text may fail to reach the disk only when it is
  // flushed here.
  out.close();
  if (!out) {
    foundation::log("Could not write the file " + path->string());
    return std::nullopt;
  }
  return path;
}

const char* clipboardProgram(const Desktop& desktop) {
  // Each program needs its own display server, so the variable is tested along with the program. A
  // Wayland session often sets DISPLAY too for X programs, and then wl-copy wins if it is
  // installed.
  if (desktop.environment("WAYLAND_DISPLAY") && desktop.hasProgram(kWaylandCopyProgram)) return kWaylandCopyProgram;
  if (desktop.environment("DISPLAY") && desktop.hasProgram(kXCopyProgram)) return kXCopyProgram;
  return nullptr;
}

bool mail(const SharedContent& content, Desktop& desktop) {
  std::optional<fs::path> attachment;
  if (content.picture) attachment = writeSharedFile(*content.picture);  // without it, the mail goes anyway
  const std::string& subject = content.subject;
  if (desktop.hasProgram(kMailProgram) && desktop.spawn(mailCommand(subject, content.body, attachment))) return true;
  // Reached when xdg-email is not there or could not be started. The URL carries the subject and
  // body only.
  if (ui::Application::sharedApplication().openURL(mailtoURL(subject, content.body))) return true;
  foundation::log("Could not hand the mail to the desktop");
  return false;
}

bool print(const SharedContent& content, Desktop& desktop) {
  auto file = content.picture ? writeSharedFile(*content.picture) : writeSharedText(content.body);
  // The file is ours and absolute, so it cannot read as one of lp's options.
  return file && desktop.spawn({kPrintProgram, file->string()});
}

bool copy(const SharedContent& content, Desktop& desktop) {
  const char* program = clipboardProgram(desktop);
  if (!program) return false;
  // Comparing pointers is enough, since clipboardProgram() returns one of these same constants.
  // The "--" ends the options, so a body that begins with a dash is still taken as text.
  if (program == kWaylandCopyProgram) return desktop.spawn({program, "--", content.body});
  auto file = writeSharedText(content.body);
  // xclip reads its text from a file or standard input, not from an argument, hence the file.
  // Without "-selection clipboard" it would fill the primary selection, the one pasted with the
  // middle button.
  return file && desktop.spawn({program, "-selection", "clipboard", "-i", file->string()});
}

std::string pictureFileName(int attempt) {
  std::time_t t = static_cast<std::time_t>(foundation::Clock::current().now());
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "Picture %Y-%m-%d %H.%M.%S", &local);
  std::string name = stamp;
  // The first attempt adds nothing; the second ends in " 2.png", for pictures saved within the
  // same second.
  if (attempt > 1) name += " " + std::to_string(attempt);
  return name + ".png";
}

bool saveToPictures(const SharedContent& content, Desktop& desktop) {
  if (!content.picture) return false;
  const fs::path folder = desktop.picturesDirectory();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    foundation::log("Could not make the folder " + folder.string() + ": " + ec.message());
    return false;
  }
  fs::path target;
  for (int attempt = 1; attempt < 100; ++attempt) {
    target = folder / pictureFileName(attempt);
    if (!fs::exists(target, ec)) break;
  }
  // Written beside its final name first, so a picture viewer watching the folder never sees half a file.
  fs::path part = target;
  part += ".part";
  if (!content.picture->writePNG(part)) return false;
  // Both names are in one folder, so this is a change of name on one file system and not a copy.
  fs::rename(part, target, ec);
  if (ec) {
    foundation::log("Could not save the picture as " + target.string() + ": " + ec.message());
    // Comes after the log line because it overwrites ec.
    fs::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

bool isActivityAvailable(ActivityType type, const Desktop& desktop) {
  switch (type) {
    // Offered even without xdg-email, since mail() can fall back on the mailto URL.
    case ActivityType::Mail: return true;
    case ActivityType::Print: return desktop.hasProgram(kPrintProgram);
    case ActivityType::CopyToPasteboard: return clipboardProgram(desktop) != nullptr;
    case ActivityType::AssignToContact: return false;
    case ActivityType::SaveToCameraRoll: return true;
  }
  // Reached only by a value that is none of the cases above. Leaving out a default lets the
  // compiler warn when a new activity has no case.
  return false;
}

bool performActivity(ActivityType type, const SharedContent& content, Desktop& desktop) {
  bool done = false;
  switch (type) {
    case ActivityType::Mail: done = mail(content, desktop); break;
    case ActivityType::Print: done = print(content, desktop); break;
    case ActivityType::CopyToPasteboard: done = copy(content, desktop); break;
    case ActivityType::SaveToCameraRoll: done = saveToPictures(content, desktop); break;
    case ActivityType::AssignToContact: break;
  }
  // mail() has already logged its own failure.
  if (!done && type != ActivityType::Mail) {
    foundation::log("Could not share by " + std::string(activityTypeName(type)));
  }
  return done;
}

// Each value is an element of its own, so spaces and quotes need no escaping here. A subject of
// "Hi" with no body or attachment gives xdg-email --utf8 --subject Hi.
std::vector<std::string> mailCommand(std::string_view subject, std::string_view body,
                                     const std::optional<fs::path>& attachment) {
  std::vector<std::string> argv{kMailProgram, "--utf8"};
  if (!subject.empty()) argv.insert(argv.end(), {"--subject", std::string(subject)});
  if (!body.empty()) argv.insert(argv.end(), {"--body", std::string(body)});
  if (attachment) {
    // A relative path would depend on the working directory of the program that opens it.
    assert(attachment->is_absolute());
    argv.insert(argv.end(), {"--attach", attachment->string()});
  }
  return argv;
}

std::string mailtoURL(std::string_view subject, std::string_view body) {
  auto encode = [](std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a plain char may be negative for bytes above 127 and would index outside
    // kHex. Text is encoded byte by byte: "é" in UTF-8 is C3 A9 and becomes "%C3%A9".
    for (unsigned char c : text) {
      const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '-' || c == '.' || c == '_' || c == '~';
      if (unreserved) {
        out += static_cast<char>(c);
      } else if (c == '\n') {
        // A mailto URL writes a line break as CR LF.
        out += "%0D%0A";
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  };
  std::string url = "mailto:";
  char separator = '?';
  if (!subject.empty()) {
    // The std::string is needed: a char added to a literal would move the pointer instead of
    // joining text. With no subject the separator stays '?', so a lone body gives
    // "mailto:?body=...".
    url += separator + std::string("subject=") + encode(subject);
    separator = '&';
  }
  if (!body.empty()) url += separator + std::string("body=") + encode(body);
  return url;
}

std::optional<fs::path> writeSharedFile(const graphics::Image& picture) {
  auto path = newSharedFile("picture", ".png");
  if (!path) return std::nullopt;
  if (!picture.writePNG(*path)) {
    std::error_code ec;
    // newSharedFile() has already created the file, so a failed write would leave a useless one
    // behind.
    fs::remove(*path, ec);
    return std::nullopt;
  }
  return path;
}

}  // namespace kit::services::share
