#include "kit/foundation/NotificationCenter.h"

#include <algorithm>

namespace kit::foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

void NotificationCenter::addObserver(const void* observer, Handler handler, std::string name, const void* sender) {
  _entries.push_back(std::make_shared<Entry>(Entry{observer, std::move(handler), std::move(name), sender}));
}

void NotificationCenter::removeObserver(const void* observer) {
  for (auto& e : _entries) {
    if (e->observer == observer) e->removed = true;
  }
  std::erase_if(_entries, [](const auto& e) { return e->removed; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  for (auto& e : _entries) {
    if (e->observer == observer && e->name == name) e->removed = true;
  }
  std::erase_if(_entries, [](const auto& e) { return e->removed; });
}

void NotificationCenter::postNotificationName(const std::string& name, const void* object, const Value& userInfo) {
  Notification note{name, object, userInfo};
  if (_postHook) _postHook(note);
  // A snapshot: entries added meanwhile wait for the next post, removed ones are skipped by their flag.
  auto snapshot = _entries;
  for (auto& e : snapshot) {
    if (e->removed || e->name != name) continue;
    if (e->sender && e->sender != object) continue;
    auto handler = e->handler;  // the entry's handler may be destroyed by its own removal
    handler(note);
  }
}

}  // namespace kit::foundation
