#include "app/BundleCheck.h"

namespace popsheet {
namespace {
// What every build of the bundle has: a picture of the sheet, the English table and the font map.
constexpr const char* kEssentialFiles[] = {"Unpopped.png", "l10n/en.json", "fonts.json"};
}  // namespace

std::optional<std::string> bundleProblem(const kit::foundation::Bundle& bundle, bool fromOption) {
  std::error_code ec;
  bool complete = true;
  for (const char* file : kEssentialFiles) {
    if (!std::filesystem::is_regular_file(bundle.resourcePath() / file, ec)) complete = false;
  }
  if (complete) return std::nullopt;

  std::string where;
  if (fromOption) {
    where = "in " + bundle.resourcePath().string() + " (--datadir)";
  } else {
    for (const auto& candidate : kit::foundation::Bundle::defaultResourceCandidates()) {
      where += where.empty() ? "in " : " or ";
      where += candidate.string();
    }
  }
  return "the game's pictures, sounds and texts are not " + where +
         "; build them with scripts/play, or cmake --build BUILD --target popsheet_resources";
}

}  // namespace popsheet
