#include "kit/foundation/Bundle.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "kit/foundation/ApplicationIdentity.h"
#include "kit/foundation/JsonReader.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

namespace kit::foundation {
namespace {

std::filesystem::path defaultResourcePath() {
  auto candidates = Bundle::defaultResourceCandidates();
  if (candidates.size() == 1) return candidates.front();  // named by the environment
  std::error_code ec;
  for (const auto& candidate : candidates) {
    if (std::filesystem::is_directory(candidate, ec)) return candidate;
  }
  return candidates.front();
}

bool safeName(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  return name != "." && name != "..";
}

}  // namespace

std::vector<std::filesystem::path> Bundle::defaultResourceCandidates() {
  const std::string& folder = applicationIdentity().folderName;
  std::string variable;
  for (char c : folder) variable += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  variable += "_DATADIR";
  if (const char* d = std::getenv(variable.c_str()); d && *d) return {d};
  auto exeDir = Paths::executableDirectory();
  return {(exeDir / "share" / folder).lexically_normal(), (exeDir / ".." / "share" / folder).lexically_normal()};
}

Bundle& Bundle::mainBundle() {
  static Bundle bundle(defaultResourcePath());
  return bundle;
}

Bundle::Bundle(std::filesystem::path resourcePath)
    : _resourcePath(std::move(resourcePath)), _languages(languagesFromEnvironment()) {}

void Bundle::setResourcePath(std::filesystem::path path) {
  _resourcePath = std::move(path);
  _tablesLoaded = false;
}

void Bundle::setLanguages(std::vector<std::string> languages) {
  _languages = std::move(languages);
  _tablesLoaded = false;
}

namespace {

// The language of a locale name: "de_AT.UTF-8@euro" -> "de". The tables are kept per language, so a
// territory adds nothing to look for. "C", "POSIX" and the empty name give nothing.
void addLocaleName(std::string name, std::vector<std::string>& into) {
  name = name.substr(0, name.find_first_of("_.@"));
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.empty() || name == "c" || name == "posix") return;
  if (std::find(into.begin(), into.end(), name) == into.end()) into.push_back(std::move(name));
}

}  // namespace

// As gettext chooses: the messages locale is the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty. Unless that locale is C (or POSIX, or none at all), LANGUAGE, a colon-separated list
// of preferences, comes before it. A language without a table is skipped when the tables are read,
// so the first one that has a table wins; English ends the list.
std::vector<std::string> Bundle::languagesFromEnvironment() {
  std::string locale;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(var); v && *v) {
      locale = v;
      break;
    }
  }
  std::vector<std::string> langs;
  std::string base = locale.substr(0, locale.find_first_of(".@"));
  bool cLocale = base.empty() || base == "C" || base == "POSIX";
  if (const char* list = std::getenv("LANGUAGE"); list && *list && !cLocale) {
    std::string rest(list);
    for (std::size_t start = 0; start <= rest.size();) {
      std::size_t end = std::min(rest.find(':', start), rest.size());
      addLocaleName(rest.substr(start, end - start), langs);
      start = end + 1;
    }
  }
  addLocaleName(locale, langs);
  if (std::find(langs.begin(), langs.end(), "en") == langs.end()) langs.push_back("en");
  return langs;
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
  if (!safeName(name) || (!type.empty() && type.find('/') != std::string_view::npos)) return std::nullopt;
  std::string file(name);
  if (!type.empty()) {
    file += '.';
    file += type;
  }
  auto path = _resourcePath / file;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

void Bundle::loadTables() const {
  _tables.clear();
  _language = "en";
  bool found = false;
  for (const auto& lang : _languages) {
    // The first language with a table, and English under it.
    if (found && lang != "en") continue;
    auto path = _resourcePath / "l10n" / (lang + ".json");
    auto doc = JsonReader::readFile(path);
    if (doc.missing) continue;
    if (!found) _language = lang;
    found = true;
    std::map<std::string, std::string, std::less<>> table;
    if (doc.value && doc.value->is_object()) {
      for (auto& [k, v] : doc.value->items()) {
        if (v.is_string()) table.emplace(k, v.get<std::string>());
      }
    } else {
      log("Localization table " + path.string() + " is " + (doc.value ? "not a JSON object" : "unreadable (" + doc.reason + ")") +
          "; ignored");
    }
    _tables.push_back(std::move(table));
  }
  _tablesLoaded = true;
}

std::string Bundle::language() const {
  if (!_tablesLoaded) loadTables();
  return _language;
}

std::string Bundle::localizedStringForKey(std::string_view key, std::string_view value, std::string_view) const {
  if (!_tablesLoaded) loadTables();
  for (const auto& table : _tables) {
    if (auto it = table.find(key); it != table.end()) return it->second;
  }
  _missingKeys.emplace(key);
  return std::string(value.empty() ? key : value);
}

}  // namespace kit::foundation
