// Fuzz target for the preferences loader and writer: no file may crash the game, hang it, be lost or
// be half-read. A document the loader takes must come back whole; any other is moved aside unchanged;
// whatever was loaded, a write (with text that is not UTF-8 among the values) must succeed and read
// back.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "kit/foundation/Log.h"
#include "kit/foundation/Preferences.h"
#include "kit/foundation/Value.h"
#include "kit/foundation/utf8.h"
#include "tests/fuzz/preferences/PreferencesFuzz.h"

namespace popsheet::fuzz {
namespace {

namespace fs = std::filesystem;
using kit::foundation::Preferences;
using kit::foundation::Value;

// One folder for the process, emptied for every input and removed at exit.
struct Scratch {
  fs::path path;
  Scratch() {
    // In memory where there is a tmpfs: every write is flushed to disk, and a fuzz run makes millions.
    for (const char* where : {"/dev/shm", "/tmp"}) {
      std::string pattern = std::string(where) + "/popsheet-preferences-fuzz-XXXXXX";
      if (const char* made = mkdtemp(pattern.data())) {
        path = made;
        break;
      }
    }
    kit::foundation::setLogToStderr(false);
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

const fs::path& folder() {
  static Scratch scratch;
  return scratch.path;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether VALUE nests at most LEVELS deep (a scalar nests 0), on the parsed value; never recursing
// more than LEVELS + 1 calls, so a deep input cannot overflow the checker's own stack.
bool nestsAtMost(const Value& value, int levels) {
  if (!value.is_structured()) return true;
  if (levels == 0) return false;
  for (const auto& element : value) {
    if (!nestsAtMost(element, levels - 1)) return false;
  }
  return true;
}

struct Folder {
  Folder() {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder(), ec)) fs::remove_all(e.path(), ec);
  }
  ~Folder() {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder(), ec)) fs::remove_all(e.path(), ec);
  }
};

}  // namespace

std::string preferencesViolation(const std::uint8_t* data, std::size_t size) {
  Folder clean;
  const fs::path file = folder() / "preferences.json";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary) << bytes;

  // What the loader must make of it, worked out on the parsed document (the inputs are small).
  std::optional<Value> expected;
  if (size <= Preferences::kMaximumFileBytes) {
    Value doc = Value::parse(bytes, nullptr, false);
    if (!doc.is_discarded() && doc.is_object() && nestsAtMost(doc, 32)) expected = std::move(doc);
  }

  std::string text(bytes.substr(0, 40));
  {
    Preferences prefs(file);
    if (expected) {
      for (const auto& [key, value] : expected->items()) {
        if (prefs.objectForKey(key) != value) return "the value of \"" + key + "\" did not come back";
      }
      if (!fs::exists(file)) return "a readable file was moved";
    } else {
      if (fs::exists(file)) return "an unreadable file stayed in use";
      int asides = 0;
      for (auto& e : fs::directory_iterator(folder())) {
        if (!e.path().filename().string().starts_with("preferences.json.corrupt-")) continue;
        ++asides;
        if (slurp(e.path()) != bytes) return "the file moved aside is not the file found";
      }
      if (asides != 1) return "the unreadable file was not moved aside once";
    }
    // A write with the input's first bytes as a value, whatever they are.
    prefs.setObject(text, "LastTopScorerName");
    if (!prefs.synchronize()) return "the write failed";
  }
  Preferences again(file);
  if (again.stringForKey("LastTopScorerName") != kit::utf8::makeValid(text)) return "the written name did not come back";
  if (expected) {
    for (const auto& [key, value] : expected->items()) {
      if (key == "LastTopScorerName") continue;
      if (again.objectForKey(key) != value) return "\"" + key + "\" did not survive the write";
    }
  }
  return "";
}

}  // namespace popsheet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!popsheet::fuzz::preferencesViolation(data, size).empty()) std::abort();
  return 0;
}
