#pragma once
// The game's identity as the desktop knows it, handed to kit at launch before anything else.

#include "kit/foundation/ApplicationIdentity.h"

namespace popsheet {

// "Popsheet", the folder "popsheet", the desktop entry and window class "org.popsheet.Popsheet".
kit::foundation::ApplicationIdentity applicationIdentity();

}  // namespace popsheet
