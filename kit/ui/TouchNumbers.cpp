/*
 * Keeps a map from contact id to number, so erasing an ended contact's entry is all it takes to
 * free its number.
 */
#include "kit/ui/TouchNumbers.h"

#include <algorithm>

namespace kit::ui {

std::optional<int> TouchNumbers::begin(std::int64_t contact) {
  if (_numbers.count(contact)) return std::nullopt;
  // With 1 and 3 in use the search stops at 2; with none, at 1.
  int number = 1;
  while (std::any_of(_numbers.begin(), _numbers.end(), [&](const auto& p) { return p.second == number; })) ++number;
  _numbers[contact] = number;
  return number;
}

std::optional<int> TouchNumbers::find(std::int64_t contact) const {
  auto it = _numbers.find(contact);
  if (it == _numbers.end()) return std::nullopt;
  return it->second;
}

std::optional<int> TouchNumbers::end(std::int64_t contact) {
  auto it = _numbers.find(contact);
  if (it == _numbers.end()) return std::nullopt;
  int number = it->second;
  _numbers.erase(it);
  return number;
}

}  // namespace kit::ui
