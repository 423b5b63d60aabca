#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace popsheet::fuzz {

// The rule a request body broke in the service's body checks, or an empty string.
std::string requestBodyViolation(const std::uint8_t* data, std::size_t size);

}  // namespace popsheet::fuzz
