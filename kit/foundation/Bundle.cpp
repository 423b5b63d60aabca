#include "kit/foundation/Bundle.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "kit/foundation/JsonReader.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

namespace kit::foundation {
namespace {

std::filesystem::path defaultResourcePath() {
  if (const char* d = std::getenv("POPSHEET_DATADIR"); d && *d) return d;
  auto exeDir = Paths::executableDirectory();
  std::error_code ec;
  for (auto candidate : {exeDir / "share/popsheet", exeDir / "../share/popsheet"}) {
    if (std::filesystem::is_directory(candidate, ec)) return candidate.lexically_normal();
  }
  return exeDir / "share/popsheet";
}

bool safeName(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  return name != "." && name != "..";
}

}  // namespace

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

std::vector<std::string> Bundle::languagesFromEnvironment() {
  std::vector<std::string> langs;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string code(v);
    code = code.substr(0, code.find_first_of("_.@"));
    for (auto& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!code.empty() && code != "c" && code != "posix") langs.push_back(code);
    break;
  }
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
  for (const auto& lang : _languages) {
    std::map<std::string, std::string, std::less<>> table;
    auto path = _resourcePath / "l10n" / (lang + ".json");
    auto doc = JsonReader::readFile(path);
    if (doc.value && doc.value->is_object()) {
      for (auto& [k, v] : doc.value->items()) {
        if (v.is_string()) table.emplace(k, v.get<std::string>());
      }
    } else if (!doc.missing) {
      log("Localization table " + path.string() + " is not a JSON object; ignored");
    }
    _tables.push_back(std::move(table));
  }
  _tablesLoaded = true;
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
