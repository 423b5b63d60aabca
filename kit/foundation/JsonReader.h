#pragma once
// JSON documents that the game loads from disk: the preferences, the desktop settings, the bundle's
// localization tables and font map. Another party can write these files, so a document counts as
// unreadable, just like one that does not parse, when it nests deeper than kMaximumDepth or is larger
// than the size limit its reader gives. The depth limit keeps the JSON library's recursive copies and
// writes (and the indentation of a rewrite) small; the game's own files nest three levels at most.
// Safe from any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Value.h"

namespace kit::foundation {

class JsonReader {
 public:
  static constexpr int kMaximumDepth = 32;
  // The size limit of the game's own files (the preferences and settings are a few kilobytes).
  static constexpr std::size_t kMaximumFileBytes = 1024 * 1024;

  struct Document {
    std::optional<Value> value;  // set when the text was read and parsed
    bool missing = false;        // no file at all: not an error
    std::string reason;          // why there is no value, for a log line
  };

  // TEXT parsed, or no value (with the reason) when it is not JSON or nests too deep.
  static Document parse(std::string_view text, int maximumDepth = kMaximumDepth);
  // The file at PATH, read through FileAccess::read (regular files only, at most MAXIMUMBYTES), parsed.
  static Document readFile(const std::filesystem::path& path, std::size_t maximumBytes = kMaximumFileBytes,
                           int maximumDepth = kMaximumDepth);

  // How deep TEXT's arrays and objects nest, outside strings (0 for a scalar); a cheap pass over the
  // bytes, so nothing recursive ever sees a deep document.
  static int nestingDepth(std::string_view text);
};

}  // namespace kit::foundation
