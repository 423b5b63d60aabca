#pragma once
// SHA-256 (FIPS 180-4) of a string of bytes, as 64 lowercase hexadecimal characters. Reentrant.

#include <string>
#include <string_view>

namespace kit::foundation {

std::string sha256Hex(std::string_view bytes);

}  // namespace kit::foundation
