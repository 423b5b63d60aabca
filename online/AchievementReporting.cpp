/*
 * Does nothing when called: all three arguments are ignored.
 */
#include "flow/MainViewController.h"

namespace popsheet {

void MainViewController::reportAchievementIdentifier(const std::string&, float, bool) {}

}  // namespace popsheet
