/*
 * Turns text or a file into a JSON value, or into a reason why there is none. Both routes end in
 * parse, which measures the nesting with a flat scan before the recursive parser sees the text.
 */
#include "kit/foundation/JsonReader.h"

#include <algorithm>

#include "kit/foundation/FileAccess.h"

namespace kit::foundation {

int JsonReader::nestingDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // The text [{"a":"]"}] gives 2, as the bracket inside the string is not counted.
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Stray closers must not push depth below zero, or "]][[" would measure 0 instead of 2.
      --depth;
    }
  }
  return deepest;
}

JsonReader::Document JsonReader::parse(std::string_view text, int maximumDepth) {
  Document doc;
  if (nestingDepth(text) > maximumDepth) {
    doc.reason = "nested deeper than " + std::to_string(maximumDepth) + " levels";
    return doc;
  }
  // No callback and no exceptions: a syntax error comes back as a discarded value.
  auto value = Value::parse(text, nullptr, false);
  if (value.is_discarded()) {
    doc.reason = "not valid JSON";
    return doc;
  }
  doc.value = std::move(value);
  return doc;
}

JsonReader::Document JsonReader::readFile(const std::filesystem::path& path, std::size_t maximumBytes,
                                          int maximumDepth) {
  auto contents = FileAccess::read(path, maximumBytes);
  if (!contents.ok()) {
    Document doc;
    doc.missing = contents.status == FileAccess::Status::Missing;
    doc.reason = contents.reason(maximumBytes);
    return doc;
  }
  return parse(contents.bytes, maximumDepth);
}

}  // namespace kit::foundation
