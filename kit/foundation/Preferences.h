#pragma once
// The user's preferences (the standard user defaults): a JSON object in
// $XDG_CONFIG_HOME/FOLDER/preferences.json (FOLDER: the application identity's folderName).
//
// Changes are kept in memory and written out shortly after (coalesced: one write for a burst of
// changes), at synchronize(), and when the store is destroyed. Every write is atomic: a temporary
// file beside the real one, flushed to disk, then renamed over it, so a crash or a kill leaves either
// the old file or the new one, whole. A write that fails leaves the old file and is tried again at
// the next change or synchronize().
//
// A file that cannot be read or parsed is logged and moved aside (preferences.json.corrupt-DATE) and
// the store starts empty; the bad file is never overwritten in place. The file is read only if it is
// a regular file of at most kMaximumFileBytes whose JSON nests at most JsonReader::kMaximumDepth
// levels; anything else (a FIFO, a device, a huge or deeply nested document) counts as unreadable.
// Temporary files of writes that were cut short (preferences.json.tmp-XXXXXX, older than a minute)
// are removed when the store is made.
//
// Writing never throws: a value holding text that is not UTF-8 is logged and saved (and kept) with
// U+FFFD in place of the bad bytes, and everything else is saved as it is.
//
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Value.h"

namespace kit::foundation {

class Timer;

class Preferences {
 public:
  static Preferences& standardUserDefaults();
  // Tests and replays: drops the shared store (writing what is pending) so the next
  // standardUserDefaults() reads the file again from the current XDG folders, as at a new launch.
  static void resetStandardUserDefaults();

  explicit Preferences(std::filesystem::path file);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  std::optional<Value> objectForKey(std::string_view key) const;
  // Typed reads: a missing value or one of another type is absent.
  std::optional<std::int64_t> integerForKey(std::string_view key) const;
  // The stored value's integer value (integerValue in Value.h: a number truncated, a text's leading
  // integer, 0 for anything else), 0 when absent: how a stored count is read.
  std::int64_t integerValueForKey(std::string_view key) const;
  std::optional<Value> arrayForKey(std::string_view key) const;
  std::optional<std::string> stringForKey(std::string_view key) const;

  void setObject(Value value, std::string_view key);
  void setInteger(std::int64_t value, std::string_view key) { setObject(Value(value), key); }
  void setBool(bool value, std::string_view key) { setObject(Value(value), key); }
  void removeObjectForKey(std::string_view key);

  // Writes pending changes now. Returns false when the write failed.
  bool synchronize();

  const std::filesystem::path& filePath() const { return _file; }
  // Seconds between a change and its write.
  static constexpr double kWriteDelay = 0.5;
  static constexpr std::size_t kMaximumFileBytes = 1024 * 1024;
  static constexpr const char* kTemporarySuffix = ".tmp-";

 private:
  void load();
  void changed();
  bool write();
  bool serialize(std::string& data);

  std::filesystem::path _file;
  Value _values = Value::object();
  bool _dirty = false;
  bool _mayWrite = true;  // false while a bad file could not be moved aside
  std::shared_ptr<Timer> _pendingWrite;  // the delay before a write
  bool _writeAsked = false;              // a write waits (its delay, or for the screen to be still)
  std::shared_ptr<Preferences*> _alive;  // what a waiting write holds weakly: gone with the store
};

}  // namespace kit::foundation
