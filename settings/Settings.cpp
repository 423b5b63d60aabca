/*
 * Holds the settings in one process-wide map, which setValue overwrites and value copies from.
 */
#include "settings/Settings.h"

#include <functional>
#include <map>

namespace popsheet::Settings {
namespace {

// Built on first use, whoever calls first; std::less<> lets find take a string_view directly.
std::map<std::string, std::string, std::less<>>& values() {
  static std::map<std::string, std::string, std::less<>> settings;
  return settings;
}

}  // namespace

void setValue(std::string_view name, std::string value) { values()[std::string(name)] = std::move(value); }

std::string value(std::string_view name) {
  auto& settings = values();
  auto it = settings.find(name);
  return it == settings.end() ? std::string() : it->second;
}

}  // namespace popsheet::Settings
