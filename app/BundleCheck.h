#pragma once
// The desktop program refuses to play without its bundle: a round on a blank sheet tells a new player
// nothing, while one line naming where the game looked and how to build its files does.

#include <optional>
#include <string>

#include "kit/foundation/Bundle.h"

namespace popsheet {

// The problem with BUNDLE as one line (no newline), or nothing when it holds the game's files. FROM_OPTION
// says the folder was given with --datadir; otherwise the line names every place the game looked.
// A bundle that has these files but lacks a single picture is not a problem here: that picture is
// logged when it is asked for, as always.
std::optional<std::string> bundleProblem(const kit::foundation::Bundle& bundle, bool fromOption);

}  // namespace popsheet
