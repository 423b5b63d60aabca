#pragma once
// Who the application is, as the platform shows and files it. The program hands its identity to kit
// at launch, before anything names a folder, a window or a report; kit itself knows no application.
// Main thread; set once, before the first use.

#include <string>

namespace kit::foundation {

struct ApplicationIdentity {
  std::string displayName;  // shown to people: the status bar, the window title, crash reports
  std::string folderName;   // the application's folder in each XDG base folder and under share/
  std::string desktopID;    // the desktop entry's name, which also names the icon
  std::string windowClass;  // the window class that docks and task bars match to the desktop entry
  std::string commandName;  // how the program names itself in messages on standard error
};

void setApplicationIdentity(ApplicationIdentity identity);
// Before setApplicationIdentity: a neutral identity, with "kit-application" as its folder.
const ApplicationIdentity& applicationIdentity();

}  // namespace kit::foundation
