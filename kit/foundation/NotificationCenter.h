#pragma once
// Synchronous notifications on the main thread.
//
// Observers are registered per name, for any sender or for one sender, and are called in the order
// they were added, inside postNotificationName. Re-entrance: an observer removed during a post (by
// itself or by another observer) is not called afterwards, in that post or any later one; an
// observer added during a post is first called by the next post.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit::foundation {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender
  Value userInfo;                // null when none
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // addObserver:selector:name:object: — OBSERVER is only an identity for removal (not owned);
  // SENDER filters by object, nullptr for any sender.
  void addObserver(const void* observer, Handler handler, std::string name, const void* sender = nullptr);
  // Removes OBSERVER for all names.
  void removeObserver(const void* observer);
  void removeObserver(const void* observer, const std::string& name);

  void postNotificationName(const std::string& name, const void* object, const Value& userInfo = Value());

  // Observed by the replay trace: every post, before the observers run.
  void setPostHook(std::function<void(const Notification&)> hook) { _postHook = std::move(hook); }

 private:
  struct Entry {
    const void* observer;
    Handler handler;
    std::string name;
    const void* sender;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> _entries;
  std::function<void(const Notification&)> _postHook;
};

}  // namespace kit::foundation
