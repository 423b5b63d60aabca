#pragma once
// The numbers touches go by while they last, for a backend whose contacts come with ids of their
// own (SDL's finger ids, the browser's pointer ids): a new contact takes the lowest number free from
// 1, so a second hand does not count up for ever, and keeps it until it ends. (The mouse is touch 0,
// outside this count.) Plain bookkeeping: main thread only, like the events it numbers.

#include <cstdint>
#include <map>
#include <optional>

namespace kit::ui {

class TouchNumbers {
 public:
  // The number of a contact that begins; none when CONTACT is down already.
  std::optional<int> begin(std::int64_t contact);
  // The number of a contact that is down; none for another.
  std::optional<int> find(std::int64_t contact) const;
  // The number of a contact that ends, now free again; none when CONTACT was not down.
  std::optional<int> end(std::int64_t contact);
  void clear() { _numbers.clear(); }
  bool empty() const { return _numbers.empty(); }

 private:
  std::map<std::int64_t, int> _numbers;
};

}  // namespace kit::ui
