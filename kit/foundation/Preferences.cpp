#include "kit/foundation/Preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

#include "kit/foundation/FileAccess.h"
#include "kit/foundation/JsonReader.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/utf8.h"

namespace kit::foundation {
namespace {

std::unique_ptr<Preferences>& shared() {
  static std::unique_ptr<Preferences> p;
  return p;
}

bool writeAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes every string in VALUE, and every key, valid UTF-8 (the JSON writer refuses anything else);
// true when something had to change.
bool makeWritable(Value& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    if (utf8::isValid(text)) return false;
    text = utf8::makeValid(text);
    return true;
  }
  bool changed = false;
  if (value.is_array()) {
    for (auto& element : value) changed = makeWritable(element) || changed;
  } else if (value.is_object()) {
    Value fixed = Value::object();
    for (auto& [key, element] : value.items()) {
      changed = makeWritable(element) || changed;
      if (!utf8::isValid(key)) changed = true;
      fixed[utf8::makeValid(key)] = std::move(element);
    }
    value = std::move(fixed);
  }
  return changed;
}

// Whether the JSON writer takes VALUE as it stands: every string and key valid UTF-8.
bool isWritable(const Value& value) {
  if (value.is_string()) return utf8::isValid(value.get_ref<const std::string&>());
  if (value.is_array()) {
    for (const auto& element : value) {
      if (!isWritable(element)) return false;
    }
  } else if (value.is_object()) {
    for (const auto& [key, element] : value.items()) {
      if (!utf8::isValid(key) || !isWritable(element)) return false;
    }
  }
  return true;
}

}  // namespace

Preferences& Preferences::standardUserDefaults() {
  auto& p = shared();
  if (!p) p = std::make_unique<Preferences>(Paths::configDirectory() / "preferences.json");
  return *p;
}

void Preferences::resetStandardUserDefaults() { shared().reset(); }

Preferences::Preferences(std::filesystem::path file)
    : _file(std::move(file)), _alive(std::make_shared<Preferences*>(this)) {
  load();
}

Preferences::~Preferences() {
  if (_pendingWrite) _pendingWrite->invalidate();
  if (_dirty) write();
}

void Preferences::load() {
  // Temporary files of writes that a kill cut short (the file itself is whole either way).
  FileAccess::removeStaleFiles(_file.parent_path(), _file.filename().string() + kTemporarySuffix);
  auto doc = JsonReader::readFile(_file, kMaximumFileBytes);
  if (doc.missing) return;
  std::string reason = doc.reason;
  if (doc.value && !doc.value->is_object()) {
    reason = "not a JSON object";
  } else if (doc.value) {
    _values = std::move(*doc.value);
    return;
  }
  std::error_code ec;
  auto aside = FileAccess::moveAside(_file, ec);
  if (ec) {
    _mayWrite = false;
    log("Preferences file " + _file.string() + " is unreadable (" + reason + ") and could not be moved aside (" +
        ec.message() + "); starting with empty preferences that are not saved");
  } else {
    log("Preferences file " + _file.string() + " is unreadable (" + reason + "); moved aside to " + aside.string() +
        " and starting with empty preferences");
  }
}

std::optional<Value> Preferences::objectForKey(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return *it;
}

std::optional<std::int64_t> Preferences::integerForKey(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return it->get<std::int64_t>();
}

std::int64_t Preferences::integerValueForKey(std::string_view key) const {
  auto it = _values.find(key);
  return it == _values.end() ? 0 : integerValue(*it);
}

std::optional<Value> Preferences::arrayForKey(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end() || !it->is_array()) return std::nullopt;
  return *it;
}

std::optional<std::string> Preferences::stringForKey(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void Preferences::setObject(Value value, std::string_view key) {
  _values[std::string(key)] = std::move(value);
  changed();
}

void Preferences::removeObjectForKey(std::string_view key) {
  auto it = _values.find(key);
  if (it == _values.end()) return;
  _values.erase(it);
  changed();
}

// The write waits its delay, then for the screen to be still (RunLoop::performWhenStill: a file
// written while the screen flips costs the flip a frame). synchronize() writes at once; a write
// still waiting then finds nothing to do.
void Preferences::changed() {
  _dirty = true;
  if (_writeAsked) return;
  _writeAsked = true;
  _pendingWrite = RunLoop::main().performSelector([this] {
    _pendingWrite.reset();
    RunLoop::main().performWhenStill([this, alive = std::weak_ptr<Preferences*>(_alive)] {
      if (alive.expired()) return;
      _writeAsked = false;
      if (_dirty) write();
    });
  }, kWriteDelay);
}

bool Preferences::synchronize() {
  if (_pendingWrite) {
    _pendingWrite->invalidate();
    _pendingWrite.reset();
    _writeAsked = false;
  }
  if (!_dirty) return true;
  return write();
}

// Never throws: a value that cannot be written as it stands (text that is not UTF-8) is logged and
// replaced, here and in memory, and all the others are written as they are.
bool Preferences::serialize(std::string& data) {
  try {
    if (!isWritable(_values)) {
      // Mended on copies, so the values stay whole in memory whatever happens here.
      Value fixed = Value::object();
      for (const auto& [key, value] : _values.items()) {
        Value copy = value;
        std::string name = utf8::makeValid(key);
        if (makeWritable(copy) || name != key) {
          log("Preference \"" + name + "\" holds text that is not valid UTF-8; it is saved with replacement characters");
        }
        fixed[name] = std::move(copy);
      }
      _values = std::move(fixed);
    }
    data = _values.dump(2) + "\n";
    return true;
  } catch (const std::exception& e) {
    log("Could not write preferences to " + _file.string() + ": " + e.what());
    return false;
  }
}

bool Preferences::write() {
  if (!_mayWrite) return false;
  std::error_code ec;
  std::filesystem::create_directories(_file.parent_path(), ec);
  std::string data;
  if (!serialize(data)) return false;
  // What the next start would refuse to read is never written over a file it can read.
  if (data.size() > kMaximumFileBytes) {
    log("Could not write preferences to " + _file.string() + ": " + std::to_string(data.size()) +
        " bytes, more than the " + std::to_string(kMaximumFileBytes) + " a start reads back");
    return false;
  }
  std::string tmpl = _file.string() + kTemporarySuffix + "XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    log("Could not write preferences to " + _file.string() + ": " + std::strerror(errno));
    return false;
  }
  bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmpl.c_str(), _file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    log("Could not write preferences to " + _file.string() + ": " + std::strerror(err));
    return false;
  }
  // Make the rename itself durable.
  int dir = ::open(_file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  _dirty = false;
  return true;
}

}  // namespace kit::foundation
