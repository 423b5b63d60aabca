#pragma once
// The ad server's answer as a fuzz entry, shared by the libFuzzer target and the replay test that
// runs in every build. An input is read as one flags byte, then:
// - bit 0 set: the rest is the answer's body as it came;
// - bit 0 clear: one byte L, L bytes of the ad's link, and the rest the picture's bytes; the body is
//   then {"image": <the picture in base64>, "url": <the link>}, without "url" when bit 1 is set.
// So the fuzzer can work on the JSON, on the link and on the PNG itself.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace popsheet::fuzz {

// The body an input stands for (see above).
std::string adAnswerBody(const std::uint8_t* data, std::size_t size);

// Parses one answer and checks the ad or the refusal against rules worked out here: returns what
// went wrong, or an empty string.
std::string adAnswerViolation(const std::uint8_t* data, std::size_t size);

}  // namespace popsheet::fuzz
