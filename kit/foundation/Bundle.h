#pragma once
// The application's resources: images, sounds, the font map and the localization tables, all in one
// folder (the bundle). With FOLDER the application identity's folderName, the folder is found next to
// the executable (share/FOLDER beside it, as the build lays it out) or at the installed path
// (../share/FOLDER from bin/); FOLDER_DATADIR in capitals (POPSHEET_DATADIR) or setResourcePath
// overrides both.
//
// Localization tables are l10n/LANG.json, flat objects of key -> text. The languages are chosen as
// gettext chooses them: the colon list in LANGUAGE first (ignored when the locale is C), then the
// locale of LC_ALL, LC_MESSAGES or LANG (the first one set and non-empty), each by its language
// ("de_AT.UTF-8" is "de"). The first of them that has a table is the user's language; a key missing
// there is looked up in English, and a key missing in English stands for itself.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kit::foundation {

class Bundle {
 public:
  static Bundle& mainBundle();

  explicit Bundle(std::filesystem::path resourcePath);

  // Where the main bundle is looked for, in order: FOLDER_DATADIR alone when it is set, else
  // share/FOLDER beside the executable and above it. The first that is a folder is the main bundle's.
  static std::vector<std::filesystem::path> defaultResourceCandidates();

  const std::filesystem::path& resourcePath() const { return _resourcePath; }
  void setResourcePath(std::filesystem::path path);

  // The file NAME.TYPE in the bundle (TYPE may be empty when NAME carries its extension), or nothing
  // when no regular file of that name exists. Names that would leave the bundle ("..", "/") are refused.
  std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;

  // The translation of KEY in the user's language; VALUE when there is none and VALUE is not empty;
  // else the key itself. Tables other than the default one are not used by the game: TABLE is ignored.
  std::string localizedStringForKey(std::string_view key, std::string_view value = "",
                                    std::string_view table = "") const;

  // The keys looked up that no table has (shown as themselves), for the test that runs the whole game.
  const std::set<std::string, std::less<>>& missingKeys() const { return _missingKeys; }

  // The language codes tried in order ("de", then "en"). Chosen from the environment by default.
  const std::vector<std::string>& languages() const { return _languages; }
  void setLanguages(std::vector<std::string> languages);
  static std::vector<std::string> languagesFromEnvironment();
  // The language the texts are shown in: the first of languages() that has a table ("en" if none).
  std::string language() const;

 private:
  void loadTables() const;

  std::filesystem::path _resourcePath;
  std::vector<std::string> _languages;
  mutable bool _tablesLoaded = false;
  mutable std::string _language = "en";
  mutable std::vector<std::map<std::string, std::string, std::less<>>> _tables;  // the language's, English
  mutable std::set<std::string, std::less<>> _missingKeys;
};

}  // namespace kit::foundation
