#include "app/Identity.h"

namespace popsheet {

kit::foundation::ApplicationIdentity applicationIdentity() {
  return {
      .displayName = "Popsheet",
      .folderName = "popsheet",
      // The desktop entry (app/data/org.popsheet.Popsheet.desktop) and the icon's name.
      .desktopID = "org.popsheet.Popsheet",
      .windowClass = "org.popsheet.Popsheet",
      .commandName = "popsheet",
  };
}

}  // namespace popsheet
